/*
 * Drives a running fadewell end to end against a simulated device, through the ctl command and a
 * raw dbus-send call, and reads state back from its status JSON. Each test starts a
 * SimulatorProcess, launches fadewell against it and waits for a ready status before acting. The
 * tests cover quitting, what headless mode refuses, and how the reply to a question and its
 * outcome arrive separately.
 */
#include <algorithm>

#include "app/EndToEndEnvironment.h"

namespace fadewell::test {
namespace {

using Status = nlohmann::json;

class ShellControlsEndToEnd : public EndToEndTest {};

TEST_F(ShellControlsEndToEnd, QuitUnsubscribesAtTheEngineThenEndsWithExitCodeZero) {
    SimulatorProcess sim("apollo-twin-x");
    auto fadewell = startFadewell(sim, std::nullopt);
    ASSERT_TRUE(statusWhenReady()["selectedDevice"].is_object()) << fadewell->output();
    // Frames sent during startup are dropped so the checks below see only what quitting sends.
    sim.clearFrames();

    const auto quit = ctl({"quit"});
    EXPECT_EQ(quit.exitCode, 0) << quit.output;
    EXPECT_EQ(fadewell->wait(10s), 0) << fadewell->output();
    EXPECT_NE(fadewell->output().find("Closing app"), std::string::npos) << fadewell->output();

    const std::string unsubscribeMonitor = "unsubscribe /devices/0/outputs/4/";
    // Waiting for one monitor unsubscription lets the shutdown traffic reach the simulator before
    // frames() takes its snapshot.
    ASSERT_TRUE(sim.waitForFrame(unsubscribeMonitor + "CRMonitorLevelTapered/value", 10s));
    const auto frames = sim.frames();
    ASSERT_FALSE(frames.empty());
    // The talkback unsubscription must come first. The four monitor ones are only searched for, so
    // their order is free.
    EXPECT_EQ(frames.front(), "unsubscribe /TalkbackOn");
    for (const char* value :
         {"CRMonitorLevel/value", "CRMonitorLevelTapered/value", "MixToMono/value", "Mute/value"}) {
        EXPECT_NE(std::find(frames.begin(), frames.end(), unsubscribeMonitor + value), frames.end())
            << value;
    }
    EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](const std::string& frame) {
        return frame.starts_with("unsubscribe ");
    })) << "nothing but unsubscriptions is sent on the way out";
}

TEST_F(ShellControlsEndToEnd, HeadlessHasNoWindowsNoTrayAndNoLoginItem) {
    SimulatorProcess sim("apollo-twin-x");
    auto fadewell = startFadewell(sim, std::nullopt);
    auto status = statusWhenReady();
    EXPECT_EQ(status["tray"], "none");
    EXPECT_EQ(status["popoverVisible"], false);
    EXPECT_EQ(status["preferencesVisible"], false);
    EXPECT_EQ(status["launchAtLogin"], false);
    EXPECT_EQ(status["lastOutcome"], nullptr);

    EXPECT_EQ(ctl({"popover"}).exitCode, 0);
    EXPECT_TRUE(fadewell->waitForOutput("There is no popover in headless mode"));
    EXPECT_EQ(ctl({"preferences"}).exitCode, 0);
    EXPECT_TRUE(fadewell->waitForOutput("There is no preferences window in headless mode"));

    // With no argument the command prints the current state. Turning it on is refused with exit 1,
    // while an unknown value, or an extra argument to quit, is a usage error with exit 2.
    const auto shown = ctl({"launch-at-login"});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.output, "off\n");
    const auto refused = ctl({"launch-at-login", "on"});
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_EQ(ctl({"launch-at-login", "maybe"}).exitCode, 2);
    EXPECT_EQ(ctl({"quit", "now"}).exitCode, 2);
}

TEST_F(ShellControlsEndToEnd, AQuestionAskedOverDBusRepliesAtOnceAndItsOutcomeFollows) {
    SimulatorProcess sim("apollo-twin-x");
    auto fadewell = startFadewell(sim, std::nullopt, {"--assume-yes"});
    ASSERT_TRUE(statusWhenReady()["selectedDevice"].is_object()) << fadewell->output();

    // The bare D-Bus call returns before the question is answered: nothing in its reply.
    const auto call =
        ChildProcess::run("/usr/bin/dbus-send",
                          {"--session", "--print-reply", "--dest=org.fadewell.Fadewell1",
                           "/org/fadewell/Fadewell1", "org.fadewell.Fadewell1.ResetAllShortcuts"},
                          {{"DBUS_SESSION_BUS_ADDRESS", bus_.address()}});
    EXPECT_EQ(call.exitCode, 0) << call.output;
    // A boolean in the printed reply would mean the call had waited for the question's answer.
    EXPECT_EQ(call.output.find("boolean"), std::string::npos) << call.output;
    // The outcome is polled for, since it reaches status only after the call has returned.
    auto status = statusWhen([](const Status& s) { return s["lastOutcome"].is_object(); });
    EXPECT_EQ(status["lastOutcome"]["request"], "resetAllShortcuts");
    EXPECT_EQ(status["lastOutcome"]["done"], true);
    EXPECT_EQ(status["lastOutcome"]["serial"], 1);

    // fadewell-ctl waits for the outcome of its own request and prints its message.
    const auto reset = ctl({"shortcuts", "reset"});
    EXPECT_EQ(reset.exitCode, 0) << reset.output;
    // Serials count requests. The D-Bus call was 1, so the ctl request must be 2, and waiting for
    // serial 2 keeps the first outcome from being mistaken for the second.
    status = statusWhen([](const Status& s) { return s["lastOutcome"]["serial"] == 2; });
    EXPECT_EQ(status["lastOutcome"]["serial"], 2);
    EXPECT_EQ(status["lastOutcome"]["request"], "resetAllShortcuts");
    // The ctl output is exactly the outcome's message plus a newline.
    EXPECT_EQ(reset.output, status["lastOutcome"]["message"].get<std::string>() + "\n");
}

}  // namespace
}  // namespace fadewell::test
