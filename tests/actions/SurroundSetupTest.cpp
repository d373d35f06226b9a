/*
 * Tests the surround switch from end to end. Turning it on shows a confirmation alert, sends only
 * the span count, and saves the device's settings. Once the engine reports that count back, the
 * model's presets are sent, followed by reads of the monitor output. The monitor level and mute
 * those reads return are then mirrored into a virtual-track send. Each test builds a fresh
 * ActionsHarness, so the device, alerts, log, settings and command list never carry over between
 * tests. The last tests cover HeadlessAlertPresenter, which answers alerts without a user.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "actions/ActionsHarness.h"
#include "app/HeadlessAlertPresenter.h"
#include "settings/SavedUASettings.h"

namespace fadewell::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Commands expected for "Apollo Twin X" once its span count is reported: presets on input 12 and
// cue output 1, a send on input 20, then two reads of output 4. Other tests drop the last two
// entries where the reads are not expected.
const std::vector<std::string> twinXSetUp = {
    "set /devices/0/inputs/12/Mute true",
    "set /devices/0/inputs/12/Stereo true",
    "set /devices/0/inputs/12/FaderLevel 0",
    "set /devices/0/inputs/12/Pan -1.0",
    "set /devices/0/inputs/12/Pan2 1.0",
    "set /devices/0/outputs/1/MixInSource/value cue",
    "set /devices/0/inputs/20/sends/3/Bypass/value 1",
    "set /devices/0/inputs/20/sends/3/GainTapered/value 0",
    "get /devices/0/outputs/4/CRMonitorLevel/value",
    "get /devices/0/outputs/4/Mute/value",
};

// The type doubles as the name. The default hardware id 1234 is the key that savedFor looks up, so
// saved settings land under "1234".
messages::DeviceFields deviceOfType(const std::string& type, long long hardwareId = 1234) {
    return {.name = type, .type = type, .hardwareId = hardwareId};
}

// Returns nullopt both when nothing is stored under `key` and when the stored data fails to
// decode. The tests therefore treat an undecodable entry the same as a missing one.
std::optional<SavedUASettings> savedFor(const ActionsHarness& h, const std::string& key) {
    const auto data = h.settings.data(key);
    if (!data) {
        return std::nullopt;
    }
    auto decoded = decodeSavedUASettings(*data);
    return decoded ? std::optional(*decoded) : std::nullopt;
}

// Switches surround on and answers the confirmation with `button`.
void switchOn(ActionsHarness& h, const std::string& button) {
    // The answer is set before the switch changes so it is ready when the alert appears. Draining
    // the queue then runs whatever work the switch change posted.
    h.alerts.answer(button);
    h.surround.surroundSwitchChanged(true);
    h.queue.drain();
}

TEST(SurroundSetup, ApolloTwinXConfirmedSetsSpansThenPresetsThenMirrors) {
    ActionsHarness h;
    h.discover(deviceOfType("Apollo Twin X"));
    switchOn(h, "OK");

    ASSERT_EQ(h.alerts.shown().size(), 1u);
    const Alert& alert = h.alerts.shown()[0];
    EXPECT_EQ(alert.messageText, "Enabling Surround");
    EXPECT_THAT(alert.buttons, ElementsAre("OK", "Cancel"));
    EXPECT_EQ(alert.informativeText,
              "This process will change the following settings on your UA Console, All of which "
              "are 100% reversible through the Console app.\n\n- Set number of virtual tracks to "
              "2.\n- Set virtual tracks to stereo pairs.\n- Set virutal tracks stereo panning.\n- "
              "Set virtual tracks volume to 0.\n- Mute the virtual tracks output to the main "
              "outs.\n- Adjust cue settings.\n\nUse your vitual channels instead of the physical "
              "line outs for surround.");
    EXPECT_TRUE(h.state().surroundSupport);
    // Only the span count goes out at first; the presets wait for the engine to confirm it.
    EXPECT_THAT(h.takeCommands(), ElementsAre("set /devices/0/MaxSpans/value 2"));
    // The third field records that surround is on; the saved entry exists from the moment the user
    // confirms.
    EXPECT_EQ(savedFor(h, "1234"), (SavedUASettings{-20.0, -37.0, true}));
    EXPECT_TRUE(h.log.contains("Clicked ok"));
    EXPECT_TRUE(h.log.contains("sending this surround Max Spans Setup: 2"));

    // Reporting the span count back is what releases the presets and the two reads of output 4.
    h.report("/devices/0/MaxSpans/value", "2");
    EXPECT_THAT(h.takeCommands(), ElementsAreArray(twinXSetUp));
    EXPECT_TRUE(h.log.contains("continuing to set up surround"));
    EXPECT_TRUE(h.log.contains("Was able to get the output before finishing surround setup"));

    // The level read back (-12.0) becomes input 12's send 3 gain, and the mute read back becomes
    // that send's bypass.
    h.report("/devices/0/outputs/4/CRMonitorLevel/value", -12.0);
    h.report("/devices/0/outputs/4/Mute/value", true);
    EXPECT_THAT(h.takeCommands(),
                ElementsAre("set /devices/0/inputs/12/sends/3/Gain/value -12.0",
                            "set /devices/0/inputs/12/sends/3/Bypass/value true"));
}

TEST(SurroundSetup, EachModelGetsItsOwnPresets) {
    struct Case {
        const char* type;
        const char* spans;
        // Each case's list is completed by the two reads that every model ends with.
        std::vector<std::string> setUp;  // after the span count is answered, before the gets
    };
    const Case cases[] = {
        {"Apollo Twin",
         "2",
         {"set /devices/0/inputs/12/Mute true", "set /devices/0/inputs/12/Stereo true",
          "set /devices/0/inputs/12/FaderLevel 0", "set /devices/0/inputs/12/Pan -1.0",
          "set /devices/0/inputs/12/Pan2 1.0", "set /devices/0/outputs/1/MixInSource/value cue"}},
        {"Apollo Twin MkII", "2", {twinXSetUp.begin(), twinXSetUp.end() - 2}},
        {"Apollo x4",
         "4",
         {"set /devices/0/inputs/14/Mute true", "set /devices/0/inputs/14/Stereo true",
          "set /devices/0/inputs/14/FaderLevel 0", "set /devices/0/inputs/14/Pan -1.0",
          "set /devices/0/inputs/14/Pan2 1.0", "set /devices/0/outputs/14/MixInSource/value cue",
          "set /devices/0/outputs/14/OutputDestination/value Line 1-2",
          "set /devices/0/inputs/22/sends/2/Bypass/value 1",
          "set /devices/0/inputs/22/sends/2/GainTapered/value 0",
          "set /devices/0/inputs/16/Mute true", "set /devices/0/inputs/16/Stereo true",
          "set /devices/0/inputs/16/FaderLevel 0", "set /devices/0/inputs/16/Pan -1.0",
          "set /devices/0/inputs/16/Pan2 1.0", "set /devices/0/outputs/15/MixInSource/value cue",
          "set /devices/0/outputs/15/OutputDestination/value Line 3-4",
          "set /devices/0/inputs/22/sends/3/Bypass/value 1",
          "set /devices/0/inputs/22/sends/3/GainTapered/value 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ActionsHarness h;
        h.discover(deviceOfType(c.type));
        switchOn(h, "OK");
        EXPECT_THAT(h.takeCommands(),
                    ElementsAre(std::string("set /devices/0/MaxSpans/value ") + c.spans));
        h.report("/devices/0/MaxSpans/value", c.spans);
        // Copied so the appended reads do not change the shared case table.
        auto expected = c.setUp;
        expected.push_back("get /devices/0/outputs/4/CRMonitorLevel/value");
        expected.push_back("get /devices/0/outputs/4/Mute/value");
        EXPECT_THAT(h.takeCommands(), ElementsAreArray(expected));
    }
}

TEST(SurroundSetup, AlternateMonitorsRefuseSurround) {
    ActionsHarness h;
    h.discover(deviceOfType("Apollo Twin X"));
    // Preferences enable alternate monitor 1, so the only alert offered has just "Cancel".
    h.writePreferences(preferenceXml("true", "0"));
    h.alerts.answer("Cancel");
    h.surround.surroundSwitchChanged(true);
    h.queue.drain();
    ASSERT_EQ(h.alerts.shown().size(), 1u);
    EXPECT_EQ(h.alerts.shown()[0].messageText, "Alt Monitors Found");
    EXPECT_EQ(h.alerts.shown()[0].informativeText,
              "Please change Alt Count to 0 in your UA Console to enable surround.");
    EXPECT_THAT(h.alerts.shown()[0].buttons, ElementsAre("Cancel"));
    EXPECT_FALSE(h.state().surroundSupport);
    // The model snapshot is checked as well as the state, so surround must stay off in both
    // places.
    EXPECT_FALSE(h.model.snapshot()->surroundSupport);
    EXPECT_THAT(h.takeCommands(), IsEmpty());
    EXPECT_FALSE(savedFor(h, "1234").has_value());
}

TEST(SurroundSetup, CancelLeavesSurroundOffAndSendsAndSavesNothing) {
    ActionsHarness h;
    h.discover(deviceOfType("Apollo Twin X"));
    switchOn(h, "Cancel");
    EXPECT_TRUE(h.log.contains("Cancel Button Clicked"));
    EXPECT_FALSE(h.state().surroundSupport);
    EXPECT_THAT(h.takeCommands(), IsEmpty());
    EXPECT_FALSE(savedFor(h, "1234").has_value());

    // With surround off, the engine's reports are not mirrored.
    h.report("/devices/0/outputs/4/CRMonitorLevel/value", -12.0);
    h.report("/devices/0/outputs/4/Mute/value", true);
    // Even a span-count report sends no presets, because the confirmation was refused.
    h.report("/devices/0/MaxSpans/value", "2");
    EXPECT_THAT(h.takeCommands(), IsEmpty());
}

TEST(SurroundSetup, SwitchingOffStopsTheMirrorsAndIsSaved) {
    ActionsHarness h;
    h.discover(deviceOfType("Apollo Twin X"));
    switchOn(h, "OK");
    // Clearing here leaves only the commands caused by switching off.
    h.engine.clear();
    h.surround.surroundSwitchChanged(false);
    EXPECT_FALSE(h.model.snapshot()->surroundSupport);
    // Switching off rewrites the saved entry with the surround flag false and the other values
    // unchanged.
    EXPECT_EQ(savedFor(h, "1234"), (SavedUASettings{-20.0, -37.0, false}));
    h.report("/devices/0/outputs/4/CRMonitorLevel/value", -12.0);
    EXPECT_THAT(h.takeCommands(), IsEmpty());
}

TEST(SurroundSetup, SelectingADeviceSavedWithSurroundRepeatsTheSetUp) {
    ActionsHarness h;
    // Saved with surround on before any device exists, so selecting the device repeats the set-up
    // without asking.
    h.settings.set("1234", *encodeData(SavedUASettings{-20.0, -37.0, true}));
    h.deliver(messages::value("/TalkbackMaster/value", 0));
    h.deliver(messages::children("/devices", 1));
    h.deliver(messages::device(0, deviceOfType("Apollo Twin X")));
    EXPECT_TRUE(h.model.snapshot()->surroundSupport);
    h.engine.clear();
    // The span count is sent only after monitor output 4 arrives, as the last command of that
    // delivery.
    h.deliver(messages::output(0, 4, "Monitor"));
    const auto commands = h.takeCommands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), "set /devices/0/MaxSpans/value 2");
    h.report("/devices/0/MaxSpans/value", "2");
    EXPECT_THAT(h.takeCommands(), ElementsAreArray(twinXSetUp));
    // A repeat from saved settings asks the user nothing.
    EXPECT_TRUE(h.alerts.shown().empty());
}

TEST(SurroundSetup, WithoutTheMonitorOutputThePresetsAreAppliedButNothingIsAsked) {
    ActionsHarness h;
    h.settings.set("1234", *encodeData(SavedUASettings{-20.0, -37.0, true}));
    h.deliver(messages::value("/TalkbackMaster/value", 0));
    h.deliver(messages::children("/devices", 1));
    h.deliver(messages::device(0, deviceOfType("Apollo Twin X")));
    h.engine.clear();
    h.report("/devices/0/MaxSpans/value", "2");
    // Without output 4 in the model, the two reads are left out and the log records that.
    EXPECT_THAT(h.takeCommands(), ElementsAreArray(twinXSetUp.begin(), twinXSetUp.end() - 2));
    EXPECT_TRUE(h.log.contains("Wasn't able to get the output before finishing surround setup"));
}

TEST(SurroundSetup, AModelWithoutSpanCountConfirmsButSendsNothing) {
    ActionsHarness h;
    h.discover(deviceOfType("Apollo x8"));
    switchOn(h, "OK");
    ASSERT_EQ(h.alerts.shown().size(), 1u);
    // The model has no span count, so the alert's count line is left empty and no span command is
    // sent.
    EXPECT_NE(h.alerts.shown()[0].informativeText.find("virtual tracks to .\n"), std::string::npos);
    EXPECT_TRUE(h.state().surroundSupport);
    EXPECT_THAT(h.takeCommands(), IsEmpty());
    // The mirrors run over a device without presets: nothing.
    h.report("/devices/0/outputs/4/CRMonitorLevel/value", -12.0);
    // Mirroring finds no presets for this model and sends nothing.
    EXPECT_THAT(h.takeCommands(), IsEmpty());
}

TEST(SurroundSetup, SwitchingOnWithoutADeviceChecksAltMonitorsButAsksNothing) {
    ActionsHarness h;
    // With no device, surround turns on without any alert.
    h.surround.surroundSwitchChanged(true);
    h.queue.drain();
    EXPECT_TRUE(h.alerts.shown().empty());
    EXPECT_TRUE(h.state().surroundSupport);
    EXPECT_THAT(h.takeCommands(), IsEmpty());

    h.writePreferences(preferenceXml("0", "1"));
    h.alerts.answer("Cancel");
    // Not drained, yet the alert already appears, so the alternate-monitor check runs inside
    // surroundSwitchChanged itself.
    h.surround.surroundSwitchChanged(true);
    EXPECT_EQ(h.alerts.shownTitles(), std::vector<std::string>{"Alt Monitors Found"});
    EXPECT_FALSE(h.state().surroundSupport);
}

TEST(SurroundSetup, HeadlessAlertsCancelUnlessAssumeYes) {
    for (const bool assumeYes : {false, true}) {
        SCOPED_TRACE(assumeYes);
        ActionsHarness h;
        HeadlessAlertPresenter headless(h.log.log(), assumeYes);
        // A separate SurroundSetup built from the harness's parts but with the headless presenter;
        // the harness's own surround is not used here.
        SurroundSetup surround(h.model, h.engine, h.queue, headless, h.switches, h.log.log());
        h.discover(deviceOfType("Apollo Twin X"));
        surround.surroundSwitchChanged(true);
        h.queue.drain();
        EXPECT_EQ(h.state().surroundSupport, assumeYes);
        EXPECT_TRUE(h.log.contains("Alert (warning): Enabling Surround"));
        if (assumeYes) {
            EXPECT_THAT(h.takeCommands(), ElementsAre("set /devices/0/MaxSpans/value 2"));
        } else {
            EXPECT_THAT(h.takeCommands(), IsEmpty());
        }
    }
}

TEST(HeadlessAlertPresenter, LogsTheWholeAlertOneLineEachAndSaysWhatItChose) {
    struct Case {
        bool assumeYes;
        std::size_t chosen;
        const char* answered;
    };
    // In this alert, index 2 is "Cancel", chosen by default, and index 0 is "Move", chosen with
    // assume-yes.
    const Case cases[] = {
        {false, 2, "Alert answered \"Cancel\" (headless default)"},
        {true, 0, "Alert answered \"Move\" (--assume-yes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assumeYes);
        CapturingLog log;
        HeadlessAlertPresenter presenter(log.log(), c.assumeYes);
        Alert alert{"Move plug-ins?",
                    "First line.\n\nThird line.",
                    {"Move", "Skip", "Cancel"},
                    Alert::Style::critical};
        EXPECT_EQ(presenter.present(alert), c.chosen);
        // The informative text is split on newlines, so the blank middle line is logged as an
        // empty "Alert text: " entry.
        EXPECT_THAT(log.lines(),
                    ElementsAre("Alert (critical): Move plug-ins?", "Alert text: First line.",
                                "Alert text: ", "Alert text: Third line.",
                                "Alert buttons: \"Move\", \"Skip\", \"Cancel\"", c.answered));
    }
}

}  // namespace
}  // namespace fadewell::test
