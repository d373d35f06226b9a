#pragma once

namespace fadewell {

// Whether volume and mute keys belong to the interface: true while the host's default output is
// the interface (or a device the user marked as containing it). Asks the audio system afresh on
// every call; safe from any thread.
class OutputRouting {
  public:
    virtual ~OutputRouting() = default;
    virtual bool defaultOutputIsInterface() = 0;
};

}  // namespace fadewell
