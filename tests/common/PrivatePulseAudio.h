#pragma once

// A PulseAudio server a test starts for itself.

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/ChildProcess.h"
#include "common/PrivateXvfb.h"
#include "common/TemporaryFolder.h"
#include "common/TestSupport.h"

namespace fadewell::test {

struct NullSink {
    std::string name;
    std::string description;
};

// A PulseAudio server of the test's own with null sinks (the first one the default), anonymous
// clients on a socket in a short private folder. Stopped with the object.
class PrivatePulseAudio final {
  public:
    explicit PrivatePulseAudio(const std::vector<NullSink>& sinks) {
        const std::string pulseaudio = findProgram("pulseaudio");
        pactl_ = findProgram("pactl");
        if (pulseaudio.empty() || pactl_.empty()) {
            problem_ = "pulseaudio or pactl is not installed (scripts/install-deps.sh)";
            return;
        }
        const auto runtime = folder_.path() / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::create_directories(folder_.path() / "home");
        address_ = "unix:" + (runtime / "native").string();
        const auto script = folder_.path() / "server.pa";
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
        pulseaudio_ = pulseaudio;
        script_ = script;
        runtime_ = runtime;
        start();
    }

    // Ends the server (its clients see it go away).
    void stop() { daemon_.reset(); }
    // Starts it again on the same address, with the sinks it started with.
    void restart() {
        stop();
        start();
    }
    // The server's process id (0 when it is stopped).
    pid_t pid() const { return daemon_ ? daemon_->pid() : 0; }
    ~PrivatePulseAudio() {
        // Gone before its folder is removed.
        if (daemon_) {
            daemon_->terminate();
        }
    }

    PrivatePulseAudio(const PrivatePulseAudio&) = delete;
    PrivatePulseAudio& operator=(const PrivatePulseAudio&) = delete;

    // Empty while the server runs; otherwise why it does not.
    const std::string& problem() const { return problem_; }
    // For PULSE_SERVER.
    const std::string& address() const { return address_; }

    ChildProcess::Finished pactl(std::vector<std::string> arguments) const {
        return ChildProcess::run(pactl_, std::move(arguments),
                                 environment({{"PULSE_SERVER", address_}}), {}, 10s);
    }

  private:
    void start() {
        // The idle exit only ends a server whose test died before stopping it.
        daemon_ = std::make_unique<ChildProcess>(
            pulseaudio_,
            std::vector<std::string>{"-n", "--daemonize=no", "--exit-idle-time=300",
                                     "--log-target=file:" + log_.string(), "-F", script_.string()},
            environment({{"PULSE_RUNTIME_PATH", runtime_.string()}}),
            std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS", "DISPLAY"});
        if (!waitUntil([&] { return pactl({"info"}).exitCode == 0; }, 10s)) {
            std::ifstream in(log_);
            std::stringstream text;
            text << in.rdbuf();
            problem_ = "the private PulseAudio server did not start; its log:\n" + text.str();
        }
    }

    std::map<std::string, std::string> environment(std::map<std::string, std::string> extra) const {
        const std::string home = (folder_.path() / "home").string();
        extra["HOME"] = home;
        extra["XDG_CONFIG_HOME"] = home + "/.config";
        return extra;
    }

    TemporaryFolder folder_;
    std::string pulseaudio_;
    std::filesystem::path script_;
    std::filesystem::path runtime_;
    std::string pactl_;
    std::string address_;
    std::filesystem::path log_;
    std::string problem_;
    std::unique_ptr<ChildProcess> daemon_;
};

}  // namespace fadewell::test
