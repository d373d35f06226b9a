/*
 * Tests the PulseAudio-backed audio system and the OutputDeviceTracker built on it, mostly against
 * a private server started for each test with named null sinks. The fixture's start() must run
 * first: it brings up the server, then connects a PulseAudioSystem to the server's address and
 * hands it, with an in-memory settings store and a capturing log, to the tracker. Tests then move
 * the server's default sink with pactl and check the device listing, the default output's
 * description and the tracker's interface decision. Separate tests cover a missing socket, a
 * socket that never answers, and the demo's start-up script.
 */
#include <gtest/gtest.h>

#include <pulse/def.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "audio_devices/CheckView.h"
#include "audio_devices/OutputDeviceTracker.h"
#include "common/ChildProcess.h"
#include "common/MemorySettingsStore.h"
#include "common/PrivatePulseAudio.h"
#include "common/TemporaryFolder.h"
#include "common/TestSupport.h"
#include "platform/linux/PulseAudioSystem.h"
#include "support/Text.h"

namespace fadewell::test {
namespace {

namespace fs = std::filesystem;
using Step = AudioSystemFailure::Step;
using Lines = std::vector<std::string>;

class PulseAudioSystemTest : public ::testing::Test {
  protected:
    // Callers wrap this in ASSERT_NO_FATAL_FAILURE because a failing ASSERT returns only from
    // start(), leaving audio_ and tracker_ null; the tracker is built last because it is given
    // *audio_, which must already exist.
    void start(const std::vector<NullSink>& sinks) {
        server_ = std::make_unique<PrivatePulseAudio>(sinks);
        // An empty problem string means the server came up; anything else is its reason, printed
        // by the failing assertion.
        ASSERT_EQ(server_->problem(), "");
        audio_ = std::make_unique<PulseAudioSystem>(server_->address());
        tracker_ = std::make_unique<OutputDeviceTracker>(log.log(), *audio_, defaults);
    }

    void setDefaultSink(const std::string& name) {
        // A non-zero exit from pactl fails the test with the command's output attached.
        const ChildProcess::Finished result = server_->pactl({"set-default-sink", name});
        ASSERT_EQ(result.exitCode, 0) << result.output;
    }

    CapturingLog log;
    MemorySettingsStore defaults;
    std::unique_ptr<PrivatePulseAudio> server_;
    std::unique_ptr<PulseAudioSystem> audio_;
    std::unique_ptr<OutputDeviceTracker> tracker_;
};

// The tests expect devices() to list these in this order, with the sink name as uid and the
// description as display name; a fresh server starts with "ua" as its default, as the decision
// test checks.
const std::vector<NullSink> studioSinks{
    {"ua", "Universal Audio Thunderbolt"},
    {"agg", "Studio Agg"},
    {"agg2", "Studio Agg 2"},
    {"speakers", "Built-in Speakers"},
};

TEST_F(PulseAudioSystemTest, SinksAreTheOutputDevicesNamedByTheirDescriptions) {
    ASSERT_NO_FATAL_FAILURE(start(studioSinks));

    // The listing is a variant holding either the devices or an AudioSystemFailure, whose status
    // is printed if the assertion fails.
    AudioDeviceListing listing = audio_->devices();
    ASSERT_TRUE(std::holds_alternative<std::vector<AudioDevice>>(listing))
        << "failed with status " << std::get<AudioSystemFailure>(listing).status;
    const auto& devices = std::get<std::vector<AudioDevice>>(listing);
    ASSERT_EQ(devices.size(), studioSinks.size());
    for (std::size_t i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE(studioSinks[i].name);
        EXPECT_EQ(devices[i].uid, studioSinks[i].name);
        EXPECT_EQ(devices[i].name, studioSinks[i].description);
        EXPECT_TRUE(devices[i].hasOutput());
    }

    tracker_->refreshAllAudioDevices();
    // With nothing stored in defaults, only the "ua" row comes back with its flag set, so the
    // tracker marks the interface without any tick from the settings.
    EXPECT_EQ(tracker_->allAudioDevices(), (std::vector<SimpleAudioDevice>{
                                               {"ua", "Universal Audio Thunderbolt", true},
                                               {"agg", "Studio Agg", false},
                                               {"agg2", "Studio Agg 2", false},
                                               {"speakers", "Built-in Speakers", false},
                                           }));
}

TEST_F(PulseAudioSystemTest, DecisionFollowsTheDefaultSinkAndTheTicks) {
    ASSERT_NO_FATAL_FAILURE(start(studioSinks));
    EXPECT_EQ(std::get<std::string>(audio_->defaultOutputDeviceName()),
              "Universal Audio Thunderbolt");
    // The decision agrees with the default name: true while "ua" is the default.
    EXPECT_TRUE(tracker_->defaultOutputIsInterface());

    ASSERT_NO_FATAL_FAILURE(setDefaultSink("agg2"));
    EXPECT_EQ(std::get<std::string>(audio_->defaultOutputDeviceName()), "Studio Agg 2");
    EXPECT_FALSE(tracker_->defaultOutputIsInterface());

    // Ticking "Studio Agg" also claims "Studio Agg 2", whose name contains it.
    tracker_->refreshAllAudioDevices();
    // at(1) is the "agg" row, as the uid assertion confirms; toggling it writes through the same
    // defaults store the tracker reads, so the next decision sees the tick.
    CheckView row(log.log(), defaults, tracker_->allAudioDevices().at(1));
    ASSERT_EQ(row.uid(), "agg");
    row.toggleChecked();
    EXPECT_TRUE(tracker_->defaultOutputIsInterface());

    ASSERT_NO_FATAL_FAILURE(setDefaultSink("speakers"));
    EXPECT_FALSE(tracker_->defaultOutputIsInterface());
    // Every decision here found a default name, so the missing-name error logged in the no-sinks
    // test never appears.
    EXPECT_FALSE(log.contains("Error- no device name"));
}

// Four threads each make five rounds of two calls on the shared tracker_ and audio_, so each
// future must return 10: "ua" stays the default, giving one yes per decision, and each listing
// succeeds, giving one more.
TEST_F(PulseAudioSystemTest, ThreadsAskTheServerAtTheSameTime) {
    ASSERT_NO_FATAL_FAILURE(start(studioSinks));
    std::vector<std::future<int>> askers;
    for (int i = 0; i < 4; ++i) {
        // [&] reaches the fixture through this; every future is drained below, so none outlives
        // the fixture.
        askers.push_back(std::async(std::launch::async, [&] {
            int yes = 0;
            for (int j = 0; j < 5; ++j) {
                yes += tracker_->defaultOutputIsInterface() ? 1 : 0;
                yes += std::holds_alternative<std::vector<AudioDevice>>(audio_->devices()) ? 1 : 0;
            }
            return yes;
        }));
    }
    for (auto& asker : askers) {
        EXPECT_EQ(asker.get(), 10);
    }
}

TEST_F(PulseAudioSystemTest, AServerWithoutSinksHasNoDefaultOutput) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    EXPECT_FALSE(tracker_->defaultOutputIsInterface());
    // With no sinks the default lookup fails, the tracker logs these three lines, the first of
    // them empty, and the decision falls back to false.
    EXPECT_EQ(log.lines(),
              (Lines{"", "unable to fetch the default output device", "Error- no device name"}));
    log.clear();
    tracker_->refreshAllAudioDevices();
    // An empty device list is logged as "[]".
    EXPECT_EQ(log.lines(), Lines{"[]"});
}

TEST(PulseAudioSystemFailureTest, NoServerFailsWithTheLoggedSteps) {
    TemporaryFolder folder;  // a runtime folder with no socket in it
    // No server listens at this address, so every request fails with a refused connection.
    PulseAudioSystem audio("unix:" + (folder.path() / "native").string());
    CapturingLog log;
    MemorySettingsStore defaults;
    OutputDeviceTracker tracker(log.log(), audio, defaults);

    AudioDeviceListing listing = audio.devices();
    ASSERT_TRUE(std::holds_alternative<AudioSystemFailure>(listing));
    const AudioSystemFailure failure = std::get<AudioSystemFailure>(listing);
    // The listing fails at its first step, the list-size query, with PA_ERR_CONNECTIONREFUSED as
    // the status.
    EXPECT_EQ(failure.step, Step::deviceListSize);
    EXPECT_EQ(failure.status, PA_ERR_CONNECTIONREFUSED);

    EXPECT_FALSE(tracker.defaultOutputIsInterface());
    tracker.refreshAllAudioDevices();
    EXPECT_TRUE(tracker.allAudioDevices().empty());
    // The log repeats the no-sinks lines, then the failing status number reported against
    // AudioObjectGetPropertyDataSize, then the empty list.
    EXPECT_EQ(log.lines(),
              (Lines{"", "unable to fetch the default output device", "Error- no device name",
                     cat("Error ", static_cast<int>(PA_ERR_CONNECTIONREFUSED),
                         " from AudioObjectGetPropertyDataSize"),
                     "[]"}));
}

// A socket that accepts connections (the kernel's backlog) but never answers.
TEST(PulseAudioSystemFailureTest, ASilentServerFailsAtTheDeadline) {
    TemporaryFolder folder;
    const fs::path socketPath = folder.path() / "native";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // snprintf truncates a path longer than sun_path instead of writing past it.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // With a backlog, the kernel completes the client's connect without any accept, so requests
    // are sent and no reply ever comes.
    ASSERT_EQ(::listen(listener, 8), 0);

    // The 200ms deadline bounds each wait for a reply, so the listing ends with PA_ERR_TIMEOUT at
    // the first step instead of hanging.
    PulseAudioSystem audio("unix:" + socketPath.string(), 200ms);
    AudioDeviceListing listing = audio.devices();
    ASSERT_TRUE(std::holds_alternative<AudioSystemFailure>(listing));
    EXPECT_EQ(std::get<AudioSystemFailure>(listing).step, Step::deviceListSize);
    EXPECT_EQ(std::get<AudioSystemFailure>(listing).status, PA_ERR_TIMEOUT);

    // The default-name lookup times out as well and reports its own step.
    AudioDeviceName name = audio.defaultOutputDeviceName();
    ASSERT_TRUE(std::holds_alternative<AudioSystemFailure>(name));
    EXPECT_EQ(std::get<AudioSystemFailure>(name).step, Step::defaultDevice);
    ::close(listener);
}

// The demo's helper: a private server whose default output looks like the interface.
TEST(PrivatePulseAudioScriptTest, StartsAServerWithTheInterfaceAsDefaultOutput) {
    TemporaryFolder folder;
    // The script is run through bash with a runtime folder inside the temporary one; its output
    // carries the lines parsed below.
    const ChildProcess::Finished started = ChildProcess::run(
        "/bin/bash", {std::string(FADEWELL_SOURCE_DIR) + "/scripts/start-private-pulseaudio.sh",
                      (folder.path() / "pulse").string()});
    ASSERT_EQ(started.exitCode, 0) << started.output;

    std::string server;
    pid_t pid = 0;
    std::stringstream lines(started.output);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind(prefix, 0) == 0 is a starts-with test; the rest of the line is the server address
        // to connect to.
        if (line.rfind("export PULSE_SERVER=", 0) == 0) {
            server = line.substr(std::string("export PULSE_SERVER=").size());
        } else if (line.rfind("FADEWELL_PULSEAUDIO_PID=", 0) == 0) {
            // The pid is the text after the first "="; std::stol throws if that text is not a
            // number.
            pid = static_cast<pid_t>(std::stol(line.substr(line.find('=') + 1)));
        }
    }
    ASSERT_GT(pid, 0) << started.output;
    // Not our child: stop it and wait until it is gone (or a zombie) before the folder goes.
    struct Stop {
        pid_t pid;
        ~Stop() {
            ::kill(pid, SIGTERM);
            waitUntil([this] {
                std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
                std::string pidText, name, state;
                // The third field of /proc/<pid>/stat is the state letter: an unreadable file
                // means the process is gone, and "Z" means it has exited but is not reaped.
                return !(stat >> pidText >> name >> state) || state == "Z";
            });
        }
    } stop{pid};
    // Checked only once stop exists, so an early return on a missing address still stops the
    // server.
    ASSERT_FALSE(server.empty()) << started.output;

    PulseAudioSystem audio(server);
    CapturingLog log;
    MemorySettingsStore defaults;
    OutputDeviceTracker tracker(log.log(), audio, defaults);
    EXPECT_EQ(std::get<std::string>(audio.defaultOutputDeviceName()),
              "Universal Audio Thunderbolt");
    EXPECT_TRUE(tracker.defaultOutputIsInterface());
    tracker.refreshAllAudioDevices();
    // The script's server has two sinks, and again only the "ua" row is flagged.
    EXPECT_EQ(tracker.allAudioDevices(),
              (std::vector<SimpleAudioDevice>{{"ua", "Universal Audio Thunderbolt", true},
                                              {"speakers", "Built-in Speakers", false}}));
}

}  // namespace
}  // namespace fadewell::test
