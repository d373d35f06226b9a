/*
 * Drives a LiveModel, built from a named simulator fixture, through whole discovery passes against
 * the loopback engine simulator, and checks both the frames the simulator recorded and the model
 * state that results. Each test connects the link, runs the event loop until the model settles or
 * a state predicate holds, and only then reads sim.frames(). Commands come from two threads, so
 * the tests check each thread's list with inOrder and pin exact positions only where one thread
 * alone sends. Later tests use sim.control to flip talkback, restart the engine or push values as
 * the hardware would, and watch the model follow.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "model/LiveModel.h"

namespace fadewell::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAre;

// Copies at most the first `count` frames. With 2 frames and a count of 3 it returns both instead
// of reading past the end, so a short capture makes the matcher fail rather than the test crash.
std::vector<std::string> firstFrames(const std::vector<std::string>& frames, std::size_t count) {
    return {frames.begin(), frames.begin() + static_cast<long>(std::min(count, frames.size()))};
}

// Builds one expected list per sending thread and then accounts for every frame: five opening
// frames plus both lists, with nothing left over.
TEST(DiscoveryEndToEnd, ApolloTwinXSendsEveryCommandOfDiscoveryInOrder) {
    LiveModel live("apollo-twin-x");
    live.link->connectToEngine();
    // Discovery must settle first; the state checks at the end dereference uaDevice.
    ASSERT_TRUE(live.runUntilSettled(10, 2));

    // What the main thread sends, in its order (the reading thread's requests come between).
    std::vector<std::string> mainThread = {
        "get /devices/0/outputs/",
        "get /devices/0/inputs/",
        "subscribe /devices/0/AltMonSelection/value",
        "subscribe /devices/0/auxs/0/Mute/value",
        "subscribe /devices/0/auxs/1/Mute/value",
        "subscribe /devices/0/outputs/0/MixInSource/value",
        "subscribe /devices/0/outputs/1/MixInSource/value",
        "subscribe /devices/0/outputs/4/CRMonitorLevel/value",
        "subscribe /devices/0/outputs/4/CRMonitorLevelTapered/value",
        "subscribe /devices/0/outputs/4/MixToMono/value",
        "subscribe /devices/0/outputs/4/Mute/value",
    };
    // Only analog inputs 0 and 1 get type, phantom power and mute requests. The 48V enabled flag
    // is fetched once with get, while the rest are subscribed.
    for (const int analog : {0, 1}) {
        const std::string in = "/devices/0/inputs/" + std::to_string(analog);
        for (const auto& c :
             {"subscribe " + in + "/IOType/value", "subscribe " + in + "/IOType/enabled",
              "get " + in + "/preamps/0/48V/enabled", "subscribe " + in + "/preamps/0/48V/value",
              "subscribe " + in + "/Mute/value"}) {
            mainThread.push_back(c);
        }
    }
    // In this fixture, inputs 12 through 19 are mute-only tracks: eight more subscriptions.
    for (int track = 12; track <= 19; ++track) {
        mainThread.push_back("subscribe /devices/0/inputs/" + std::to_string(track) +
                             "/Mute/value");
    }
    // The per-channel gets come from the reading thread: outputs 0 to 4 and inputs 0 to 20, which
    // makes 26 requests.
    std::vector<std::string> readingThread;
    for (int o = 0; o <= 4; ++o) {
        readingThread.push_back("get /devices/0/outputs/" + std::to_string(o));
    }
    for (int i = 0; i <= 20; ++i) {
        readingThread.push_back("get /devices/0/inputs/" + std::to_string(i));
    }
    // The 5 covers the three fixed opening frames plus the two racing frames checked below, which
    // are in neither list. Worked: mainThread holds 11 + 2×5 + 8 = 29 entries and readingThread
    // 26, so total is 60.
    const auto total = 5 + mainThread.size() + readingThread.size();
    ASSERT_TRUE(live.sim.waitForFrames(total));
    const auto frames = live.sim.frames();
    EXPECT_TRUE(inOrder(frames, mainThread));
    EXPECT_TRUE(inOrder(frames, readingThread));
    // Nothing else was sent.
    EXPECT_EQ(frames.size(), total);
    // These three always open the session, before any device is known.
    EXPECT_THAT(firstFrames(frames, 3),
                ElementsAreArray({"subscribe /TalkbackMaster", "get /Version", "get /devices"}));
    // The main thread's next command and the reading thread's first request race each other.
    ASSERT_GE(frames.size(), 5U);
    // Positions 3 and 4 are compared as a set because either thread may win.
    EXPECT_THAT(std::vector<std::string>(frames.begin() + 3, frames.begin() + 5),
                UnorderedElementsAre("subscribe /TalkbackOn", "get /devices/0"));

    // Name, monitor output 4 and version must all have been decoded from the simulator's answers.
    const auto& state = live.model->state();
    EXPECT_EQ(state.uaDevice->deviceName, "Apollo Twin X (Régie)");
    EXPECT_EQ(state.uaDevice->monitorOutput, 4);
    EXPECT_TRUE(state.uaVersion.has_value());
    EXPECT_TRUE(state.connectedToServer);
}

// A two-unit fixture: every request for the controlled set uses index 0, and unit 1 is only asked
// about once, during the device scan.
TEST(DiscoveryEndToEnd, MultiUnitSetIsAddressedAsDeviceZero) {
    LiveModel live("apollo-x8-two-units");
    live.link->connectToEngine();
    // Waiting for a tapered level as well as the monitor output means the outputs answer has
    // already been handled when the frames are read.
    ASSERT_TRUE(live.runUntil([](const DeviceState& s) {
        return s.uaDevice && s.uaDevice->monitorOutput && s.CRMonitorLevelTapered;
    }));
    const auto& device = *live.model->state().uaDevice;
    EXPECT_EQ(device.multiUnitOrder, 0);
    EXPECT_EQ(device.deviceTypeID, "Apollo x8");
    EXPECT_TRUE(device.isMultiUnitMonitor);
    const auto frames = live.sim.frames();
    // Both units are queried before the output list is requested.
    EXPECT_TRUE(inOrder(frames, {"get /devices/0", "get /devices/1", "get /devices/0/outputs/"}));
    // Because of the trailing slash, the plain "get /devices/1" query passes, while any channel
    // request under unit 1 fails.
    for (const auto& frame : frames) {
        EXPECT_EQ(frame.find("/devices/1/"), std::string::npos) << frame;
    }
}

// Each fixture ends discovery with no controllable device. The label tells which case it was, and
// only the offline case logs the no-online line.
TEST(DiscoveryEndToEnd, NoControllableDeviceLeavesTheRightLabel) {
    struct Case {
        const char* fixture;
        const char* label;
        bool unsupported;
    };
    const Case cases[] = {
        {"unsupported-model", "Unsupported Device (Apollo Twin USB)", true},
        {"all-offline", "No Devices Found", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        LiveModel live(c.fixture);
        live.link->connectToEngine();
        ASSERT_TRUE(
            live.runUntil([&](const DeviceState& s) { return s.noDeviceLabel == c.label; }));
        EXPECT_FALSE(live.model->state().uaDevice.has_value());
        EXPECT_EQ(live.model->state().unSupportedUADeviceFound, c.unsupported);
        // The no-online log line appears exactly when the case is not the unsupported one.
        EXPECT_EQ(live.log.contains("No online devices found"), !c.unsupported);
        // No device was selected, so no output list may ever have been requested.
        for (const auto& frame : live.sim.frames()) {
            EXPECT_EQ(frame.find("/outputs/"), std::string::npos) << frame;
        }
    }
}

// A talkback master change makes the model unsubscribe everything it held for the device, then ask
// for devices again and resubscribe talkback on.
TEST(DiscoveryEndToEnd, TalkbackMasterChangeUnsubscribesAndDiscoversAgain) {
    LiveModel live("apollo-twin-x");
    live.link->connectToEngine();
    ASSERT_TRUE(live.runUntilSettled(10, 2));
    // Computed before the switch, because the switch clears uaDevice, which the unsubscription
    // list is built from.
    const auto expected = [&] {
        auto commands = unsubscriptionCommands(*live.model->state().uaDevice);
        commands.push_back("get /devices");
        commands.push_back("subscribe /TalkbackOn");
        return commands;
    }();
    // The first pass's last subscription has reached the engine before the switch.
    ASSERT_TRUE(live.sim.waitForFrame("subscribe /devices/0/inputs/19/Mute/value"));
    live.sim.clearFrames();
    ASSERT_TRUE(live.sim.control("talkback"));
    // Seeing uaDevice empty proves the refresh has happened before the test waits for the new pass
    // to settle.
    ASSERT_TRUE(live.runUntil([](const DeviceState& s) { return !s.uaDevice.has_value(); }));
    ASSERT_TRUE(live.runUntilSettled(10, 2));
    // The reading thread's request for the device may come anywhere after "get /devices"; the
    // main thread's commands keep their order.
    auto frames = live.sim.frames();
    // Removing the reading thread's device query leaves only main-thread commands, whose prefix
    // must equal expected exactly.
    frames.erase(std::remove(frames.begin(), frames.end(), "get /devices/0"), frames.end());
    EXPECT_THAT(firstFrames(frames, expected.size()), ElementsAreArray(expected));
}

// The simulator drops the connection and comes back. The model has to notice the loss and the
// return through its own link.
TEST(DiscoveryEndToEnd, AnEngineRestartIsNoticedWithoutSendingAnything) {
    LiveModel live("apollo-twin-x");
    live.link->connectToEngine();
    ASSERT_TRUE(live.runUntilSettled(10, 2));
    ASSERT_TRUE(live.sim.waitForFrame("subscribe /devices/0/inputs/19/Mute/value"));
    live.sim.clearFrames();
    ASSERT_TRUE(live.sim.control("restart 0.3"));
    // Both transitions must be observed in turn: first the loss, then the reconnect.
    ASSERT_TRUE(live.runUntil([](const DeviceState& s) { return !s.connectedToServer; }));
    ASSERT_TRUE(live.runUntil([](const DeviceState& s) { return s.connectedToServer; }));
    // Discovery runs again from the top on the fresh connection.
    ASSERT_TRUE(
        live.queue.runUntil([&] { return live.log.count("Refreshing devices:") == 2; }, 10s));
    ASSERT_TRUE(live.runUntilSettled(10, 2));
    ASSERT_TRUE(live.sim.waitForFrames(2));
    // The frames were cleared before the restart, so the new connection's first frames must repeat
    // the session opening.
    EXPECT_THAT(firstFrames(live.sim.frames(), 2),
                ElementsAreArray({"subscribe /TalkbackMaster", "get /Version"}));
    EXPECT_TRUE(live.log.contains("Connection error. Trying to reconnect"));
}

// Values that the simulator changes on its own reach the model through the subscriptions made
// during discovery.
TEST(DiscoveryEndToEnd, LiveValuesFollowTheFrontPanel) {
    LiveModel live("apollo-twin-x");
    live.link->connectToEngine();
    ASSERT_TRUE(live.runUntilSettled(10, 2));
    ASSERT_TRUE(live.sim.control("set /devices/0/outputs/4/CRMonitorLevel/value -30.0"));
    ASSERT_TRUE(live.runUntil([](const DeviceState& s) { return s.CRMonitorLevel == -30.0; }));
    // The simulator moves the taper position with the level; the model follows both.
    const float taper = *live.model->state().CRMonitorLevelTapered;
    ASSERT_TRUE(live.sim.control("set /devices/0/outputs/4/CRMonitorLevelTapered/value 0.9"));
    ASSERT_TRUE(live.runUntil([](const DeviceState& s) {
        // The level must also move away from -30, which shows the model follows the simulator's
        // coupling of the two values.
        return s.CRMonitorLevelTapered == 0.9f && s.CRMonitorLevel != -30.0;
    }));
    EXPECT_NE(taper, 0.9f);
    ASSERT_TRUE(live.sim.control("set /devices/0/inputs/13/Mute/value true"));
    // Input 13 is a mute-only track; its entry is found by InputPath, not by list position.
    ASSERT_TRUE(live.runUntil([](const DeviceState& s) {
        const auto& inputs = s.uaDevice->inputs;
        return std::any_of(inputs.begin(), inputs.end(),
                           [](const Input& i) { return i.InputPath == 13 && i.Mute == true; });
    }));
}

}  // namespace
}  // namespace fadewell::test
