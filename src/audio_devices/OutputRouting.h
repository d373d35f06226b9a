#pragma once

namespace fadewell {

// Whether volume and mute keys belong to the interface: true while the host's default output is
// the interface (or a device the user marked as containing it). Decides afresh on every call
// from the audio system's current state; safe from any thread.
class OutputRouting {
  public:
    virtual ~OutputRouting() = default;
    virtual bool defaultOutputIsInterface() = 0;
};

}  // namespace fadewell
