#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "actions/SystemKeys.h"
#include "audio_devices/OutputRouting.h"
#include "common/RecordingKeyPoster.h"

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

}  // namespace fadewell::test
