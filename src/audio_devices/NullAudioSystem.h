#pragma once

#include <vector>

#include "audio_devices/AudioSystem.h"

namespace fadewell {

// Where no sound server runs: there are no devices, and the default output is unknown (a
// defaultDevice failure with the status the server's absence was reported with).
class NullAudioSystem final : public AudioSystem {
  public:
    explicit NullAudioSystem(int status) : status_(status != 0 ? status : -1) {}

    AudioDeviceListing devices() override { return std::vector<AudioDevice>{}; }
    AudioDeviceName defaultOutputDeviceName() override {
        return AudioSystemFailure{AudioSystemFailure::Step::defaultDevice, status_};
    }

  private:
    int status_;
};

}  // namespace fadewell
