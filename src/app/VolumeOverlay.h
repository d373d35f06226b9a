#pragma once

#include <cstdint>

namespace fadewell {

// One request to the on-screen volume overlay: a speaker (or muted speaker) image with a row of
// level segments, faded after a moment unless a newer request replaces it.
struct OverlayRequest {
    static constexpr int speakerImage = 3;
    static constexpr int mutedSpeakerImage = 4;

    int image = speakerImage;
    std::uint32_t priority = 500;
    std::uint32_t msecUntilFade = 1000;
    std::uint32_t filledSegments = 0;
    std::uint32_t totalSegments = 0;
    bool locked = false;
};

// Where overlay requests are drawn: the desktop overlay, a log line in headless mode, a recorder
// in tests.
class VolumeOverlay {
  public:
    virtual ~VolumeOverlay() = default;
    virtual void showImage(const OverlayRequest& request) = 0;
};

}  // namespace fadewell
