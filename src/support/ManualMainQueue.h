#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "support/MainQueue.h"

namespace fadewell {

// A main queue whose owner decides when posted work runs: the thread that calls drain() or
// runUntil() acts as the main thread. Posting is safe from any thread.
class ManualMainQueue final : public MainQueue {
  public:
    void post(std::function<void()> work) override;

    // Runs everything posted so far, and whatever that work posts in turn. Returns how many ran.
    std::size_t drain();

    // Runs posted work as it arrives until `done()` holds (checked after each item and before
    // waiting) or the timeout passes. Returns whether `done()` held.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    std::size_t pending() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> work_;
};

}  // namespace fadewell
