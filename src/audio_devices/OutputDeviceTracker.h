#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio_devices/AudioDeviceFinder.h"
#include "audio_devices/AudioSystem.h"
#include "audio_devices/OutputRouting.h"
#include "audio_devices/SimpleAudioDevice.h"
#include "settings/SettingsStore.h"
#include "support/Announcer.h"
#include "support/Log.h"

namespace fadewell {

// The decision with what led to it, for people and scripts to see.
struct RoutingDecision {
    std::optional<std::string> defaultOutput;  // nullopt when the audio system cannot tell
    bool toInterface = false;
    std::string reason;
};

// The host's output devices and the decision whether the volume keys belong to the interface.
// Every decision takes the audio system's current state (a watching backend answers from what the
// sound server last announced, without a round trip) and reads "savedAudioDevices" afresh, so a
// tick or a new default output takes effect on the next key press.
class OutputDeviceTracker final : public OutputRouting {
  public:
    OutputDeviceTracker(Log& log, AudioSystem& audioSystem, const SettingsStore& defaults);

    OutputDeviceTracker(const OutputDeviceTracker&) = delete;
    OutputDeviceTracker& operator=(const OutputDeviceTracker&) = delete;

    // The default output device's name, or nullopt (logged) when the audio system cannot tell.
    // Safe from any thread.
    std::optional<std::string> defaultOutputDeviceName();

    // True when the default output's name contains "Universal Audio" or the stored name of a
    // ticked device. Safe from any thread: it reads only the audio system and the store.
    bool defaultOutputIsInterface() override;
    // The same decision, explained, without logging failures (for status reports, which are
    // not key presses). Safe from any thread.
    RoutingDecision explainRouting();

    // Main thread: rebuilds allAudioDevices from the audio system, applies the stored ticks,
    // logs the list and tells the listeners.
    void refreshAllAudioDevices();

    // Main thread: the published list, empty until the first refresh.
    const std::vector<SimpleAudioDevice>& allAudioDevices() const { return allAudioDevices_; }

    // Main thread: tells `listener` the new list after every rebuild of allAudioDevices, until
    // the subscription ends.
    [[nodiscard]] Subscription subscribe(
        std::function<void(const std::vector<SimpleAudioDevice>& allAudioDevices)> listener) {
        return allAudioDevicesChanged_.subscribe(std::move(listener));
    }

  private:
    std::optional<std::string> queryDefaultOutputName(bool logFailure);
    RoutingDecision decide(bool logFailures);

    Log& log_;
    AudioSystem& audioSystem_;
    const SettingsStore& defaults_;
    AudioDeviceFinder finder_;
    std::vector<SimpleAudioDevice> allAudioDevices_;
    Announcer<std::vector<SimpleAudioDevice>> allAudioDevicesChanged_;
};

}  // namespace fadewell
