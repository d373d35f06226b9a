#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/Log.h"

namespace fadewell::test {

using namespace std::chrono_literals;

// A log whose lines a test can read and wait for.
class CapturingLog {
  public:
    CapturingLog();

    Log& log() { return log_; }
    std::vector<std::string> lines() const;
    bool contains(std::string_view line) const;
    std::size_t count(std::string_view line) const;
    // Waits until `line` has been logged at least `times` times.
    bool waitFor(std::string_view line, std::chrono::milliseconds timeout = 5s,
                 std::size_t times = 1) const;
    void clear();

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
    Log log_;
};

// Polls `condition` until it holds or the timeout passes.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s);

}  // namespace fadewell::test
