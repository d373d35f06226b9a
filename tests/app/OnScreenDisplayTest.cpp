/*
 * Tests OnScreenDisplay against a RecordingOverlay that stores each OverlayRequest instead of
 * drawing it, and an in-memory settings store. Fixture switches the on-screen volume setting on,
 * so each test starts with the display enabled unless it changes that. The tests cover how
 * handleOSD turns a level and mute state into an image and a count of 100 segments, when it shows
 * nothing, how showVolume uses 16 segments, and what happens with no overlay.
 */
#include "app/OnScreenDisplay.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "common/MemorySettingsStore.h"
#include "common/TestSupport.h"
#include "settings/SettingsKeys.h"

namespace fadewell::test {
namespace {

class RecordingOverlay final : public VolumeOverlay {
  public:
    // Requests are appended in call order, so index 0 is the first one shown.
    void showImage(const OverlayRequest& request) override { requests.push_back(request); }
    std::vector<OverlayRequest> requests;
};

struct Fixture {
    CapturingLog log;
    MemorySettingsStore settings;
    RecordingOverlay overlay;
    // Declared after log, settings and overlay, so those are constructed first and already exist
    // when display is built from them.
    OnScreenDisplay display{log.log(), settings, &overlay};

    Fixture() { settings.set(settings_keys::onScreenVolumeDisplay.name, true); }
};

TEST(OnScreenDisplay, SegmentsShowTheLevelInTruncatedHundredths) {
    struct Case {
        float level;
        std::uint32_t filled;
    };
    // Levels are scaled to hundredths and truncated, e.g. 0.999 gives 99, not 100; values above 1
    // clamp to 100, and negatives and NaN give 0.
    const Case cases[] = {
        {0.5f, 50}, {0.999f, 99}, {0.29f, 29}, {1.0f, 100},
        {0.0f, 0},  {1.5f, 100},  {-0.2f, 0},  {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        Fixture f;
        // The model's own level is 0.1, so the filled count shows the third argument overrides it.
        f.display.handleOSD(0.1f, false, c.level, std::nullopt);
        ASSERT_EQ(f.overlay.requests.size(), 1u);
        const auto& request = f.overlay.requests[0];
        EXPECT_EQ(request.image, OverlayRequest::speakerImage);
        EXPECT_EQ(request.filledSegments, c.filled);
        EXPECT_EQ(request.totalSegments, 100u);
        // Priority, fade time and locked are the same for every level.
        EXPECT_EQ(request.priority, 500u);
        EXPECT_EQ(request.msecUntilFade, 1000u);
        EXPECT_FALSE(request.locked);
    }
}

TEST(OnScreenDisplay, MutedShowsTheMutedSpeakerWithNoSegments) {
    Fixture f;
    // The mute override wins over the model's level of 0.8: muted image, no filled segments.
    f.display.handleOSD(0.8f, false, std::nullopt, true);
    ASSERT_EQ(f.overlay.requests.size(), 1u);
    EXPECT_EQ(f.overlay.requests[0].image, OverlayRequest::mutedSpeakerImage);
    EXPECT_EQ(f.overlay.requests[0].filledSegments, 0u);

    // With neither argument the model's own state is shown.
    f.display.handleOSD(0.8f, false, std::nullopt, std::nullopt);
    EXPECT_EQ(f.overlay.requests[1].filledSegments, 80u);
}

TEST(OnScreenDisplay, NothingIsShownWithoutBothValuesOrWithTheSettingOff) {
    struct Case {
        const char* name;
        std::optional<float> level;
        std::optional<bool> mute;
        std::optional<bool> setting;
    };
    const Case cases[] = {
        {"no level yet", std::nullopt, false, true},
        {"no mute yet", 0.5f, std::nullopt, true},
        {"setting off", 0.5f, false, false},
        {"setting absent", 0.5f, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        if (c.setting) {
            f.settings.set(settings_keys::onScreenVolumeDisplay.name, *c.setting);
        } else {
            f.settings.remove(settings_keys::onScreenVolumeDisplay.name);
        }
        // The 0.7 override does not help when the model's level or mute is missing; the call is
        // still logged.
        f.display.handleOSD(c.level, c.mute, 0.7f, std::nullopt);
        EXPECT_TRUE(f.overlay.requests.empty());
        EXPECT_TRUE(f.log.contains("Handling OSD"));
    }
}

TEST(OnScreenDisplay, SteppedUsesSixteenRoundedSegments) {
    Fixture f;
    // With these flags the 16-segment scale is used: 16 × 0.5 = 8 and 16 × 0.53125 = 8.5, rounded
    // to 9.
    f.display.showVolume(false, true, false, 0.5f, 1.0f);
    f.display.showVolume(false, true, false, 0.53125f, 1.0f);  // 8.5 rounds away from zero
    ASSERT_EQ(f.overlay.requests.size(), 2u);
    EXPECT_EQ(f.overlay.requests[0].filledSegments, 8u);
    EXPECT_EQ(f.overlay.requests[0].totalSegments, 16u);
    EXPECT_EQ(f.overlay.requests[1].filledSegments, 9u);
}

TEST(OnScreenDisplay, WithoutAnOverlayNothingHappens) {
    CapturingLog log;
    MemorySettingsStore settings;
    settings.set(settings_keys::onScreenVolumeDisplay.name, true);
    // A null overlay is accepted; the call is still logged and simply has nowhere to show.
    OnScreenDisplay display(log.log(), settings, nullptr);
    display.handleOSD(0.5f, false, 0.6f, std::nullopt);
    EXPECT_TRUE(log.contains("Handling OSD"));
}

}  // namespace
}  // namespace fadewell::test
