#pragma once

#include <functional>

namespace fadewell {

// The main thread's work queue. Work posted from any thread runs on the main thread, one item at
// a time, in posting order. The application backs it with its event loop; tests drain it by hand.
class MainQueue {
  public:
    virtual ~MainQueue() = default;
    virtual void post(std::function<void()> work) = 0;
};

}  // namespace fadewell
