/*
 * Tests VolumeControl against a discovered device whose monitor output is output 4. It covers
 * relative steps, the media-key fallback, mute handling, main-queue ordering, the
 * default/secondary toggle, absolute and scripted levels, the slider and stored presets. Each case
 * builds a fresh ActionsHarness and calls discover, and usually reports a known tapered position
 * and mute state. It then clears the log or engine record, calls one action and drains the main
 * queue. Only then does it read the engine commands, log lines, model state, overlay requests and
 * key events the action left.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "actions/ActionsHarness.h"
#include "settings/SavedUASettings.h"
#include "support/Text.h"

namespace fadewell::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Raw size of the large step. The first step case shows it: 0.5 plus this prints 0.537037, so it
// is about 0.037037.
const float large = rawValue(VolumeIncrement::large);
// Prefix of the command that moves the tapered monitor position, which runs from 0 to 1; tests
// append the formatted value.
const std::string taperCommand = "set /devices/0/outputs/4/CRMonitorLevelTapered/value ";
// Prefix of the command that sets the monitor level in dB.
const std::string levelCommand = "set /devices/0/outputs/4/CRMonitorLevel/value/ ";

// Drops blank log lines so that expectations list only the lines an action printed with text.
std::vector<std::string> nonEmptyLines(const CapturingLog& log) {
    std::vector<std::string> lines;
    for (const auto& line : log.lines()) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The log gets the raw sum, while the model and the engine get it clamped to 0..1. For example,
// 0.99 + 0.037037 prints 1.027037 but sends 1.0 and fills all 100 segments. Likewise, 0.0 -
// 0.037037 prints a negative sum but sends 0.0 with no segments.
TEST(VolumeControl, StepPrintsTheUnclampedSumAndSendsTheClampedPosition) {
    struct Case {
        float tapered;
        float delta;
        const char* printed;
        float model;
        const char* sent;
        std::uint32_t filled;  // overlay segments of 100
    };
    // The filled counts equal the sent position times 100, rounded down: 0.537037 gives 53 and
    // 0.962963 gives 96.
    const Case cases[] = {
        {0.5f, large, "0.537037", 0.537037f, "0.537037", 53},
        {0.99f, large, "1.027037", 1.0f, "1.0", 100},
        {0.0f, -large, "-0.037037037", 0.0f, "0.0", 0},
        {1.0f, -large, "0.962963", 0.962963f, "0.962963", 96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        // A fresh harness per case, so no position, log line or overlay request carries into the
        // next case.
        ActionsHarness h;
        h.discover();
        // Reports the tapered position and an unmuted state, which a step needs before it does
        // anything.
        h.reportMonitor(c.tapered, false);
        // Clears the discovery and report lines so the expectation holds only the step's own
        // output.
        h.log.clear();
        h.volume.changeVolume(c.delta);
        // Steps are applied on the main queue, so nothing can be checked until the queue has run.
        h.queue.drain();
        EXPECT_THAT(nonEmptyLines(h.log), ElementsAre(c.printed, "Handling OSD"));
        EXPECT_EQ(h.state().CRMonitorLevelTapered, c.model);
        EXPECT_THAT(h.takeCommands(), ElementsAre(taperCommand + c.sent));
        ASSERT_EQ(h.overlay.requests.size(), 1u);
        EXPECT_EQ(h.overlay.requests[0].filledSegments, c.filled);
        EXPECT_EQ(h.overlay.requests[0].image, OverlayRequest::speakerImage);
        // The interface is the default output here, so no media key goes to the system.
        EXPECT_TRUE(h.keys.events().empty());

        // The engine's report of the same position changes nothing and shows nothing more.
        h.report("/devices/0/outputs/4/CRMonitorLevelTapered/value",
                 *h.state().CRMonitorLevelTapered);
        EXPECT_EQ(h.overlay.requests.size(), 1u);
    }
}

TEST(VolumeControl, StepWhileMutedUnmutesFirst) {
    ActionsHarness h;
    h.discover();
    // Muted at position 0.5 before the step.
    h.reportMonitor(0.5f, true);
    h.volume.changeVolume(large);
    h.queue.drain();
    // The unmute command goes out before the new position, and the model's mute turns false
    // without waiting for a report.
    EXPECT_THAT(h.takeCommands(), ElementsAre("set /devices/0/outputs/4/Mute/value/ false",
                                              taperCommand + "0.537037"));
    EXPECT_EQ(h.state().deviceMute, false);
    // The unmute's overlay, then the level's: both show the speaker, the last with the new level.
    ASSERT_EQ(h.overlay.requests.size(), 2u);
    EXPECT_EQ(h.overlay.requests[1].image, OverlayRequest::speakerImage);
    EXPECT_EQ(h.overlay.requests[1].filledSegments, 53u);
}

// When routing says the interface is not the default output, a step sends no engine command and
// leaves the position at 0.5. Instead, one media key goes down and then up. A zero delta counts as
// a step down.
TEST(VolumeControl, WhenTheInterfaceIsNotTheDefaultOutputTheSystemGetsTheKey) {
    struct Case {
        float delta;
        MediaKey key;
    };
    const Case cases[] = {
        {large, MediaKey::soundUp},
        {-large, MediaKey::soundDown},
        {0.0f, MediaKey::soundDown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delta);
        ActionsHarness h;
        h.discover();
        h.reportMonitor(0.5f, false);
        // Flipped after discovery and the position report, so only the step sees it.
        h.routing.isInterface = false;
        h.volume.changeVolume(c.delta);
        h.queue.drain();
        EXPECT_THAT(h.takeCommands(), IsEmpty());
        EXPECT_EQ(h.state().CRMonitorLevelTapered, 0.5f);
        const auto events = h.keys.events();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].key, c.key);
        EXPECT_TRUE(events[0].down);
        EXPECT_EQ(events[1].key, c.key);
        EXPECT_FALSE(events[1].down);
    }
}

// Only the mute state is known. With no tapered position, a step, a tap and sendTaperedLevel all
// do nothing: no command, no key, no log line, and the mute is not cleared.
TEST(VolumeControl, StepsDoNothingUntilThePositionIsKnown) {
    ActionsHarness h;
    h.discover();
    h.report("/devices/0/outputs/4/Mute/value", true);
    // Forgets the commands sent during discovery and the report.
    h.engine.clear();
    h.log.clear();
    h.volume.changeVolume(large);
    h.volume.sliderTapped(10.0, 100.0);
    h.volume.sendTaperedLevel();
    h.queue.drain();
    EXPECT_THAT(h.takeCommands(), IsEmpty());
    EXPECT_TRUE(h.keys.events().empty());
    EXPECT_EQ(h.state().deviceMute, true);
    EXPECT_THAT(h.log.lines(), IsEmpty());
}

// Steps made on a second thread are applied one at a time on the main queue, each from the
// position the last one sent.
TEST(VolumeControl, StepsFromAnotherThreadAreAppliedInOrderOnTheMainThread) {
    ActionsHarness h;
    h.discover();
    h.reportMonitor(0.0f, false);
    constexpr int steps = 20;
    // Makes the steps on another thread, the way key repeat would, while this thread pumps the
    // queue.
    std::thread keyRepeat([&] {
        for (int i = 0; i < steps; ++i) {
            h.volume.changeVolume(large);
        }
    });
    // Pumps the main queue until all 20 commands are out or 5 seconds pass.
    EXPECT_TRUE(h.queue.runUntil([&] { return h.engine.commands().size() == steps; }, 5s));
    // Joined before the final drain, so nothing from the thread is still pending.
    keyRepeat.join();
    h.queue.drain();
    const auto commands = h.takeCommands();
    ASSERT_EQ(commands.size(), static_cast<std::size_t>(steps));
    // Each step starts where the previous one ended: no step is lost.
    float expected = 0.0f;
    for (const auto& command : commands) {
        // Twenty steps of about 0.037037 from 0.0 end near 0.74, so the clamp at 1.0 is not
        // reached here.
        expected = std::min(expected + large, 1.0f);
        EXPECT_EQ(command, taperCommand + formatFloat(expected));
    }
    // Each step asked routing once whether the interface is the default output.
    EXPECT_EQ(h.routing.asked.load(), steps);
}

// Toggling sends the secondary level, -37.0, only when the reported level is exactly -20.0. The
// levels -20.5 and -37.0, and an unknown level, all go to the default -20.0.
TEST(VolumeControl, ToggleGoesToTheSecondaryVolumeOnlyFromExactlyTheDefault) {
    struct Case {
        std::optional<double> level;
        const char* sent;
    };
    const Case cases[] = {
        {-20.0, "-37.0"},
        {-20.5, "-20.0"},
        {-37.0, "-20.0"},
        {std::nullopt, "-20.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        ActionsHarness h;
        h.discover();
        if (c.level) {
            // A reported dB level; the engine record is cleared so that only the toggle's command
            // is checked.
            h.report("/devices/0/outputs/4/CRMonitorLevel/value", *c.level);
            h.engine.clear();
        }
        h.volume.toggleMonitorLevel();
        EXPECT_THAT(h.takeCommands(), ElementsAre(levelCommand + c.sent));
        // The model waits for the engine's report.
        EXPECT_EQ(h.state().CRMonitorLevel, c.level);
    }
}

// Without a device, nothing is sent. Once the device is known but its output 4 named Monitor is
// not yet, toggle and preset recall still send nothing. After the output arrives, each recall and
// setMonitorLevel sends one level command, in call order.
TEST(VolumeControl, PresetsAndAbsoluteLevelsNeedADeviceWithAMonitorOutput) {
    ActionsHarness h;
    h.volume.toggleMonitorLevel();
    h.volume.recallVolume(VolumeControl::Preset::defaultVolume);
    h.volume.setMonitorLevel(-10.0);
    EXPECT_THAT(h.takeCommands(), IsEmpty());

    // Selected, but the monitor output has not been found yet.
    h.deliver(messages::value("/TalkbackMaster/value", 0));
    h.deliver(messages::children("/devices", 1));
    h.deliver(messages::device(0, {}));
    h.engine.clear();
    h.volume.toggleMonitorLevel();
    h.volume.recallVolume(VolumeControl::Preset::secondaryVolume);
    EXPECT_THAT(h.takeCommands(), IsEmpty());

    // The monitor output is found here, and from now on level commands are sent.
    h.deliver(messages::output(0, 4, "Monitor"));
    h.engine.clear();
    h.volume.recallVolume(VolumeControl::Preset::defaultVolume);
    h.volume.recallVolume(VolumeControl::Preset::secondaryVolume);
    h.volume.setMonitorLevel(-37.5);
    EXPECT_THAT(h.takeCommands(), ElementsAre(levelCommand + "-20.0", levelCommand + "-37.0",
                                              levelCommand + "-37.5"));
}

// The text must parse entirely as a finite number from -96 to 0 inclusive; "-0" passes and is sent
// as -0.0. Text with a unit suffix, nan, -inf, empty text and values just outside the range are
// refused with no log line and no command.
TEST(VolumeControl, ScriptedSetVolumeAcceptsOnlyMinus96To0) {
    struct Case {
        const char* text;
        bool accepted;
        const char* sent;
    };
    const Case cases[] = {
        {"-96", true, "-96.0"},    {"0", true, "0.0"},      {"-20", true, "-20.0"},
        {"-37.5", true, "-37.5"},  {"-0", true, "-0.0"},    {"-96.5", false, nullptr},
        {"0.5", false, nullptr},   {"abc", false, nullptr}, {"", false, nullptr},
        {"-20dB", false, nullptr}, {"nan", false, nullptr}, {"-inf", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ActionsHarness h;
        h.discover();
        h.log.clear();
        EXPECT_EQ(h.volume.setVolumeFromText(c.text), c.accepted);
        if (c.accepted) {
            EXPECT_THAT(h.log.lines(), ElementsAre("Number is inside the range"));
            EXPECT_THAT(h.takeCommands(), ElementsAre(levelCommand + c.sent));
        } else {
            EXPECT_THAT(h.log.lines(), IsEmpty());
            EXPECT_THAT(h.takeCommands(), IsEmpty());
        }
    }
    ActionsHarness h;
    h.discover();
    // The numeric entry point refuses NaN but accepts the lower bound -96.0 itself.
    EXPECT_FALSE(h.volume.setVolume(std::nan("")));
    EXPECT_TRUE(h.volume.setVolume(-96.0));
    EXPECT_THAT(h.takeCommands(), ElementsAre(levelCommand + "-96.0"));
}

// While the slider is held, each move sends its position and shows the overlay, and the engine's
// reports of those positions do not overwrite the model.
TEST(VolumeControl, WhileTheSliderIsHeldOnlyTheSliderMovesTheLevel) {
    ActionsHarness h;
    h.discover();
    h.reportMonitor(0.5f, false);
    h.volume.sliderEditingChanged(true);
    EXPECT_TRUE(h.state().holdingVolumeSlider);
    h.volume.sliderMoved(0.25f);
    h.volume.sliderMoved(0.3f);
    EXPECT_THAT(h.takeCommands(), ElementsAre(taperCommand + "0.25", taperCommand + "0.3"));
    EXPECT_EQ(h.overlay.requests.size(), 2u);

    // The engine's echo of the first position must not pull the thumb back.
    h.log.clear();
    // An echo of the earlier 0.25 arrives after the thumb has moved to 0.3; the model keeps 0.3
    // and no overlay is added.
    h.report("/devices/0/outputs/4/CRMonitorLevelTapered/value", 0.25);
    EXPECT_TRUE(h.log.contains("it worked"));
    EXPECT_EQ(h.state().CRMonitorLevelTapered, 0.3f);
    EXPECT_EQ(h.overlay.requests.size(), 2u);

    // After release, reports apply again: 0.75 replaces the model's value.
    h.volume.sliderEditingChanged(false);
    h.report("/devices/0/outputs/4/CRMonitorLevelTapered/value", 0.75);
    EXPECT_EQ(h.state().CRMonitorLevelTapered, 0.75f);
}

// Moves beyond the track are clamped, 1.5 to 1.0 and -0.5 to 0.0, and a NaN move is dropped, so
// the model keeps the last clamped value, 0.0.
TEST(VolumeControl, SliderPositionsOutsideTheTrackAreKeptOnIt) {
    ActionsHarness h;
    h.discover();
    h.reportMonitor(0.5f, false);
    h.volume.sliderMoved(1.5f);
    h.volume.sliderMoved(-0.5f);
    h.volume.sliderMoved(std::nanf(""));
    EXPECT_THAT(h.takeCommands(), ElementsAre(taperCommand + "1.0", taperCommand + "0.0"));
    EXPECT_EQ(h.state().CRMonitorLevelTapered, 0.0f);
}

// With the level at 0.5, a tap at x/width 0.6 steps up one large increment to 0.537037. Taps at
// 0.5 and 0.1 step down to 0.46296296, so a tap exactly at 0.5 goes down. A zero or negative
// width, or a NaN x, does nothing and logs nothing.
TEST(VolumeControl, ATapMovesOneStepTowardTheTappedPoint) {
    struct Case {
        double x;
        double width;
        const char* line;  // nullptr: nothing happens
        const char* sent;
    };
    const Case cases[] = {
        {60.0, 100.0, "Tap Volume Up", "0.537037"},
        {50.0, 100.0, "Tap Volume Down", "0.46296296"},
        {10.0, 100.0, "Tap Volume Down", "0.46296296"},
        {99.0, 0.0, nullptr, nullptr},
        {5.0, -100.0, nullptr, nullptr},
        {std::nan(""), 100.0, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        ActionsHarness h;
        h.discover();
        h.reportMonitor(0.5f, false);
        h.log.clear();
        h.volume.sliderTapped(c.x, c.width);
        h.queue.drain();
        if (c.line) {
            EXPECT_EQ(nonEmptyLines(h.log).front(), c.line);
            EXPECT_THAT(h.takeCommands(), ElementsAre(taperCommand + c.sent));
        } else {
            EXPECT_THAT(h.log.lines(), IsEmpty());
            EXPECT_THAT(h.takeCommands(), IsEmpty());
        }
    }
}

// Edited presets go into the model and are saved under the device's hardware id written as text,
// "-77", with one save log line per edit. Values outside -96..0, and NaN, are refused with a log
// line naming the value kept. A new discovery of the same device restores the presets, and a
// toggle with no known level then sends the stored default.
TEST(VolumeControl, EditedPresetsAreKeptAndSavedForTheDevice) {
    ActionsHarness h;
    h.discover({.hardwareId = -77});
    EXPECT_TRUE(h.volume.editPreset(VolumeControl::Preset::defaultVolume, -12.5));
    EXPECT_TRUE(h.volume.editPreset(VolumeControl::Preset::secondaryVolume, -96.0));
    EXPECT_EQ(h.state().defaultVolume, -12.5);
    EXPECT_EQ(h.state().secondaryVolume, -96.0);
    const auto saved = h.settings.data("-77");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*decodeSavedUASettings(*saved), (SavedUASettings{-12.5, -96.0, false}));
    EXPECT_EQ(h.log.count("saved device successfully"), 2u);

    h.log.clear();
    EXPECT_FALSE(h.volume.editPreset(VolumeControl::Preset::defaultVolume, 3.0));
    EXPECT_FALSE(h.volume.editPreset(VolumeControl::Preset::secondaryVolume, std::nan("")));
    EXPECT_EQ(h.state().defaultVolume, -12.5);
    EXPECT_EQ(h.state().secondaryVolume, -96.0);
    EXPECT_THAT(h.log.lines(),
                ElementsAre("Default volume must lie between -96.0 and 0.0 dB; keeping -12.5",
                            "Secondary volume must lie between -96.0 and 0.0 dB; keeping -96.0"));

    // The next selection of the device brings them back.
    h.discover({.hardwareId = -77});
    EXPECT_EQ(h.state().defaultVolume, -12.5);
    h.volume.toggleMonitorLevel();
    EXPECT_THAT(h.takeCommands(), ElementsAre(levelCommand + "-12.5"));
}

}  // namespace
}  // namespace fadewell::test
