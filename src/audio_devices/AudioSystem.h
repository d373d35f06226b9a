#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/Announcer.h"

namespace fadewell {

// One audio device as the host's audio system reports it.
struct AudioDevice {
    // The host's id of the device (PulseAudio: the sink index).
    std::uint32_t audioDeviceID = 0;
    // The device's persistent unique identifier; none when it could not be read.
    std::optional<std::string> uid;
    // The device's name as the host shows it; none when it could not be read.
    std::optional<std::string> name;
    // Channels of the device's output streams; 0 for a device without output (a microphone).
    std::uint32_t outputChannels = 0;

    bool hasOutput() const { return outputChannels > 0; }
    bool operator==(const AudioDevice&) const = default;
};

// A query the audio system could not answer: the step that failed and the host's non-zero
// status code.
struct AudioSystemFailure {
    enum class Step {
        deviceListSize,  // the audio system could not be reached, or the list's size not read
        deviceList,      // the device list could not be read
        defaultDevice,   // no default output device, or it could not be asked for
        deviceName,      // the default output device's name could not be read
    };
    Step step = Step::deviceListSize;
    int status = 0;
    bool operator==(const AudioSystemFailure&) const = default;
};

using AudioDeviceListing = std::variant<std::vector<AudioDevice>, AudioSystemFailure>;
using AudioDeviceName = std::variant<std::string, AudioSystemFailure>;

// The host's audio system. Every call answers with its current state: asked afresh within a short
// deadline, or as the audio system last announced it (no server is ever started for it). Safe
// to call from any thread.
class AudioSystem {
  public:
    virtual ~AudioSystem() = default;

    // Every audio device in the host's order, or a deviceListSize / deviceList failure when the
    // audio system is unavailable.
    virtual AudioDeviceListing devices() = 0;
    // The default output device's name, or a defaultDevice failure (none, or the audio system
    // is unavailable) or a deviceName failure (its name is unreadable).
    virtual AudioDeviceName defaultOutputDeviceName() = 0;
    // Calls `changed`, on any thread, each time the device list changes (a device plugged in or
    // removed, the server gone or back) until the subscription ends; `changed` must only hand
    // the news on (post it), never call back in. One that cannot tell never calls it.
    [[nodiscard]] virtual Subscription watchDeviceList(std::function<void()> changed) {
        (void)changed;
        return {};
    }
};

}  // namespace fadewell
