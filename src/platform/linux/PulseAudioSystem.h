#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "audio_devices/AudioSystem.h"

namespace fadewell {

// The host's audio system through PulseAudio's client library (PipeWire's pulse server answers
// it too). Output devices are sinks: the UID is the sink name, the name its description; the
// default output is the default sink. Each query opens and closes its own connection; queries
// through one object run one at a time (libpulse recycles its packets through process-wide
// lock-free lists that ThreadSanitizer cannot follow, and a query takes milliseconds), so the
// application keeps one. No server is ever spawned; a query that gets no answer within the
// deadline fails with PA_ERR_TIMEOUT.
class PulseAudioSystem final : public AudioSystem {
  public:
    // `server`: a PulseAudio server address such as "unix:/run/user/0/pulse/native"; empty asks
    // the server libpulse finds by itself (PULSE_SERVER, client.conf, the user's runtime folder).
    explicit PulseAudioSystem(std::string server = {},
                              std::chrono::milliseconds deadline = std::chrono::milliseconds(1500));

    AudioDeviceListing devices() override;
    AudioDeviceName defaultOutputDeviceName() override;

  private:
    std::string server_;
    std::chrono::milliseconds deadline_;
    std::mutex queryMutex_;
};

}  // namespace fadewell
