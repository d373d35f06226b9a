#pragma once

#include <vector>

#include "audio_devices/AudioSystem.h"
#include "audio_devices/SimpleAudioDevice.h"
#include "support/Log.h"

namespace fadewell {

// Lists the host's output devices as rows for the preferences.
class AudioDeviceFinder {
  public:
    AudioDeviceFinder(Log& log, AudioSystem& audioSystem) : log_(log), audioSystem_(audioSystem) {}

    // Every device with output, in the host's order, ticked when its name contains
    // "Universal Audio". Devices whose name or UID is unreadable are left out; when the audio
    // system fails, the failure is logged and the list is empty.
    std::vector<SimpleAudioDevice> outputDevices() const;

  private:
    Log& log_;
    AudioSystem& audioSystem_;
};

}  // namespace fadewell
