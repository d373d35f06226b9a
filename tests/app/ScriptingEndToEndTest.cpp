/*
 * End-to-end tests of a headless Fadewell process and the fadewell-ctl client. They cover the
 * status report for a discovered simulated device, the single-instance rule, the client's exit
 * codes when Fadewell cannot be reached or the command is wrong, running without a session bus,
 * and rejecting a malformed engine address.
 */
#include "app/FadewellProcessTest.h"

namespace fadewell::test {
namespace {

class ScriptingEndToEnd : public FadewellProcessTest {};

TEST_F(ScriptingEndToEnd, StatusShowsTheDiscoveredDeviceAndItsLiveValues) {
    SimulatorProcess sim("apollo-twin-x");
    ChildProcess fadewell(fadewellBinary, {"--headless"}, environment(sim));

    // The device can show up before its values, so the wait lasts until the level and mute are
    // both reported.
    const auto status = statusWhen([](const nlohmann::json& s) {
        return s["selectedDevice"].is_object() && !s["values"]["CRMonitorLevel"].is_null() &&
               !s["values"]["deviceMute"].is_null();
    });
    ASSERT_TRUE(status["selectedDevice"].is_object()) << status.dump(2) << fadewell.output();
    EXPECT_EQ(status["connection"]["connected"], true);
    EXPECT_EQ(status["connection"]["engineAddress"], sim.address());
    EXPECT_TRUE(status["engineVersion"].is_string());
    EXPECT_EQ(status["selectedDevice"]["type"], "Apollo Twin X");
    // Non-ASCII names arrive intact.
    EXPECT_EQ(status["selectedDevice"]["name"], "Apollo Twin X (Régie)");
    EXPECT_EQ(status["selectedDevice"]["deviceNumber"], 0);
    EXPECT_TRUE(status["selectedDevice"]["monitorOutput"].is_number_integer());
    EXPECT_FALSE(status["selectedDevice"]["inputs"].empty());
    EXPECT_EQ(status["selectedDevice"]["auxs"].size(), 2u);
    EXPECT_EQ(status["noDeviceLabel"], "No Devices Found");

    // A change on the interface's front panel shows up in the status.
    const auto output = status["selectedDevice"]["monitorOutput"].get<long long>();
    const std::string mutePath = "/devices/0/outputs/" + std::to_string(output) + "/Mute/value";
    const bool wasMuted = status["values"]["deviceMute"].get<bool>();
    // The change is made on the simulator's side, as a front-panel press would be, and must reach
    // the status unasked.
    ASSERT_TRUE(sim.control("set " + mutePath + (wasMuted ? " false" : " true")));
    const auto after =
        statusWhen([&](const nlohmann::json& s) { return s["values"]["deviceMute"] == !wasMuted; });
    EXPECT_EQ(after["values"]["deviceMute"], !wasMuted);
    EXPECT_EQ(after["icon"], wasMuted ? "enabled" : "muted");

    EXPECT_EQ(fadewell.terminate(), 0) << fadewell.output();
}

TEST_F(ScriptingEndToEnd, ASecondFadewellExitsWhileOneRuns) {
    SimulatorProcess sim("apollo-twin-x");
    ChildProcess first(fadewellBinary, {"--headless"}, environment(sim));
    // The first instance must be reachable before the second starts, or the second might not see
    // it.
    ASSERT_TRUE(waitUntil([&] { return ctl({"status"}).exitCode == 0; }, 15s));
    const auto second = ChildProcess::run(fadewellBinary, {"--headless"}, environment(sim));
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.output.find("Fadewell is already running"), std::string::npos)
        << second.output;
    // The refused second instance leaves the first one answering.
    EXPECT_EQ(ctl({"status"}).exitCode, 0);
}

// Exit codes: 1 when Fadewell cannot be reached, 2 for an unknown command, 0 for help.
TEST_F(ScriptingEndToEnd, CtlReportsWhyItCannotReachFadewell) {
    const auto notRunning = ctl({"status"});
    EXPECT_EQ(notRunning.exitCode, 1);
    EXPECT_NE(notRunning.output.find("Fadewell is not running"), std::string::npos)
        << notRunning.output;

    const auto noBus =
        ChildProcess::run(ctlBinary, {"status"}, {}, {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY"});
    EXPECT_EQ(noBus.exitCode, 1);
    EXPECT_NE(noBus.output.find("no D-Bus session bus"), std::string::npos) << noBus.output;

    const auto unknown = ctl({"frobnicate"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.output.find("unknown command 'frobnicate'"), std::string::npos);

    const auto help = ctl({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("status"), std::string::npos);
}

TEST_F(ScriptingEndToEnd, FadewellRunsWithoutASessionBus) {
    SimulatorProcess sim("apollo-twin-x");
    auto env = environment(sim);
    env.erase("DBUS_SESSION_BUS_ADDRESS");
    // Without a bus only scripting is lost; device discovery still finds the monitor.
    ChildProcess fadewell(fadewellBinary, {"--headless"}, env,
                          {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY"});
    EXPECT_TRUE(fadewell.waitForOutput("Scripting is unavailable"));
    EXPECT_TRUE(fadewell.waitForOutput("FOUND A MONITOR."));
    EXPECT_EQ(fadewell.terminate(), 0);
}

TEST_F(ScriptingEndToEnd, MalformedEngineAddressIsAUsageError) {
    // An address with no port is rejected at start-up with usage exit code 2.
    const auto result = ChildProcess::run(fadewellBinary, {"--headless"},
                                          {{"FADEWELL_ENGINE_ADDRESS", "localhost"},
                                           {"XDG_CONFIG_HOME", (scratch_ / "config").string()}});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.output.find("FADEWELL_ENGINE_ADDRESS must be host:port"), std::string::npos);
}

}  // namespace
}  // namespace fadewell::test
