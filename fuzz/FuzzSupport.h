#pragma once

// Small pieces every fuzz target shares: a check that stops the run with a readable reason, a
// log that keeps nothing but checks that every line is one line, and input splitting.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/Log.h"

namespace fadewell::fuzz {

// A broken invariant is a finding: libFuzzer saves the input when the process aborts.
inline void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A log for code under test: lines are dropped, but a line that holds a line break would split
// one diagnostic into two and is a finding.
inline Log::Sink checkingSink() {
    return [](std::string_view line) {
        require(line.find('\n') == std::string_view::npos, "a log line holds a line break");
    };
}

// The input cut at 0x00 bytes, as the engine link hands messages over (the last piece needs no
// terminator here).
inline std::vector<std::string_view> splitMessages(std::string_view input) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = input.find('\0', start);
        if (end == std::string_view::npos) {
            pieces.push_back(input.substr(start));
            return pieces;
        }
        pieces.push_back(input.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace fadewell::fuzz
