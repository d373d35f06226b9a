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

#include "app/MemorySettingsStore.h"
#include "audio_devices/CheckView.h"
#include "audio_devices/OutputDeviceTracker.h"
#include "common/ChildProcess.h"
#include "common/TestSupport.h"
#include "platform/linux/PulseAudioSystem.h"
#include "support/Text.h"

namespace fadewell::test {
namespace {

namespace fs = std::filesystem;
using Step = AudioSystemFailure::Step;
using Lines = std::vector<std::string>;

// The absolute path of `program` found on PATH, or empty.
std::string findProgram(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const fs::path candidate = fs::path(folder) / program;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return {};
}

// A fresh folder for one test's server; short enough for a unix socket path.
class ScratchFolder final {
  public:
    ScratchFolder() {
        std::string pattern = "/tmp/fadewell-pulse-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

struct NullSink {
    std::string name;
    std::string description;
};

// A PulseAudio server of the test's own: null sinks with chosen descriptions, the first one the
// default; anonymous clients on a socket in a private folder. Ended with the test.
class PrivatePulseServer final {
  public:
    explicit PrivatePulseServer(const std::vector<NullSink>& sinks) {
        pulseaudio_ = findProgram("pulseaudio");
        pactl_ = findProgram("pactl");
        if (pulseaudio_.empty() || pactl_.empty()) {
            problem_ =
                "pulseaudio or pactl is not installed (Debian: pulseaudio pulseaudio-utils); "
                "scripts/install-deps.sh installs them";
            return;
        }
        const fs::path runtime = folder_.path() / "runtime";
        fs::create_directories(runtime);
        fs::create_directories(folder_.path() / "home");
        address_ = "unix:" + (runtime / "native").string();
        const fs::path script = folder_.path() / "server.pa";
        {
            std::ofstream out(script);
            out << "load-module module-native-protocol-unix auth-anonymous=1\n";
            for (const NullSink& sink : sinks) {
                out << "load-module module-null-sink sink_name=" << sink.name
                    << " sink_properties=\"device.description='" << sink.description << "'\"\n";
            }
            if (!sinks.empty()) {
                out << "set-default-sink " << sinks.front().name << "\n";
            }
        }
        log_ = folder_.path() / "server.log";
        daemon_ = std::make_unique<ChildProcess>(
            pulseaudio_,
            // Idle exit only ends a server whose test died before killing it.
            std::vector<std::string>{"-n", "--daemonize=no", "--exit-idle-time=30",
                                     "--log-target=file:" + log_.string(), "-F", script.string()},
            environment({{"PULSE_RUNTIME_PATH", runtime.string()}}),
            std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS", "DISPLAY"});
        const bool ready = waitUntil([&] { return pactl({"info"}).exitCode == 0; }, 10s);
        if (!ready) {
            std::ifstream in(log_);
            std::stringstream text;
            text << in.rdbuf();
            problem_ = "the private PulseAudio server did not start; its log:\n" + text.str();
        }
    }

    // Empty when the server runs; otherwise why it does not.
    const std::string& problem() const { return problem_; }
    const std::string& address() const { return address_; }

    ChildProcess::Finished pactl(std::vector<std::string> arguments) const {
        return ChildProcess::run(pactl_, std::move(arguments),
                                 environment({{"PULSE_SERVER", address_}}), {}, 10s);
    }

  private:
    std::map<std::string, std::string> environment(std::map<std::string, std::string> extra) const {
        const std::string home = (folder_.path() / "home").string();
        extra["HOME"] = home;
        extra["XDG_CONFIG_HOME"] = home + "/.config";
        return extra;
    }

    ScratchFolder folder_;
    std::string pulseaudio_;
    std::string pactl_;
    std::string address_;
    fs::path log_;
    std::string problem_;
    std::unique_ptr<ChildProcess> daemon_;
};

class PulseAudioSystemTest : public ::testing::Test {
  protected:
    void start(const std::vector<NullSink>& sinks) {
        server_ = std::make_unique<PrivatePulseServer>(sinks);
        ASSERT_EQ(server_->problem(), "");
        audio_ = std::make_unique<PulseAudioSystem>(server_->address());
        tracker_ = std::make_unique<OutputDeviceTracker>(log.log(), *audio_, defaults);
    }

    void setDefaultSink(const std::string& name) {
        const ChildProcess::Finished result = server_->pactl({"set-default-sink", name});
        ASSERT_EQ(result.exitCode, 0) << result.output;
    }

    CapturingLog log;
    MemorySettingsStore defaults;
    std::unique_ptr<PrivatePulseServer> server_;
    std::unique_ptr<PulseAudioSystem> audio_;
    std::unique_ptr<OutputDeviceTracker> tracker_;
};

const std::vector<NullSink> studioSinks{
    {"ua", "Universal Audio Thunderbolt"},
    {"agg", "Studio Agg"},
    {"agg2", "Studio Agg 2"},
    {"speakers", "Built-in Speakers"},
};

TEST_F(PulseAudioSystemTest, SinksAreTheOutputDevicesNamedByTheirDescriptions) {
    ASSERT_NO_FATAL_FAILURE(start(studioSinks));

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
    EXPECT_TRUE(tracker_->defaultOutputIsInterface());

    ASSERT_NO_FATAL_FAILURE(setDefaultSink("agg2"));
    EXPECT_EQ(std::get<std::string>(audio_->defaultOutputDeviceName()), "Studio Agg 2");
    EXPECT_FALSE(tracker_->defaultOutputIsInterface());

    // Ticking "Studio Agg" also claims "Studio Agg 2", whose name contains it.
    tracker_->refreshAllAudioDevices();
    CheckView row(log.log(), defaults, tracker_->allAudioDevices().at(1));
    ASSERT_EQ(row.uid(), "agg");
    row.toggleChecked();
    EXPECT_TRUE(tracker_->defaultOutputIsInterface());

    ASSERT_NO_FATAL_FAILURE(setDefaultSink("speakers"));
    EXPECT_FALSE(tracker_->defaultOutputIsInterface());
    EXPECT_FALSE(log.contains("Error- no device name"));
}

TEST_F(PulseAudioSystemTest, ThreadsAskTheServerAtTheSameTime) {
    ASSERT_NO_FATAL_FAILURE(start(studioSinks));
    std::vector<std::future<int>> askers;
    for (int i = 0; i < 4; ++i) {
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
    EXPECT_EQ(log.lines(),
              (Lines{"", "unable to fetch the default output device", "Error- no device name"}));
    log.clear();
    tracker_->refreshAllAudioDevices();
    EXPECT_EQ(log.lines(), Lines{"[]"});
}

TEST(PulseAudioSystemFailureTest, NoServerFailsWithTheLoggedSteps) {
    ScratchFolder folder;  // a runtime folder with no socket in it
    PulseAudioSystem audio("unix:" + (folder.path() / "native").string());
    CapturingLog log;
    MemorySettingsStore defaults;
    OutputDeviceTracker tracker(log.log(), audio, defaults);

    AudioDeviceListing listing = audio.devices();
    ASSERT_TRUE(std::holds_alternative<AudioSystemFailure>(listing));
    const AudioSystemFailure failure = std::get<AudioSystemFailure>(listing);
    EXPECT_EQ(failure.step, Step::deviceListSize);
    EXPECT_EQ(failure.status, PA_ERR_CONNECTIONREFUSED);

    EXPECT_FALSE(tracker.defaultOutputIsInterface());
    tracker.refreshAllAudioDevices();
    EXPECT_TRUE(tracker.allAudioDevices().empty());
    EXPECT_EQ(log.lines(),
              (Lines{"", "unable to fetch the default output device", "Error- no device name",
                     cat("Error ", static_cast<int>(PA_ERR_CONNECTIONREFUSED),
                         " from AudioObjectGetPropertyDataSize"),
                     "[]"}));
}

// A socket that accepts connections (the kernel's backlog) but never answers.
TEST(PulseAudioSystemFailureTest, ASilentServerFailsAtTheDeadline) {
    ScratchFolder folder;
    const fs::path socketPath = folder.path() / "native";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);

    PulseAudioSystem audio("unix:" + socketPath.string(), 200ms);
    AudioDeviceListing listing = audio.devices();
    ASSERT_TRUE(std::holds_alternative<AudioSystemFailure>(listing));
    EXPECT_EQ(std::get<AudioSystemFailure>(listing).step, Step::deviceListSize);
    EXPECT_EQ(std::get<AudioSystemFailure>(listing).status, PA_ERR_TIMEOUT);

    AudioDeviceName name = audio.defaultOutputDeviceName();
    ASSERT_TRUE(std::holds_alternative<AudioSystemFailure>(name));
    EXPECT_EQ(std::get<AudioSystemFailure>(name).step, Step::defaultDevice);
    ::close(listener);
}

// The demo's helper: a private server whose default output looks like the interface.
TEST(PrivatePulseAudioScriptTest, StartsAServerWithTheInterfaceAsDefaultOutput) {
    ScratchFolder folder;
    const ChildProcess::Finished started = ChildProcess::run(
        "/bin/bash", {std::string(FADEWELL_SOURCE_DIR) + "/scripts/start-private-pulseaudio.sh",
                      (folder.path() / "pulse").string()});
    ASSERT_EQ(started.exitCode, 0) << started.output;

    std::string server;
    pid_t pid = 0;
    std::stringstream lines(started.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("export PULSE_SERVER=", 0) == 0) {
            server = line.substr(std::string("export PULSE_SERVER=").size());
        } else if (line.rfind("FADEWELL_PULSEAUDIO_PID=", 0) == 0) {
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
                return !(stat >> pidText >> name >> state) || state == "Z";
            });
        }
    } stop{pid};
    ASSERT_FALSE(server.empty()) << started.output;

    PulseAudioSystem audio(server);
    CapturingLog log;
    MemorySettingsStore defaults;
    OutputDeviceTracker tracker(log.log(), audio, defaults);
    EXPECT_EQ(std::get<std::string>(audio.defaultOutputDeviceName()),
              "Universal Audio Thunderbolt");
    EXPECT_TRUE(tracker.defaultOutputIsInterface());
    tracker.refreshAllAudioDevices();
    EXPECT_EQ(tracker.allAudioDevices(),
              (std::vector<SimpleAudioDevice>{{"ua", "Universal Audio Thunderbolt", true},
                                              {"speakers", "Built-in Speakers", false}}));
}

}  // namespace
}  // namespace fadewell::test
