/*
 * End-to-end tests that drive a running Fadewell against a simulated Apollo Twin X through the
 * popover's controls: slider, presets, recall, mute button, the volume toggle and surround set-up.
 * Most steps go through framesOf, which is expected to return the command's engine frames followed
 * by markerFrame, so a bare markerFrame means nothing was sent. After a command the tests wait
 * with statusWhen until the engine's answer shows in the status, because later commands such as
 * toggles read that state. Two tests restart Fadewell against the same simulator to show that
 * presets and surround support are saved per device.
 */
#include "app/EndToEndEnvironment.h"

namespace fadewell::test {
namespace {

using Status = nlohmann::json;
using Frames = std::vector<std::string>;

// Path prefix of output 4, the Twin X's monitor output in these tests; every expected monitor
// frame is built on it.
const std::string setMonitor = "set /devices/0/outputs/4/";

class PopoverControlsEndToEnd : public EndToEndTest {};

// One run covers all the popover controls in order, because recall and toggle depend on the
// presets stored just before them.
TEST_F(PopoverControlsEndToEnd, SliderPresetsRecallAndMuteButtonSendTheirCommands) {
    SimulatorProcess sim("apollo-twin-x");
    auto fadewell = startFadewell(sim, std::nullopt);
    // Sending before a device is selected would prove nothing, so the test stops here and prints
    // Fadewell's output.
    ASSERT_TRUE(statusWhenReady()["selectedDevice"].is_object()) << fadewell->output();

    // The slider position goes out unchanged as the tapered level (0.5 in, 0.5 sent), with no
    // conversion to dB.
    EXPECT_EQ(framesOf(sim, {"slider", "0.5"}),
              (Frames{setMonitor + "CRMonitorLevelTapered/value 0.5", markerFrame}));
    auto status =
        statusWhen([](const Status& s) { return s["values"]["CRMonitorLevelTapered"] == 0.5; });
    EXPECT_EQ(status["values"]["CRMonitorLevelTapered"], 0.5);

    // The preset fields keep their levels and send nothing.
    EXPECT_EQ(framesOf(sim, {"preset", "default", "-12"}), Frames{markerFrame});
    // Storing a preset only writes the setting, so only the marker arrives.
    EXPECT_EQ(framesOf(sim, {"preset", "secondary", "-40"}), Frames{markerFrame});
    status = statusWhen([](const Status& s) {
        return s["presets"]["defaultVolume"] == -12.0 && s["presets"]["secondaryVolume"] == -40.0;
    });
    EXPECT_EQ(status["presets"]["defaultVolume"], -12.0);
    EXPECT_EQ(status["presets"]["secondaryVolume"], -40.0);
    // The stored preset reads back with one decimal: -12 becomes "-12.0".
    EXPECT_EQ(ctl({"preset", "default"}).output, "-12.0\n");

    // Recall sends the stored dB value as the untapered CRMonitorLevel, not as a slider position.
    EXPECT_EQ(framesOf(sim, {"recall", "default"}),
              (Frames{setMonitor + "CRMonitorLevel/value/ -12.0", markerFrame}));
    EXPECT_EQ(framesOf(sim, {"recall", "secondary"}),
              (Frames{setMonitor + "CRMonitorLevel/value/ -40.0", markerFrame}));
    // The level must read -40 before the restart, since the restarted instance is expected to see
    // it.
    statusWhen([](const Status& s) { return s["values"]["CRMonitorLevel"] == -40.0; });

    // The button reads the current mute state: unmuted, so it sends true; pressed again below, it
    // sends false.
    EXPECT_EQ(framesOf(sim, {"mute-button"}),
              (Frames{setMonitor + "Mute/value/ true", markerFrame}));
    status = statusWhen([](const Status& s) { return s["icon"] == "muted"; });
    EXPECT_EQ(status["values"]["deviceMute"], true);
    EXPECT_EQ(status["icon"], "muted");
    EXPECT_EQ(framesOf(sim, {"mute-button"}),
              (Frames{setMonitor + "Mute/value/ false", markerFrame}));

    // The presets are the device's: a restarted Fadewell finds them again, and they are the
    // levels the volume toggle moves between.
    ASSERT_EQ(fadewell->terminate(), 0) << fadewell->output();
    fadewell = startFadewell(sim, std::nullopt);
    // The level comes from the simulator, which kept its state, while the presets come from
    // Fadewell's saved device record.
    status = statusWhen([](const Status& s) {
        return s["selectedDevice"].is_object() && s["values"]["CRMonitorLevel"] == -40.0 &&
               s["presets"]["defaultVolume"] == -12.0;
    });
    EXPECT_EQ(status["presets"]["defaultVolume"], -12.0) << fadewell->output();
    EXPECT_EQ(status["presets"]["secondaryVolume"], -40.0);
    // At -40, the secondary level, the toggle moves to default (-12); after that is mirrored it
    // moves back to -40.
    EXPECT_EQ(framesOf(sim, {"toggle", "volume"}),
              (Frames{setMonitor + "CRMonitorLevel/value/ -12.0", markerFrame}));
    statusWhen([](const Status& s) { return s["values"]["CRMonitorLevel"] == -12.0; });
    EXPECT_EQ(framesOf(sim, {"toggle", "volume"}),
              (Frames{setMonitor + "CRMonitorLevel/value/ -40.0", markerFrame}));
    EXPECT_EQ(fadewell->terminate(), 0) << fadewell->output();
}

// Without --assume-yes the surround warning is cancelled, so nothing is sent and surround support
// stays off.
TEST_F(PopoverControlsEndToEnd, SurroundWithoutConfirmationSendsNothing) {
    SimulatorProcess sim("apollo-twin-x");
    auto fadewell = startFadewell(sim, std::nullopt);
    ASSERT_TRUE(statusWhenReady()["selectedDevice"].is_object()) << fadewell->output();

    EXPECT_EQ(framesOf(sim, {"surround", "on"}), Frames{markerFrame});
    EXPECT_TRUE(fadewell->waitForOutput("Alert (warning): Enabling Surround"));
    EXPECT_TRUE(fadewell->waitForOutput("Cancel Button Clicked")) << fadewell->output();
    // Fadewell still answers after the cancelled alert.
    EXPECT_EQ(ctl({"status"}).exitCode, 0);
    EXPECT_EQ(statusWhenReady()["presets"]["surroundSupport"], false);
    EXPECT_EQ(fadewell->terminate(), 0) << fadewell->output();
}

// What confirming the set-up sends on an Apollo Twin X whose monitor output is 4: the span count,
// then (after the engine reports it) the preset on virtual input 12 with cue output 1 and the
// talkback input 20, the level and mute refresh, and the mirrors of their answers.
const Frames twinXSurround = {
    "set /devices/0/MaxSpans/value 2",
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
    "set /devices/0/inputs/12/sends/3/Gain/value -20.0",
    "set /devices/0/inputs/12/sends/3/Bypass/value false",
};

TEST_F(PopoverControlsEndToEnd, ConfirmedSurroundSetsUpThePresetsAndIsSaved) {
    SimulatorProcess sim("apollo-twin-x");
    auto fadewell = startFadewell(sim, std::nullopt, {"--assume-yes"});
    ASSERT_TRUE(statusWhenReady()["selectedDevice"].is_object()) << fadewell->output();

    // Alternate monitors in use: refused before anything is asked.
    writeEnginePreferences(true, false);
    // Refused at once: only the marker, and the setting stays off.
    EXPECT_EQ(framesOf(sim, {"surround", "on"}), Frames{markerFrame});
    EXPECT_TRUE(fadewell->waitForOutput("Alt Monitors Found")) << fadewell->output();
    EXPECT_EQ(statusWhenReady()["presets"]["surroundSupport"], false);

    // With the preference file gone the check passes, and clearing frames lets the set-up be
    // compared exactly.
    removeEnginePreferences();
    sim.clearFrames();
    // The set-up continues after the engine reports, so the test waits for all 13 expected frames
    // rather than for a marker.
    ASSERT_EQ(ctl({"surround", "on"}).exitCode, 0);
    EXPECT_TRUE(sim.waitForFrames(twinXSurround.size(), 10s)) << fadewell->output();
    EXPECT_EQ(sim.frames(), twinXSurround);
    EXPECT_TRUE(fadewell->waitForOutput("sending this surround Max Spans Setup: 2"));
    EXPECT_TRUE(statusWhen([](const Status& s) {
        return s["presets"]["surroundSupport"] == true;
    })["presets"]["surroundSupport"]);

    // From now on the level follows into the virtual channels' sends when the engine reports it.
    sim.clearFrames();
    // Sent through ctl rather than framesOf, so no marker is expected, and the mirrored send gain
    // follows the monitor level.
    ASSERT_EQ(ctl({"set", "volume", "to", "-30"}).exitCode, 0);
    EXPECT_TRUE(sim.waitForFrame("set /devices/0/inputs/12/sends/3/Gain/value -30.0"));
    EXPECT_EQ(sim.frames(), (Frames{setMonitor + "CRMonitorLevel/value/ -30.0",
                                    "set /devices/0/inputs/12/sends/3/Gain/value -30.0"}));

    // Saved with the device: selecting it again repeats the set-up.
    ASSERT_EQ(fadewell->terminate(), 0) << fadewell->output();
    // Frames are cleared before the restart so the waits below see only the new instance's set-up.
    sim.clearFrames();
    fadewell = startFadewell(sim, std::nullopt);
    EXPECT_TRUE(sim.waitForFrame("set /devices/0/MaxSpans/value 2", 15s)) << fadewell->output();
    EXPECT_TRUE(sim.waitForFrame("set /devices/0/inputs/12/Pan2 1.0"));
    // The set-up ends with the mute refresh and its mirror.
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto frames = sim.frames();
            // The order matters: the mirrored Bypass false must come after the mute refresh. If
            // the refresh is missing, the search starts at end and fails.
            const auto refresh =
                std::find(frames.begin(), frames.end(), "get /devices/0/outputs/4/Mute/value");
            return std::find(refresh, frames.end(),
                             "set /devices/0/inputs/12/sends/3/Bypass/value false") != frames.end();
        },
        10s))
        << fadewell->output();

    // Switched off: saved, and the mirrors stop.
    EXPECT_EQ(framesOf(sim, {"surround", "off"}), Frames{markerFrame});
    statusWhen([](const Status& s) { return s["presets"]["surroundSupport"] == false; });
    // With surround off, -31 reaches only the monitor level and no send gain follows.
    EXPECT_EQ(framesOf(sim, {"set", "volume", "to", "-31"}),
              (Frames{setMonitor + "CRMonitorLevel/value/ -31.0", markerFrame}));
    EXPECT_EQ(fadewell->terminate(), 0) << fadewell->output();
}

}  // namespace
}  // namespace fadewell::test
