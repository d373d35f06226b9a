/*
 * Runs a helper program in a forked child with a chosen environment, collecting its merged
 * standard output and error through a pipe on a reader thread. The constructor forks and starts
 * the reader; wait() polls waitpid and caches the exit code, which the destructor checks before
 * sending SIGTERM and then SIGKILL. output() and waitForOutput() read the shared buffer under the
 * mutex and wake on the condition variable that the reader notifies. run() covers the whole cycle
 * for a program expected to finish, and DBusSession uses a ChildProcess to start a private bus
 * daemon and read its address.
 */
#include "common/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "common/TestSupport.h"

extern char** environ;

namespace fadewell::test {

ChildProcess::ChildProcess(std::string program, std::vector<std::string> arguments,
                           std::map<std::string, std::string> environment,
                           std::vector<std::string> unsetEnvironment) {
    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of other programs started by exec; dup2 copies do not carry
    // the flag, so the child's standard output and error survive its own execve.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Build everything the child needs before forking: only async-signal-safe calls after it.
    std::map<std::string, std::string> env;
    // Starts from the current environment, then applies removals and then additions, so a name
    // that is both unset and given ends up with the given value.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            env[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& name : unsetEnvironment) {
        env.erase(name);
    }
    for (const auto& [name, value] : environment) {
        env[name] = value;
    }
    // envStrings and argStrings must live until the exec, because envp and argv point into their
    // buffers.
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : env) {
        envStrings.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& s : envStrings) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);
    // argv[0] is the program itself and execve does no PATH search, so program must be a full
    // path.
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& s : argStrings) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::dup2(pipeFds[1], STDERR_FILENO);
        // A child that reads its input sees end of file at once instead of the test's own input.
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, STDIN_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        // Reached only if execve failed; _exit skips atexit handlers and any stdio buffers copied
        // from the parent, and 127 is the shell's code for a program that could not be run.
        _exit(127);
    }
    ::close(pipeFds[1]);
    // The parent's write end is already closed, so the reader sees end of file once the child's
    // copies are closed.
    outputFd_ = pipeFds[0];
    reader_ = std::thread([this] { readOutput(); });
}

ChildProcess::~ChildProcess() {
    // A set exitCode_ means the child is already reaped; otherwise it gets five seconds after
    // SIGTERM before SIGKILL.
    if (!exitCode_) {
        ::kill(pid_, SIGTERM);
        if (!wait(5s)) {
            ::kill(pid_, SIGKILL);
            wait(5s);
        }
    }
    // Joined after the child has ended, since the reader stops only at end of file or a read
    // error.
    if (reader_.joinable()) {
        reader_.join();
    }
    ::close(outputFd_);
}

void ChildProcess::readOutput() {
    char buffer[4096];
    for (;;) {
        const auto got = ::read(outputFd_, buffer, sizeof buffer);
        // A read interrupted by a signal is retried; end of file (zero) or any other error ends
        // the thread.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        {
            std::lock_guard lock(mutex_);
            output_.append(buffer, static_cast<std::size_t>(got));
        }
        // Notified after the lock is released, so woken waiters can take it at once to check the
        // buffer.
        changed_.notify_all();
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (exitCode_) {
        return exitCode_;
    }
    int status = 0;
    const bool ended = waitUntil(
        [&] {
            // WNOHANG keeps each poll from blocking; waitUntil repeats it until the child is
            // reaped or the timeout passes.
            const auto result = ::waitpid(pid_, &status, WNOHANG);
            return result == pid_;
        },
        timeout);
    if (!ended) {
        return std::nullopt;
    }
    // A child killed by SIGTERM (15) gives 128 + 15 = 143, as a shell reports it.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exitCode_;
}

std::optional<int> ChildProcess::terminate(std::chrono::milliseconds timeout) {
    if (!exitCode_) {
        ::kill(pid_, SIGTERM);
    }
    return wait(timeout);
}

std::string ChildProcess::output() const {
    std::lock_guard lock(mutex_);
    return output_;
}

std::vector<std::string> ChildProcess::outputLines() const {
    std::vector<std::string> lines;
    std::istringstream in(output());
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool ChildProcess::waitForOutput(std::string_view text, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so text that is already there returns true at
    // once; otherwise each append by the reader wakes it to check again.
    return changed_.wait_for(lock, timeout,
                             [&] { return output_.find(text) != std::string::npos; });
}

ChildProcess::Finished ChildProcess::run(std::string program, std::vector<std::string> arguments,
                                         std::map<std::string, std::string> environment,
                                         std::vector<std::string> unsetEnvironment,
                                         std::chrono::milliseconds timeout) {
    ChildProcess process(std::move(program), std::move(arguments), std::move(environment),
                         std::move(unsetEnvironment));
    const auto code = process.wait(timeout);
    // Joined before reading, so the result holds everything the child wrote; on timeout the code
    // is -1 and the destructor ends the process.
    if (process.reader_.joinable()) {
        process.reader_.join();
    }
    return {code.value_or(-1), process.output()};
}

DBusSession::DBusSession() {
    daemon_ = std::make_unique<ChildProcess>(
        "/usr/bin/dbus-daemon",
        std::vector<std::string>{"--session", "--nofork", "--print-address=1"});
    // --print-address=1 writes the address and a newline to standard output, so both are awaited
    // before the lines are parsed.
    if (!daemon_->waitForOutput("unix:", 10s) || !daemon_->waitForOutput("\n", 10s)) {
        throw std::runtime_error("dbus-daemon did not start: " + daemon_->output());
    }
    for (const auto& line : daemon_->outputLines()) {
        // When several lines start with "unix:", the last one is kept.
        if (line.starts_with("unix:")) {
            address_ = line;
        }
    }
    if (address_.empty()) {
        throw std::runtime_error("dbus-daemon printed no address: " + daemon_->output());
    }
}

}  // namespace fadewell::test
