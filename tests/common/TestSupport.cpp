/*
 * CapturingLog stores each line its log callback receives, under a mutex, and wakes waiters on
 * changed_ after each line; its queries count exact matches. waitUntil polls any condition every 2
 * ms until it holds or the deadline passes.
 */
#include "common/TestSupport.h"

#include <algorithm>
#include <thread>

namespace fadewell::test {

CapturingLog::CapturingLog()
    : log_([this](std::string_view line) {
          {
              std::lock_guard lock(mutex_);
              lines_.emplace_back(line);
          }
          // Notified after the lock is released, so waking waiters do not immediately block on
          // mutex_.
          changed_.notify_all();
      }) {}

std::vector<std::string> CapturingLog::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool CapturingLog::contains(std::string_view line) const {
    return count(line) > 0;
}

std::size_t CapturingLog::count(std::string_view line) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line));
}

bool CapturingLog::waitFor(std::string_view line, std::chrono::milliseconds timeout,
                           std::size_t times) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        // times = 3 needs three identical lines, counting those logged before the call.
        return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line)) >= times;
    });
}

void CapturingLog::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // Checks once more at the deadline, so a condition that became true during the last
            // sleep still counts; with a zero timeout the condition runs twice.
            return condition();
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

}  // namespace fadewell::test
