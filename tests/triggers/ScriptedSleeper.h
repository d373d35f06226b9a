#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "triggers/KeyRepeat.h"

namespace fadewell::test {

// Time that passes only when the test says so: each pause lasts until elapse() (or until its
// loop is stopped and woken). Records every pause asked for.
class ScriptedSleeper final : public RepeatSleeper {
  public:
    void sleep(std::chrono::microseconds pause, const std::function<bool()>& stopped) override {
        std::unique_lock lock(mutex_);
        pauses_.push_back(pause);
        const std::size_t ticket = started_++;
        ++sleeping_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return stopped() || elapsed_ > ticket; });
        --sleeping_;
        changed_.notify_all();
    }

    void wake() override {
        { std::lock_guard lock(mutex_); }
        changed_.notify_all();
    }

    // Ends every pause now in progress.
    void elapse() {
        std::lock_guard lock(mutex_);
        elapsed_ = started_;
        changed_.notify_all();
    }

    // Waits until `pauses` pauses have begun in all and `sleeping` loops are in one.
    bool waitFor(std::size_t pauses, std::size_t sleeping,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout,
                                 [&] { return pauses_.size() == pauses && sleeping_ == sleeping; });
    }

    std::vector<std::chrono::microseconds> pauses() const {
        std::lock_guard lock(mutex_);
        return pauses_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::chrono::microseconds> pauses_;
    std::size_t started_ = 0;
    std::size_t elapsed_ = 0;
    std::size_t sleeping_ = 0;
};

}  // namespace fadewell::test
