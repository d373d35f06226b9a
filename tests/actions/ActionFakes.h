#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "audio_devices/OutputRouting.h"
#include "triggers/SystemKeys.h"

namespace fadewell::test {

// Answers whether the interface is the default output as the test says, and counts the asks.
class FakeOutputRouting final : public OutputRouting {
  public:
    bool defaultOutputIsInterface() override {
        ++asked;
        return isInterface.load();
    }
    std::atomic<bool> isInterface{true};
    std::atomic<int> asked{0};
};

// Keeps every synthetic key event it is given.
class RecordingKeyPoster final : public KeyPoster {
  public:
    void post(const SystemKeyEvent& event) override {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    std::vector<SystemKeyEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<SystemKeyEvent> events_;
};

}  // namespace fadewell::test
