/*
 * Tests how MessageDispatcher routes engine messages by path, fed through ModelHarness. Collection
 * answers become one get per child, value paths update model state, paths no branch accepts only
 * log which switch rejected them, and text that fails to parse is logged and skipped. Some tests
 * call handleMessage directly and read h.queue to tell what is posted to the main thread from what
 * happens at once. Overlay requests and appIcon events record the visible effects of monitor level
 * and mute.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/ModelHarness.h"

namespace fadewell::test {
namespace {

using messages::value;
using ::testing::ElementsAre;

// A count of three yields gets for positions 0, 1 and 2, and numberOfDevices is set to the count.
TEST(Dispatcher, DeviceListAsksForEachPositionWhateverTheKeys) {
    ModelHarness h;
    h.deliver(messages::value("/TalkbackMaster/value", 0));
    h.takeCommands();
    h.deliver(messages::children("/devices", 3));
    EXPECT_THAT(h.takeCommands(),
                ElementsAre("get /devices/0", "get /devices/1", "get /devices/2"));
    EXPECT_EQ(h.model.state().numberOfDevices, 3);
    const auto lines = h.log.lines();
    for (const char* asked :
         {"Asking for specific device number 0:", "Asking for specific device number 2:"}) {
        const auto at = std::find(lines.begin(), lines.end(), asked);
        ASSERT_NE(at, lines.end()) << asked;
        // Each "Asking" line must come right after a blank log line.
        EXPECT_EQ(*(at - 1), "");
    }
}

// No refresh is needed: a children answer for any path asks for each child by appending its index
// to the path as received.
TEST(Dispatcher, CollectionListAsksForEachChildWithThePathAsReceived) {
    ModelHarness h;
    h.deliver(messages::children("/devices/0/outputs", 2));
    EXPECT_THAT(h.takeCommands(),
                ElementsAre("get /devices/0/outputs/0", "get /devices/0/outputs/1"));
    EXPECT_TRUE(h.log.contains("Asking for outputs number 0:"));
    EXPECT_TRUE(h.log.contains("Asking for outputs number 1:"));
    EXPECT_TRUE(h.log.contains("2"));
}

// Each path is split on "/" and matched component by component. The logged index is the zero-based
// component that matched nothing; for example, /devices/0/foo/1 fails at jsonPath[2], "foo". Paths
// of 5 or 7 components fail on their count alone.
TEST(Dispatcher, UnroutablePathsLogTheirDefaultBranchAndChangeNothing) {
    struct Case {
        const char* path;
        const char* line;
    };
    const Case cases[] = {
        {"/Unknown", "Got to the default value in a switch for jsonPath[0]"},
        {"/Unknown/value", "Got to the default value in a switch for jsonPath[0]"},
        {"/devices/0/foo/1", "Got to the default value in a switch for jsonPath[2]"},
        {"/a/b/c/d/e", "Got to the default value in a switch for jsonPath.count: 5"},
        {"/a/b/c/d/e/f/g", "Got to the default value in a switch for jsonPath.count: 7"},
        {"/devices/0/outputs/4/Foo/value", "Got to the default value in a switch for jsonPath[4]"},
        {"/devices/0/inputs/3/IOType/gain", "Got to the default value in a switch for jsonPath[5]"},
        {"/devices/0/outputs/3/MixInSource/values",
         "Got to the default value in a switch for jsonPath[5]"},
        {"/devices/0/foo/4/Mute/value", "Got to the default value in a switch for jsonPath[2]"},
        {"/devices/0/inputs/1/preamps/0/47V/value",
         "Got to the default value in a switch for jsonPath[6]"},
        {"/devices/0/inputs/1/preamps/0/48V/other",
         "Got to the default value in a switch for jsonPath[7]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ModelHarness h;
        h.discover();
        h.takeCommands();
        // Saved so the device can be compared afterwards, showing the message changed nothing.
        const auto before = h.model.state().uaDevice;
        h.deliver(value(c.path, true));
        EXPECT_TRUE(h.log.contains(c.line));
        EXPECT_TRUE(h.takeCommands().empty());
        EXPECT_EQ(h.model.state().uaDevice, before);
    }
}

// Each of the three bad inputs logs a blank line and a path-parse error, hence six lines. The
// object with no path fails the same way as non-JSON.
TEST(Dispatcher, UndecodableMessagesAreLoggedAndTheNextOneIsHandled) {
    ModelHarness h;
    h.log.clear();
    h.deliver("not json at all");
    h.deliver("");
    h.deliver(R"({"data": true})");
    EXPECT_EQ(h.log.lines().size(), 6u);
    for (const auto& line : h.log.lines()) {
        if (!line.empty()) {
            EXPECT_TRUE(line.starts_with("Parse error during Path Parse: ")) << line;
            EXPECT_TRUE(line.ends_with(".")) << line;
        }
    }

    h.log.clear();
    h.deliver(R"({"path": "/TalkbackOn/value", "data": 1})");
    const auto lines = h.log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[1].starts_with("Parse error: ")) << lines[1];
    EXPECT_NE(lines[2].find("/TalkbackOn/value"), std::string::npos) << lines[2];
    EXPECT_FALSE(h.model.state().talkbackOn.has_value());

    // The next well-formed message is still handled.
    h.deliver(R"({"path": "/TalkbackOn/value", "data": true})");
    EXPECT_EQ(h.model.state().talkbackOn, true);
}

// Values for monitor output 4 set the top-level live values, with mute and mono landing in
// deviceMute and deviceMono. Aux 1's mute is set by index, leaving aux 0 unset.
TEST(Dispatcher, LiveValuesReachTheModel) {
    ModelHarness h;
    h.discover();
    h.deliver(value("/devices/0/outputs/4/CRMonitorLevel/value", -20.5));
    h.deliver(value("/devices/0/outputs/4/CRMonitorLevelTapered/value", 0.5));
    h.deliver(value("/devices/0/outputs/4/MixToMono/value", true));
    h.deliver(value("/devices/0/outputs/4/Mute/value", true));
    h.deliver(value("/devices/0/AltMonSelection/value", 2));
    h.deliver(value("/devices/0/auxs/1/Mute/value", true));
    h.deliver(value("/Version", {{"type", "string"}, {"value", "10.2.1"}}));
    const auto& s = h.model.state();
    EXPECT_EQ(s.CRMonitorLevel, -20.5);
    EXPECT_EQ(s.CRMonitorLevelTapered, 0.5f);
    EXPECT_EQ(s.deviceMono, true);
    EXPECT_EQ(s.deviceMute, true);
    EXPECT_EQ(s.uaDevice->altMonSelection->value, 2);
    EXPECT_EQ(s.uaDevice->auxs[1].Mute, true);
    EXPECT_FALSE(s.uaDevice->auxs[0].Mute.has_value());
    EXPECT_EQ(s.uaVersion, "10.2.1");
}

// Without a selected device these values are dropped and no device is created. The aux mute is
// still logged first.
TEST(Dispatcher, ValuesNeedingADeviceAreDroppedWithoutOne) {
    ModelHarness h;
    h.deliver(value("/devices/0/AltMonSelection/value", 2));
    h.deliver(value("/devices/0/auxs/0/Mute/value", true));
    h.deliver(value("/devices/0/inputs/1/Mute/value", true));
    h.deliver(value("/devices/0/inputs/1/IOType/value", "Line"));
    EXPECT_FALSE(h.model.state().uaDevice.has_value());
    EXPECT_TRUE(h.log.contains("Got an aux mute JSON:"));
}

// The overlay needs a known mute before it can show anything. After that, a change of tapered
// level draws it, and the same value again does not.
TEST(Dispatcher, TaperedLevelShowsTheOverlayOnlyWhenItChanges) {
    ModelHarness h;
    h.settings.set(settings_keys::onScreenVolumeDisplay.name, true);
    h.discover();
    // The first level arrives before any mute value: nothing can be shown yet.
    h.deliver(value("/devices/0/outputs/4/CRMonitorLevelTapered/value", 0.25));
    EXPECT_TRUE(h.overlay.requests.empty());
    h.deliver(value("/devices/0/outputs/4/Mute/value", false));
    h.overlay.requests.clear();

    h.deliver(value("/devices/0/outputs/4/CRMonitorLevelTapered/value", 0.5));
    ASSERT_EQ(h.overlay.requests.size(), 1u);
    // Worked: 0.5 of 100 segments gives 50 filled.
    EXPECT_EQ(h.overlay.requests[0].filledSegments, 50u);
    EXPECT_EQ(h.overlay.requests[0].totalSegments, 100u);

    h.deliver(value("/devices/0/outputs/4/CRMonitorLevelTapered/value", 0.5));
    EXPECT_EQ(h.overlay.requests.size(), 1u);
}

TEST(Dispatcher, TaperedLevelIsDroppedWhileTheSliderIsHeld) {
    ModelHarness h;
    h.discover();
    h.deliver(value("/devices/0/outputs/4/CRMonitorLevelTapered/value", 0.25));
    h.model.setHoldingVolumeSlider(true);
    h.deliver(value("/devices/0/outputs/4/CRMonitorLevelTapered/value", 0.75));
    EXPECT_TRUE(h.log.contains("it worked"));
    EXPECT_EQ(h.model.state().CRMonitorLevelTapered, 0.25f);
}

// A mute value equal to the known one draws no overlay but still emits an icon event. A real
// change draws the muted image with no filled segments.
TEST(Dispatcher, EqualMuteShowsNothingButStillSetsTheIcon) {
    ModelHarness h;
    h.settings.set(settings_keys::onScreenVolumeDisplay.name, true);
    std::vector<FadewellState> icons;
    h.model.addObserver([&](const ModelEvent& e) {
        if (e.kind == ModelEvent::Kind::appIcon) {
            icons.push_back(e.icon);
        }
    });
    h.discover();
    h.deliver(value("/devices/0/outputs/4/CRMonitorLevelTapered/value", 0.5));
    icons.clear();
    // Discovery starts with the mute known to be off.
    h.deliver(value("/devices/0/outputs/4/Mute/value", false));
    EXPECT_TRUE(h.overlay.requests.empty());
    h.deliver(value("/devices/0/outputs/4/Mute/value", true));
    ASSERT_EQ(h.overlay.requests.size(), 1u);
    EXPECT_EQ(h.overlay.requests[0].image, OverlayRequest::mutedSpeakerImage);
    EXPECT_EQ(h.overlay.requests[0].filledSegments, 0u);
    EXPECT_THAT(icons, ElementsAre(FadewellState::enabled, FadewellState::muted));
}

// Mute reports find the input by InputPath, so 40 reaches the entry at index 2. Type and phantom
// reports use the number as an index.
TEST(Dispatcher, InputMuteFindsTheInputByNumberAndPropertiesByPosition) {
    ModelHarness h;
    h.discover();
    h.deliver(messages::input(0, 0, "Mic"));
    h.deliver(messages::input(0, 1, "Line"));
    h.deliver(messages::input(0, 40, "Virtual"));
    ASSERT_EQ(h.model.state().uaDevice->inputs.size(), 3u);

    h.deliver(value("/devices/0/inputs/40/Mute/value", true));
    EXPECT_EQ(h.model.state().uaDevice->inputs[2].Mute, true);

    // Type and phantom reports use the number as a position in the list.
    h.deliver(value("/devices/0/inputs/40/IOType/enabled", false));
    h.deliver(value("/devices/0/inputs/1/IOType/value", "Mic"));
    h.deliver(value("/devices/0/inputs/0/preamps/0/48V/value", true));
    h.deliver(value("/devices/0/inputs/0/preamps/0/48V/enabled", true));
    const auto& inputs = h.model.state().uaDevice->inputs;
    EXPECT_EQ(inputs[2].IOTypeEnabled, true);
    EXPECT_EQ(inputs[1].IOTypeValue, "Mic");
    EXPECT_EQ(inputs[0].phantomValue, true);
    EXPECT_EQ(inputs[0].phantomEnabled, true);
}

// Outputs are kept as cues even when a number repeats. A MixInSource for 6 updates both entries
// with that number, while cue 7 keeps "mix".
TEST(Dispatcher, CueSourceUpdatesEveryCueWithThatNumber) {
    ModelHarness h;
    h.discover();
    h.deliver(messages::output(0, 6, "Cue"));
    h.deliver(messages::output(0, 6, "Cue"));
    h.deliver(messages::output(0, 7, "Cue"));
    h.deliver(value("/devices/0/outputs/6/MixInSource/value", "cue"));
    const auto& cues = h.model.state().uaDevice->cues;
    ASSERT_EQ(cues.size(), 3u);
    EXPECT_EQ(cues[0].MixInSourceValue, "cue");
    EXPECT_EQ(cues[1].MixInSourceValue, "cue");
    EXPECT_EQ(cues[2].MixInSourceValue, "mix");
}

// The settings saved under "77" turn surround on or off. While it is on, the monitor level and
// mute are copied to sends on inputs 14 and 16.
TEST(Dispatcher, SurroundSendsMirrorLevelAndMuteOnlyWhileSurroundIsOn) {
    for (const bool surround : {true, false}) {
        SCOPED_TRACE(surround);
        ModelHarness h;
        const std::string saved = nlohmann::json{
            {"defaultVolume", -20.0},
            {"secondaryVolume", -37.0},
            {"surroundSupport",
             surround}}.dump();
        h.settings.set("77", SettingsBlob(saved.begin(), saved.end()));
        h.discover({.name = "x4", .type = "Apollo x4", .hardwareId = 77});
        h.takeCommands();
        h.dispatcher.handleMessage(value("/devices/0/outputs/4/CRMonitorLevel/value", -20.0));
        h.dispatcher.handleMessage(value("/devices/0/outputs/4/Mute/value", true));
        if (surround) {
            // The model update is posted before the mirror commands go out.
            EXPECT_EQ(h.queue.pending(), 2u);
            EXPECT_THAT(h.takeCommands(),
                        ElementsAre("set /devices/0/inputs/14/sends/2/Gain/value -20.0",
                                    "set /devices/0/inputs/16/sends/3/Gain/value -20.0",
                                    "set /devices/0/inputs/14/sends/2/Bypass/value true",
                                    "set /devices/0/inputs/16/sends/3/Bypass/value true"));
        } else {
            EXPECT_TRUE(h.takeCommands().empty());
        }
    }
}

// A second dispatcher, with its own checkForUpdate hook. The version reaches the hook only when
// the queue is drained, not during handleMessage.
TEST(Dispatcher, VersionIsHandedToTheUpdateCheckOnTheMainThread) {
    ModelHarness h;
    std::vector<std::string> checked;
    MessageDispatcher dispatcher(
        h.log.log(), h.queue, h.engine, h.model,
        {.checkForUpdate = [&](const std::string& v) { checked.push_back(v); }});
    dispatcher.handleMessage(value("/Version", {{"type", "string"}, {"value", "11.0"}}));
    EXPECT_TRUE(checked.empty());
    h.queue.drain();
    EXPECT_THAT(checked, ElementsAre("11.0"));
}

}  // namespace
}  // namespace fadewell::test
