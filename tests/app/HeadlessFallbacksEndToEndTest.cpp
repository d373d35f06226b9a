#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/FadewellProcessTest.h"
#include "common/TemporaryFolder.h"

namespace fadewell::test {
namespace {

// `fadewell --headless` on a machine with none of the desktop's facilities: no X display, no
// sound server and no session bus. It says once for each what it goes without, still drives the
// engine, and ends cleanly when asked to.
TEST(HeadlessFallbacksEndToEnd, RunsWithoutDisplaySoundServerOrSessionBus) {
    SimulatorProcess sim("apollo-twin-x");
    TemporaryFolder folder;
    std::filesystem::create_directories(folder.path() / "home");
    ChildProcess fadewell(
        fadewellBinary, {"--headless"},
        {{"FADEWELL_ENGINE_ADDRESS", sim.address()},
         {"HOME", (folder.path() / "home").string()},
         {"XDG_CONFIG_HOME", (folder.path() / "config").string()},
         {"XDG_RUNTIME_DIR", folder.path().string()},
         {"PULSE_SERVER", "unix:" + (folder.path() / "pulse/native").string()},
         {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder.path() / "bus").string()}},
        {"DISPLAY", "WAYLAND_DISPLAY"});

    EXPECT_TRUE(fadewell.waitForOutput("Connected to server", 15s)) << fadewell.output();
    // Discovery reaches the monitor output, so the engine link and the model are at work.
    EXPECT_TRUE(sim.waitForFrame("subscribe /devices/0/outputs/4/CRMonitorLevel/value", 15s))
        << fadewell.output();
    const std::string output = fadewell.output();
    for (const char* line :
         {"Global shortcuts are unavailable: no X display (DISPLAY is not set); media keys are "
          "written to the log instead",
          "Host audio devices are unavailable: no sound server (Connection refused); the output "
          "device list stays empty until Fadewell restarts",
          "Scripting is unavailable: no D-Bus session bus ("}) {
        SCOPED_TRACE(line);
        const auto first = output.find(line);
        EXPECT_NE(first, std::string::npos) << output;
        EXPECT_EQ(output.find(line, first + 1), std::string::npos) << "said more than once";
    }

    EXPECT_EQ(fadewell.terminate(), 0) << fadewell.output();
}

}  // namespace
}  // namespace fadewell::test
