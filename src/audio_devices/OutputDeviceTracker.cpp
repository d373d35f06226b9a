#include "audio_devices/OutputDeviceTracker.h"

#include <algorithm>

#include "audio_devices/SavedAudioDevices.h"

namespace fadewell {

OutputDeviceTracker::OutputDeviceTracker(Log& log, AudioSystem& audioSystem,
                                         const SettingsStore& defaults)
    : log_(log), audioSystem_(audioSystem), defaults_(defaults), finder_(log, audioSystem) {}

std::optional<std::string> OutputDeviceTracker::defaultOutputDeviceName() {
    AudioDeviceName answer = audioSystem_.defaultOutputDeviceName();
    if (const auto* failure = std::get_if<AudioSystemFailure>(&answer)) {
        log_.emptyLine();
        log_.line(failure->step == AudioSystemFailure::Step::deviceName
                      ? "unable to fetch device name"
                      : "unable to fetch the default output device");
        return std::nullopt;
    }
    return std::get<std::string>(std::move(answer));
}

bool OutputDeviceTracker::defaultOutputIsInterface() {
    const std::optional<std::string> name = defaultOutputDeviceName();
    if (!name) {
        log_.line("Error- no device name");
        return false;
    }
    if (isInterfaceDeviceName(*name)) {
        return true;
    }
    const auto saved = readSavedAudioDevices(defaults_);
    if (!saved) {
        return false;
    }
    // Names, not UIDs: a ticked device counts for any output whose name contains its stored
    // name, even after the ticked device itself is gone.
    return std::any_of(saved->begin(), saved->end(), [&](const SavedAudioDevice& entry) {
        return entry.ticked && name->find(entry.name) != std::string::npos;
    });
}

void OutputDeviceTracker::refreshAllAudioDevices() {
    allAudioDevices_ = finder_.outputDevices();
    if (const auto saved = readSavedAudioDevices(defaults_)) {
        for (const SavedAudioDevice& entry : *saved) {
            const auto device = std::find_if(
                allAudioDevices_.begin(), allAudioDevices_.end(),
                [&](const SimpleAudioDevice& candidate) { return candidate.id == entry.uid; });
            if (device != allAudioDevices_.end()) {
                device->isChecked = entry.ticked;
            }
        }
    }
    log_.line(dump(allAudioDevices_));
    if (allAudioDevicesChanged_) {
        allAudioDevicesChanged_();
    }
}

}  // namespace fadewell
