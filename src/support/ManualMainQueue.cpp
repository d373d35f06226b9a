/*
 * Keeps posted work in a mutex-guarded deque and runs it on whichever thread calls drain or
 * runUntil; each post wakes a waiting runUntil through a condition variable.
 */
#include "support/ManualMainQueue.h"

namespace fadewell {

void ManualMainQueue::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    // Notifying after the lock is released lets the woken runUntil take the mutex at once.
    posted_.notify_all();
}

std::size_t ManualMainQueue::drain() {
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> next;
        {
            std::lock_guard lock(mutex_);
            if (work_.empty()) {
                return ran;
            }
            next = std::move(work_.front());
            work_.pop_front();
        }
        // Each item runs with the lock released, so work may post more items, and this same loop
        // picks them up before returning.
        next();
        ++ran;
    }
}

bool ManualMainQueue::runUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        drain();
        if (done()) {
            return true;
        }
        std::unique_lock lock(mutex_);
        // A false result means the deadline passed with the queue still empty; the final drain
        // runs anything posted after the wait gave up, and then done() gets one last check.
        if (!posted_.wait_until(lock, deadline, [this] { return !work_.empty(); })) {
            lock.unlock();
            drain();
            return done();
        }
    }
}

std::size_t ManualMainQueue::pending() const {
    std::lock_guard lock(mutex_);
    return work_.size();
}

}  // namespace fadewell
