#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fadewell::test {

using namespace std::chrono_literals;

// Runs the engine simulator (fadewell-engine-sim) on an ephemeral loopback port for one test
// and reads its standard output on a thread. Tests that use it list fadewell-engine-sim in
// the DEPENDS of fadewell_add_gtest so the binary is built first.
class SimulatorProcess final {
  public:
    // `fixture`: a file name in tools/engine-sim/fixtures without ".json" ("apollo-x8-two-units"),
    // or a path. `arguments`: further options ("--chunk", "3"). Throws std::runtime_error with
    // the simulator's output when it does not start listening.
    explicit SimulatorProcess(std::string fixture = "apollo-twin-x",
                              std::vector<std::string> arguments = {});
    ~SimulatorProcess();  // SIGTERM, SIGKILL after a grace period, then reaps the process

    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    std::uint16_t port() const { return port_; }
    std::string address() const;  // "127.0.0.1:PORT"

    // Sends one control line and waits for its answer; true when it was "ok <line>".
    bool control(const std::string& line, std::chrono::milliseconds timeout = 5s);
    // The answer to the last control line ("ok …", "error: …" or "" after a timeout).
    std::string lastControlAnswer() const;

    // Frames the simulator received from any client, in order, since the last clearFrames().
    std::vector<std::string> frames() const;
    bool waitForFrame(std::string_view text, std::chrono::milliseconds timeout = 5s) const;
    bool waitForFrames(std::size_t count, std::chrono::milliseconds timeout = 5s) const;
    void clearFrames();

    // Closes the simulator's standard input, as running it in the background does.
    void closeControlInput();
    // Waits until the simulator has ended on its own (its output closed).
    bool waitForExit(std::chrono::milliseconds timeout = 5s) const;

    // Every line of standard output so far, and waiting for one to appear `times` times.
    std::vector<std::string> outputLines() const;
    bool waitForLine(std::string_view line, std::size_t times = 1,
                     std::chrono::milliseconds timeout = 5s) const;

  private:
    void readOutput();
    void stop();

    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int stdoutFd_ = -1;
    std::uint16_t port_ = 0;
    std::thread reader_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::vector<std::string> frames_;
    std::vector<std::string> answers_;
    std::string lastAnswer_;
    bool outputEnded_ = false;

    std::mutex controlMutex_;
};

}  // namespace fadewell::test
