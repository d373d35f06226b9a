/*
 * Runs the README's demo script as a child bash process inside a temporary folder, with the
 * build's binaries and a private home and config. The test writes "talkback" lines into the demo's
 * engine-control file and counts "recv " lines in the simulator's log until about 5000 frames have
 * arrived. It then sends the script the signal under test and checks the script's exit code. Last,
 * it checks /proc until no process carries the demo's directory marker in its environment. The
 * suite runs once for SIGINT and once for SIGTERM.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/ChildProcess.h"
#include "common/TemporaryFolder.h"
#include "common/TestSupport.h"

namespace fadewell::test {
namespace {

namespace fs = std::filesystem;

// Processes whose environment holds `marker` (every program the demo starts inherits it).
std::vector<int> processesWith(const std::string& marker) {
    // Reads /proc/<pid>/environ for every process it can see. An environ that can't be read adds
    // empty text and never matches.
    std::vector<int> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only numeric entries are processes; entries such as "self" or "sys" are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // Entries in environ end in '\0'. Putting a '\0' in front lets the first entry match too,
        // and wrapping the marker in NULs matches only whole entries. For example, ".../demo" does
        // not match a variable set to ".../demo2".
        const std::string environment = '\0' + text.str();
        if (environment.find('\0' + marker + '\0') != std::string::npos) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

std::size_t countLinesStartingWith(const fs::path& file, const std::string& prefix) {
    std::ifstream in(file);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) {
        // rfind from position 0 tests for a prefix. A log that doesn't exist yet counts 0 lines.
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return count;
}

// The README's run command with the programs of this build: the simulated engine keeps
// answering however much it logs, and stopping the demo (Ctrl-C, or SIGTERM) leaves no program
// of it running.
class DemoScript : public ::testing::TestWithParam<int> {};

TEST_P(DemoScript, TheEngineKeepsAnsweringAndStoppingLeavesNothingBehind) {
    TemporaryFolder folder;
    const fs::path demo = folder.path() / "demo";
    // Every program the script starts inherits this variable, so it later finds any leftovers.
    const std::string marker = "FADEWELL_DEMO_DIR=" + demo.string();
    ChildProcess script(
        "/bin/bash", {std::string(FADEWELL_SOURCE_DIR) + "/scripts/run-demo.sh"},
        {{"FADEWELL_DEMO_BIN", FADEWELL_BIN_DIR},
         {"FADEWELL_DEMO_DIR", demo.string()},
         {"HOME", (folder.path() / "home").string()},
         {"XDG_CONFIG_HOME", (folder.path() / "config").string()}},
        {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "PULSE_SERVER", "FADEWELL_ENGINE_ADDRESS"});
    ASSERT_TRUE(script.waitForOutput("== Fadewell runs until Ctrl-C", 60s)) << script.output();
    // The simulator announces itself by name. Any other output means a different program already
    // held the port.
    ASSERT_TRUE(script.output().find("the engine simulator (apollo-twin-x) listens on") !=
                std::string::npos)
        << "something else listens on 127.0.0.1:4710:\n"
        << script.output();

    // Each talkback switch makes Fadewell unsubscribe and discover the device again: about a
    // hundred frames, each one a line of the simulator's log.
    const int control = ::open((demo / "engine-control").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(control, 0);
    const fs::path simulatorLog = demo / "engine-sim.log";
    std::size_t frames = countLinesStartingWith(simulatorLog, "recv ");
    // Each switch must add at least 50 "recv " lines within 10 s. At about 100 frames a switch,
    // 5000 frames take roughly 50 rounds, and 200 rounds cap the loop if the frames come slower.
    for (int round = 0; round < 200 && frames < 5000; ++round) {
        const std::string line = "talkback\n";
        ASSERT_EQ(::write(control, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        const std::size_t before = frames;
        ASSERT_TRUE(waitUntil(
            [&] {
                frames = countLinesStartingWith(simulatorLog, "recv ");
                return frames >= before + 50;
            },
            10s))
            << "the engine stopped answering after " << frames << " frames";
    }
    ::close(control);
    EXPECT_GE(frames, 5000U);

    ::kill(script.pid(), GetParam());
    // The script must exit with 130 whichever of the two signals stopped it, within 2 s.
    EXPECT_EQ(script.wait(2s), 130) << script.output();
    EXPECT_TRUE(waitUntil([&] { return processesWith(marker).empty(); }, 2s))
        << processesWith(marker).size() << " programs of the demo still run";
}

INSTANTIATE_TEST_SUITE_P(Stop, DemoScript, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& param) {
                             // Names the two instances after the signal, so the test names read
                             // CtrlC and SIGTERM.
                             return param.param == SIGINT ? "CtrlC" : "SIGTERM";
                         });

}  // namespace
}  // namespace fadewell::test
