#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "common/ChildProcess.h"
#include "common/SimulatorProcess.h"
#include "common/TestSupport.h"

namespace fadewell::test {
namespace {

const std::string fadewellBinary = std::string(FADEWELL_BIN_DIR) + "/fadewell";
const std::string ctlBinary = std::string(FADEWELL_BIN_DIR) + "/fadewell-ctl";

// A running `fadewell --headless` on a private session bus, pointed at the simulator, with its
// own settings folder.
class ScriptingEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        configHome_ = std::filesystem::temp_directory_path() /
                      ("fadewell-e2e-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(configHome_);
        std::filesystem::create_directories(configHome_);
    }
    void TearDown() override { std::filesystem::remove_all(configHome_); }

    std::map<std::string, std::string> environment(const SimulatorProcess& sim) const {
        return {{"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
                {"FADEWELL_ENGINE_ADDRESS", sim.address()},
                {"XDG_CONFIG_HOME", configHome_.string()}};
    }

    ChildProcess::Finished ctl(std::vector<std::string> arguments) const {
        return ChildProcess::run(ctlBinary, std::move(arguments),
                                 {{"DBUS_SESSION_BUS_ADDRESS", bus_.address()}});
    }

    // The status JSON once `done` holds for it.
    nlohmann::json statusWhen(const std::function<bool(const nlohmann::json&)>& done) const {
        nlohmann::json status;
        waitUntil(
            [&] {
                const auto result = ctl({"status"});
                if (result.exitCode != 0) {
                    return false;
                }
                status = nlohmann::json::parse(result.output, nullptr, false);
                return !status.is_discarded() && done(status);
            },
            15s);
        return status;
    }

    DBusSession bus_;
    std::filesystem::path configHome_;
};

TEST_F(ScriptingEndToEnd, StatusShowsTheDiscoveredDeviceAndItsLiveValues) {
    SimulatorProcess sim("apollo-twin-x");
    ChildProcess fadewell(fadewellBinary, {"--headless"}, environment(sim));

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
    ASSERT_TRUE(waitUntil([&] { return ctl({"status"}).exitCode == 0; }, 15s));
    const auto second = ChildProcess::run(fadewellBinary, {"--headless"}, environment(sim));
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.output.find("Fadewell is already running"), std::string::npos)
        << second.output;
    EXPECT_EQ(ctl({"status"}).exitCode, 0);
}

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
    ChildProcess fadewell(fadewellBinary, {"--headless"}, env,
                          {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY"});
    EXPECT_TRUE(fadewell.waitForOutput("Scripting is unavailable"));
    EXPECT_TRUE(fadewell.waitForOutput("FOUND A MONITOR."));
    EXPECT_EQ(fadewell.terminate(), 0);
}

TEST_F(ScriptingEndToEnd, MalformedEngineAddressIsAUsageError) {
    const auto result = ChildProcess::run(
        fadewellBinary, {"--headless"},
        {{"FADEWELL_ENGINE_ADDRESS", "localhost"}, {"XDG_CONFIG_HOME", configHome_.string()}});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.output.find("FADEWELL_ENGINE_ADDRESS must be host:port"), std::string::npos);
}

}  // namespace
}  // namespace fadewell::test
