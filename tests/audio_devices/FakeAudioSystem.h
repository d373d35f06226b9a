#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "audio_devices/AudioSystem.h"

namespace fadewell::test {

// An audio system whose answers the test sets; safe to ask from several threads.
class FakeAudioSystem final : public AudioSystem {
  public:
    void setDevices(AudioDeviceListing listing) {
        std::lock_guard lock(mutex_);
        devices_ = std::move(listing);
    }
    void setDefaultOutputDeviceName(AudioDeviceName name) {
        std::lock_guard lock(mutex_);
        defaultOutput_ = std::move(name);
    }

    AudioDeviceListing devices() override {
        std::lock_guard lock(mutex_);
        return devices_;
    }
    AudioDeviceName defaultOutputDeviceName() override {
        std::lock_guard lock(mutex_);
        return defaultOutput_;
    }

  private:
    std::mutex mutex_;
    AudioDeviceListing devices_ = std::vector<AudioDevice>{};
    AudioDeviceName defaultOutput_ = AudioSystemFailure{AudioSystemFailure::Step::defaultDevice, 1};
};

// An output device with both name and UID readable.
inline AudioDevice outputDevice(std::uint32_t id, std::string uid, std::string name,
                                std::uint32_t channels = 2) {
    return AudioDevice{id, std::move(uid), std::move(name), channels};
}

}  // namespace fadewell::test
