/*
 * Unit-tests discovery in the model through ModelHarness, with no network. Each test delivers
 * engine messages built by the messages helpers and checks the commands queued for the engine, the
 * resulting state and the log. A pass starts with a TalkbackMaster value, continues with the
 * device count and one answer per device, and then takes output and input answers. Tests call
 * takeCommands to drop earlier commands before checking what a single step adds.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/ModelHarness.h"

namespace fadewell::test {
namespace {

using messages::DeviceFields;
using messages::value;
using ::testing::ElementsAre;

// Any TalkbackMaster value starts a refresh: the live values go back to their starting state and
// the device list is requested.
TEST(Discovery, RefreshResetsTheLiveValuesAndAsksForDevices) {
    ModelHarness h;
    h.deliver(value("/TalkbackMaster/value", 0));
    EXPECT_THAT(h.takeCommands(), ElementsAre("get /devices", "subscribe /TalkbackOn"));
    const auto& s = h.model.state();
    // "Scanning..." is the label while a pass is under way.
    EXPECT_EQ(s.noDeviceLabel, "Scanning...");
    EXPECT_EQ(s.deviceMute, false);
    EXPECT_FALSE(s.CRMonitorLevelTapered.has_value());
    EXPECT_TRUE(h.log.contains("Refreshing devices:"));
}

TEST(Discovery, SelectingADeviceRequestsItsChannelsAndSubscribes) {
    ModelHarness h;
    h.deliver(value("/TalkbackMaster/value", 0));
    h.deliver(messages::children("/devices", 1));
    // Drops the refresh commands and the per-device gets, so only the selection's commands remain.
    h.takeCommands();
    // Default fields describe an online, supported first unit, so it is selected at once.
    h.deliver(messages::device(0, {}));
    // Selection requests both channel lists and subscribes monitor selection and the two aux
    // mutes. Channel subscriptions follow later, as their answers arrive.
    EXPECT_THAT(h.takeCommands(), ElementsAre("get /devices/0/outputs/", "get /devices/0/inputs/",
                                              "subscribe /devices/0/AltMonSelection/value",
                                              "subscribe /devices/0/auxs/0/Mute/value",
                                              "subscribe /devices/0/auxs/1/Mute/value"));
    EXPECT_TRUE(h.log.contains("Got all Devices! Here are the 1 device/s we have:"));
    EXPECT_TRUE(h.log.contains("Found 1 online devices"));
    // The label switches from scanning to the no-device text even though a device is selected.
    EXPECT_EQ(h.model.state().noDeviceLabel, "No Devices Found");
    ASSERT_TRUE(h.model.state().uaDevice.has_value());
    EXPECT_FALSE(h.model.state().uaDevice->isMultiUnitMonitor);
}

// The order-1 unit arrives first and is not selected. Once the order-0 unit arrives it is chosen,
// even though it sits at index 1, and its commands still go to /devices/0.
TEST(Discovery, MultiUnitSetIsAddressedByTheUnitWithOrderZero) {
    ModelHarness h;
    h.deliver(value("/TalkbackMaster/value", 0));
    h.deliver(messages::children("/devices", 2));
    h.takeCommands();
    h.deliver(messages::device(
        0, {.name = "x8 B", .type = "Apollo x8", .multiUnitOrder = 1, .hardwareId = 2}));
    // Nothing is sent while the pass still waits for its second answer.
    EXPECT_TRUE(h.takeCommands().empty());
    h.deliver(messages::device(
        1, {.name = "x8 A", .type = "Apollo x8", .multiUnitOrder = 0, .hardwareId = 1}));
    ASSERT_TRUE(h.model.state().uaDevice.has_value());
    EXPECT_EQ(h.model.state().uaDevice->deviceName, "x8 A");
    EXPECT_TRUE(h.model.state().uaDevice->isMultiUnitMonitor);
    EXPECT_EQ(h.takeCommands().front(), "get /devices/0/outputs/");
    EXPECT_TRUE(h.log.contains("Found 2 online devices"));
}

// Each case ends a one-device pass with no selection. Only the unknown model sets the unsupported
// flag and puts the device name in the label; offline units and units with a nonzero order count
// as no device.
TEST(Discovery, NoSelectableDeviceGivesTheRightLabel) {
    struct Case {
        const char* name;
        DeviceFields device;
        const char* label;
        bool unsupported;
    };
    const Case cases[] = {
        {"unsupported model",
         {.name = "Mystery Box", .type = "Apollo 99"},
         "Unsupported Device (Mystery Box)",
         true},
        {"offline", {.online = false}, "No Devices Found", false},
        {"not first unit", {.multiUnitOrder = 1}, "No Devices Found", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness h;
        h.deliver(value("/TalkbackMaster/value", 0));
        h.deliver(messages::children("/devices", 1));
        h.deliver(messages::device(0, c.device));
        EXPECT_FALSE(h.model.state().uaDevice.has_value());
        EXPECT_EQ(h.model.state().noDeviceLabel, c.label);
        EXPECT_EQ(h.model.state().unSupportedUADeviceFound, c.unsupported);
        // The no-online log line appears exactly in the cases that are not unsupported.
        EXPECT_EQ(h.log.contains("No online devices found"), !c.unsupported);
    }
}

// An output named Monitor becomes the monitor output, and its number, 12 here, fills all four
// subscription paths.
TEST(Discovery, MonitorOutputSubscribesItsFourValues) {
    ModelHarness h;
    h.deliver(value("/TalkbackMaster/value", 0));
    h.deliver(messages::children("/devices", 1));
    h.deliver(messages::device(0, {}));
    h.takeCommands();
    h.deliver(messages::output(0, 12, "Monitor"));
    EXPECT_EQ(h.model.state().uaDevice->monitorOutput, 12);
    EXPECT_THAT(h.takeCommands(),
                ElementsAre("subscribe /devices/0/outputs/12/CRMonitorLevel/value",
                            "subscribe /devices/0/outputs/12/CRMonitorLevelTapered/value",
                            "subscribe /devices/0/outputs/12/MixToMono/value",
                            "subscribe /devices/0/outputs/12/Mute/value"));
    EXPECT_TRUE(h.log.contains("FOUND A MONITOR. Output 12"));
}

// Inputs arrive as 5, 1 and 3 and are stored sorted by number. Input 3, with an empty name, and
// the Line output are only logged as uninteresting.
TEST(Discovery, ChannelsAreSubscribedAndKeptInOrder) {
    ModelHarness h;
    h.discover();
    h.takeCommands();
    h.deliver(messages::input(0, 5, "Virtual"));
    h.deliver(messages::input(0, 1, "Mic"));
    h.deliver(messages::input(0, 3, ""));
    h.deliver(messages::output(0, 7, "Cue"));
    h.deliver(messages::output(0, 2, "Line"));
    // A Virtual input gets only a mute subscription, a Mic input gets type, phantom and mute
    // requests, and a Cue output subscribes its mix-in source.
    EXPECT_THAT(h.takeCommands(), ElementsAre("subscribe /devices/0/inputs/5/Mute/value",
                                              "subscribe /devices/0/inputs/1/IOType/value",
                                              "subscribe /devices/0/inputs/1/IOType/enabled",
                                              "get /devices/0/inputs/1/preamps/0/48V/enabled",
                                              "subscribe /devices/0/inputs/1/preamps/0/48V/value",
                                              "subscribe /devices/0/inputs/1/Mute/value",
                                              "subscribe /devices/0/outputs/7/MixInSource/value"));
    const auto& inputs = h.model.state().uaDevice->inputs;
    // The unnamed input 3 was not stored, so two entries remain.
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].InputPath, 1);
    EXPECT_EQ(inputs[1].InputPath, 5);
    EXPECT_TRUE(h.log.contains("Just an input I don't care for"));
    EXPECT_TRUE(h.log.contains("Just an output I don't care for"));
}

// Everything the device held is unsubscribed before the refresh's own two commands. Output 4 is
// the monitor that discover set up.
TEST(Discovery, ARefreshUnsubscribesTheControlledDeviceFirst) {
    ModelHarness h;
    h.discover();
    h.deliver(messages::input(0, 1, "Mic"));
    h.deliver(messages::input(0, 5, "Virtual"));
    h.deliver(messages::output(0, 7, "Cue"));
    h.takeCommands();
    h.deliver(value("/TalkbackMaster/value", 1));
    // Order: monitor values, then each input in stored order, then cue outputs, then device-level
    // subscriptions, and last the new pass's requests.
    EXPECT_THAT(h.takeCommands(),
                ElementsAre("unsubscribe /devices/0/outputs/4/CRMonitorLevel/value",
                            "unsubscribe /devices/0/outputs/4/CRMonitorLevelTapered/value",
                            "unsubscribe /devices/0/outputs/4/MixToMono/value",
                            "unsubscribe /devices/0/outputs/4/Mute/value",
                            "unsubscribe /devices/0/inputs/1/Mute/value",
                            "unsubscribe /devices/0/inputs/1/preamps/0/48V/value",
                            "unsubscribe /devices/0/inputs/1/IOType/value",
                            "unsubscribe /devices/0/inputs/5/Mute/value",
                            "unsubscribe /devices/0/inputs/5/preamps/0/48V/value",
                            "unsubscribe /devices/0/outputs/7/MixInSource/value",
                            "unsubscribe /devices/0/AltMonSelection/value",
                            "unsubscribe /devices/0/auxs/0/Mute/value",
                            "unsubscribe /devices/0/auxs/1/Mute/value", "get /devices",
                            "subscribe /TalkbackOn"));
    EXPECT_FALSE(h.model.state().uaDevice.has_value());
}

// Settings are stored under the hardware id as text, so id -42 reads the blob saved under "-42";
// the snapshot carries the loaded surround flag too.
TEST(Discovery, SavedSettingsOfTheSelectedDeviceAreLoaded) {
    ModelHarness h;
    const std::string saved =
        R"({"defaultVolume": -12.5, "secondaryVolume": -40.0, "surroundSupport": true})";
    h.settings.set("-42", SettingsBlob(saved.begin(), saved.end()));
    h.discover({.hardwareId = -42});
    EXPECT_EQ(h.model.state().defaultVolume, -12.5);
    EXPECT_EQ(h.model.state().secondaryVolume, -40.0);
    EXPECT_TRUE(h.model.state().surroundSupport);
    EXPECT_TRUE(h.model.snapshot()->surroundSupport);
}

TEST(Discovery, AnAnswerThatDoesNotDecodeIsNotCounted) {
    ModelHarness h;
    h.deliver(value("/TalkbackMaster/value", 0));
    h.deliver(messages::children("/devices", 1));
    // DeviceName carries a number where text is expected, so decoding fails and the answer is
    // dropped.
    h.deliver(value("/devices/0", {{"properties", {{"DeviceName", {{"value", 3}}}}}}));
    EXPECT_TRUE(h.model.state().uaDevices.empty());
    // With no decoded answer, the pass neither records a device nor finishes; it stays at
    // "Scanning...".
    EXPECT_EQ(h.model.state().noDeviceLabel, "Scanning...");
}

// Starting a pass clears the devices recorded so far. A late answer that arrives before the new
// count is ignored, and the new pass then picks "new A" by its multi-unit order 0.
TEST(Discovery, AnswersOfAnEarlierPassDoNotCountIntoANewOne) {
    ModelHarness h;
    h.deliver(value("/TalkbackMaster/value", 0));
    h.deliver(messages::children("/devices", 2));
    h.deliver(messages::device(0, {.name = "old", .multiUnitOrder = 1}));
    // A new pass starts before the first pass's second answer arrives.
    h.deliver(value("/TalkbackMaster/value", 1));
    h.deliver(messages::device(1, {.name = "late"}));
    EXPECT_TRUE(h.model.state().uaDevices.empty());
    h.deliver(messages::children("/devices", 2));
    h.deliver(messages::device(0, {.name = "new B", .multiUnitOrder = 1}));
    h.deliver(messages::device(1, {.name = "new A"}));
    ASSERT_EQ(h.model.state().uaDevices.size(), 2u);
    ASSERT_TRUE(h.model.state().uaDevice.has_value());
    EXPECT_EQ(h.model.state().uaDevice->deviceName, "new A");
}

}  // namespace
}  // namespace fadewell::test
