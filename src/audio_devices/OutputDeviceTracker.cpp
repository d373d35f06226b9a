/*
 * Decides whether the volume keys go to the interface, and keeps the preferences' device list.
 * decide reads the default output's name, then checks it against the interface marker and against
 * each ticked name in savedAudioDevices, and returns the first match with a reason.
 * defaultOutputIsInterface logs failures; explainRouting does not. refreshAllAudioDevices rebuilds
 * the list through the finder, applies the stored ticks by UID, logs the list and announces it to
 * subscribers.
 */
#include "audio_devices/OutputDeviceTracker.h"

#include <algorithm>

#include "audio_devices/SavedAudioDevices.h"

namespace fadewell {

OutputDeviceTracker::OutputDeviceTracker(Log& log, AudioSystem& audioSystem,
                                         const SettingsStore& defaults)
    : log_(log), audioSystem_(audioSystem), defaults_(defaults), finder_(log, audioSystem) {}

std::optional<std::string> OutputDeviceTracker::defaultOutputDeviceName() {
    return queryDefaultOutputName(true);
}

std::optional<std::string> OutputDeviceTracker::queryDefaultOutputName(bool logFailure) {
    AudioDeviceName answer = audioSystem_.defaultOutputDeviceName();
    if (const auto* failure = std::get_if<AudioSystemFailure>(&answer)) {
        // Quiet callers such as explainRouting get nullopt without any log line.
        if (!logFailure) {
            return std::nullopt;
        }
        log_.emptyLine();
        // deviceName means the default device exists but its name is unreadable; every other step
        // is reported as no default device.
        log_.line(failure->step == AudioSystemFailure::Step::deviceName
                      ? "unable to fetch device name"
                      : "unable to fetch the default output device");
        return std::nullopt;
    }
    return std::get<std::string>(std::move(answer));
}

bool OutputDeviceTracker::defaultOutputIsInterface() {
    return decide(true).toInterface;
}

RoutingDecision OutputDeviceTracker::explainRouting() {
    return decide(false);
}

RoutingDecision OutputDeviceTracker::decide(bool logFailures) {
    RoutingDecision decision;
    decision.defaultOutput = queryDefaultOutputName(logFailures);
    if (!decision.defaultOutput) {
        if (logFailures) {
            log_.line("Error- no device name");
        }
        // The reason is filled on the quiet path too, so status reports can show it.
        decision.reason = "the audio system reports no default output";
        return decision;
    }
    const std::string& name = *decision.defaultOutput;
    if (isInterfaceDeviceName(name)) {
        decision.toInterface = true;
        decision.reason = "the default output's name contains \"Universal Audio\"";
        return decision;
    }
    // Names, not UIDs: a ticked device counts for any output whose name contains its stored
    // name, even after the ticked device itself is gone.
    if (const auto saved = readSavedAudioDevices(defaults_)) {
        for (const SavedAudioDevice& entry : *saved) {
            // This is a substring match: a ticked entry named "Studio" counts for an output named
            // "Studio Speakers". The first ticked match in stored order wins.
            if (entry.ticked && name.find(entry.name) != std::string::npos) {
                decision.toInterface = true;
                decision.reason = "the default output is ticked as containing the interface (\"" +
                                  entry.name + "\")";
                return decision;
            }
        }
    }
    decision.reason = "the default output is neither the interface nor ticked as containing it";
    return decision;
}

void OutputDeviceTracker::refreshAllAudioDevices() {
    allAudioDevices_ = finder_.outputDevices();
    if (const auto saved = readSavedAudioDevices(defaults_)) {
        for (const SavedAudioDevice& entry : *saved) {
            // Here ticks are matched by UID, unlike decide, which matches names. Stored entries
            // for absent devices are skipped, and a device with no entry keeps the tick the finder
            // gave it.
            const auto device = std::find_if(
                allAudioDevices_.begin(), allAudioDevices_.end(),
                [&](const SimpleAudioDevice& candidate) { return candidate.id == entry.uid; });
            if (device != allAudioDevices_.end()) {
                device->isChecked = entry.ticked;
            }
        }
    }
    log_.line(dump(allAudioDevices_));
    // Listeners receive the list only after the stored ticks are applied.
    allAudioDevicesChanged_.announce(allAudioDevices_);
}

}  // namespace fadewell
