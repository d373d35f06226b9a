#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fadewell::sim {

// Fault switches; 0 means off for each.
struct FaultSettings {
    std::size_t chunkBytes = 0;    // deliver outgoing frames in pieces of this many bytes
    std::size_t garbageEvery = 0;  // after every this many frames, one broken frame
    std::size_t delayMs = 0;       // hold every outgoing frame this long
    std::size_t closeAfter = 0;    // close a connection once this many frames have gone out
};

struct SimOptions {
    std::uint16_t port = 4710;  // 0: an ephemeral port
    std::string fixturePath;    // empty: the default fixture
    std::string recordPath;     // empty: no recording
    bool verbose = false;
    bool help = false;
    bool version = false;
    FaultSettings faults;
};

struct ParsedOptions {
    std::optional<SimOptions> options;
    std::string error;
};

ParsedOptions parseOptions(const std::vector<std::string>& arguments);

// The --help text: options, control lines and fixture names.
std::string usageText();

// A whole unsigned decimal number, or nothing.
std::optional<std::size_t> parseCount(const std::string& text);

}  // namespace fadewell::sim
