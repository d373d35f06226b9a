#include "support/Log.h"

#include <cstdio>

namespace fadewell {

Log::Log(Sink sink) : sink_(std::move(sink)) {}

Log::Sink Log::standardOutputSink() {
    return [](std::string_view line) {
        if (!line.empty()) {  // an empty view may carry a null pointer, which fwrite rejects
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
}

void Log::line(std::string_view text) const {
    std::lock_guard lock(mutex_);
    sink_(text);
}

}  // namespace fadewell
