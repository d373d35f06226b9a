#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "audio_devices/AudioSystem.h"

namespace fadewell {

// The host's audio system as PulseAudio (or PipeWire's pulse server) announces it: one lasting
// connection on libpulse's threaded main loop, subscribed to server and sink changes. After each
// change it reads the default sink and the sink list again and publishes them as one state, so a
// volume key reads where it goes without asking the server. Output devices are sinks: the UID is
// the sink name, the name its description. When the server goes away (or is not there yet) the
// state says so and the watcher connects again every `reconnectSleep`; no server is ever spawned.
class PulseAudioWatcher final : public AudioSystem {
  public:
    // `server`: as for libpulse (empty: the server libpulse finds by itself). Waits up to
    // `firstStateDeadline` for the first state, so the first key press after start-up already
    // knows it; a server that does not answer by then leaves the state "unavailable" until it
    // does (PA_ERR_TIMEOUT).
    explicit PulseAudioWatcher(
        std::string server = {},
        std::chrono::milliseconds firstStateDeadline = std::chrono::milliseconds(1500),
        std::chrono::milliseconds reconnectSleep = std::chrono::milliseconds(1000));
    ~PulseAudioWatcher() override;

    PulseAudioWatcher(const PulseAudioWatcher&) = delete;
    PulseAudioWatcher& operator=(const PulseAudioWatcher&) = delete;

    // The latest state; no round trip. Any thread.
    AudioDeviceListing devices() override;
    AudioDeviceName defaultOutputDeviceName() override;
    // Told on the watcher's own thread after a published state whose device list differs from
    // the one before (volume or default changes alone say nothing).
    [[nodiscard]] Subscription watchDeviceList(std::function<void()> changed) override;

    // How many states have been published so far. Any thread.
    std::uint64_t generation() const;
    // Waits until a state after `seen` is published; false at the timeout.
    bool waitForStateAfter(std::uint64_t seen, std::chrono::milliseconds timeout) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fadewell
