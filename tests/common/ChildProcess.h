#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fadewell::test {

using namespace std::chrono_literals;

// A program of ours run by a test: arguments and extra environment given, standard output and
// standard error collected (merged) on a thread. The destructor ends it (SIGTERM, then SIGKILL)
// and reaps it.
class ChildProcess final {
  public:
    ChildProcess(std::string program, std::vector<std::string> arguments,
                 std::map<std::string, std::string> environment = {},
                 std::vector<std::string> unsetEnvironment = {});
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits for the process to end; its exit code (128 + signal when killed), or nullopt on
    // timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout = 10s);
    // Sends SIGTERM and waits.
    std::optional<int> terminate(std::chrono::milliseconds timeout = 10s);

    pid_t pid() const { return pid_; }
    std::string output() const;
    std::vector<std::string> outputLines() const;
    bool waitForOutput(std::string_view text, std::chrono::milliseconds timeout = 10s) const;

    // Runs a program to its end and returns its exit code and output.
    struct Finished {
        int exitCode = -1;
        std::string output;
    };
    static Finished run(std::string program, std::vector<std::string> arguments,
                        std::map<std::string, std::string> environment = {},
                        std::vector<std::string> unsetEnvironment = {},
                        std::chrono::milliseconds timeout = 20s);

  private:
    void readOutput();

    pid_t pid_ = -1;
    int outputFd_ = -1;
    std::optional<int> exitCode_;
    std::thread reader_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string output_;
};

// A private D-Bus session bus for one test.
class DBusSession final {
  public:
    DBusSession();
    const std::string& address() const { return address_; }

  private:
    std::unique_ptr<ChildProcess> daemon_;
    std::string address_;
};

}  // namespace fadewell::test
