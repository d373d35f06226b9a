#pragma once

#include <pulse/introspect.h>

#include "audio_devices/AudioSystem.h"

namespace fadewell {

// One sink as the audio-device seam describes it: the persistent name is the id, the
// description the name people see.
inline AudioDevice audioDeviceFromSink(const pa_sink_info& info) {
    AudioDevice device;
    device.audioDeviceID = info.index;
    if (info.name != nullptr) {
        device.uid = info.name;
    }
    if (info.description != nullptr) {
        device.name = info.description;
    }
    device.outputChannels = info.channel_map.channels;
    return device;
}

}  // namespace fadewell
