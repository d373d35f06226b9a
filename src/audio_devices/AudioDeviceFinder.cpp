/*
 * Asks the audio system for its device list and turns each output device into a preferences row
 * holding its UID, its name and whether the name marks it as an interface device.
 */
#include "audio_devices/AudioDeviceFinder.h"

#include "support/Text.h"

namespace fadewell {

std::vector<SimpleAudioDevice> AudioDeviceFinder::outputDevices() const {
    AudioDeviceListing listing = audioSystem_.devices();
    if (const auto* failure = std::get_if<AudioSystemFailure>(&listing)) {
        // The host's own operation names, so the lines read the same on every platform.
        const char* operation = failure->step == AudioSystemFailure::Step::deviceList
                                    ? " from AudioObjectGetPropertyData"
                                    : " from AudioObjectGetPropertyDataSize";
        log_.line(cat("Error ", failure->status, operation));
        return {};
    }
    std::vector<SimpleAudioDevice> found;
    for (AudioDevice& device : std::get<std::vector<AudioDevice>>(listing)) {
        // Devices without output, or without a readable name or UID, are skipped; the rest keep
        // the host's order.
        if (!device.hasOutput() || !device.name || !device.uid) {
            continue;
        }
        const bool isInterface = isInterfaceDeviceName(*device.name);
        // The strings are moved out of the local listing, which is not used afterwards.
        found.push_back({std::move(*device.uid), std::move(*device.name), isInterface});
    }
    return found;
}

}  // namespace fadewell
