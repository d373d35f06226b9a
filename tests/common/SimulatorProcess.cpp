/*
 * Starts the engine simulator as a child process with pipes on its standard input and output. A
 * reader thread splits the output into lines and, under mutex_, sorts them into received frames,
 * control answers and the listening port, then wakes changed_ after each batch. The constructor
 * blocks until a port appears or the output ends, and throws otherwise. control() writes one line
 * and waits for the next answer, and every wait method sleeps on changed_ with a predicate. stop()
 * ends the process before joining the reader, because the reader returns only at end of file on
 * the output pipe.
 */
#include "common/SimulatorProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <stdexcept>

extern char** environ;

namespace fadewell::test {

namespace {

// The port number is parsed from the text that follows this prefix.
constexpr std::string_view kListening = "listening on 127.0.0.1:";
constexpr auto kStartTimeout = 10s;
constexpr auto kStopGrace = 3s;

// A name containing '/' is used as a path; otherwise "apollo-twin-x" becomes
// FADEWELL_SOURCE_DIR/tools/engine-sim/fixtures/apollo-twin-x.json.
std::string fixturePath(const std::string& fixture) {
    if (fixture.find('/') != std::string::npos) {
        return fixture;
    }
    return std::string(FADEWELL_SOURCE_DIR "/tools/engine-sim/fixtures/") + fixture + ".json";
}

// Writing a control line to a simulator that has already gone must fail, not kill the test.
void ignoreBrokenPipes() {
    static std::once_flag once;
    // call_once sets the handler once for the whole test process; later constructions reuse it.
    // After this, a write to a dead child returns EPIPE.
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

// Loops over partial writes: if a 10-byte line gets 6 bytes written, the other 4 are written next.
// EINTR is retried, and any other error returns false.
bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const auto written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

SimulatorProcess::SimulatorProcess(std::string fixture, std::vector<std::string> arguments) {
    ignoreBrokenPipes();
    // Port 0 lets the simulator choose a port; the real one is read back from its "listening on"
    // line.
    std::vector<std::string> argv = {FADEWELL_BIN_DIR "/fadewell-engine-sim", "--port", "0",
                                     "--fixture", fixturePath(fixture)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // These pointers point into argv's strings, so argv must stay alive and unchanged until
    // posix_spawn returns.
    std::vector<char*> rawArgv;
    for (auto& argument : argv) {
        rawArgv.push_back(argument.data());
    }
    rawArgv.push_back(nullptr);

    int input[2];
    int output[2];
    // O_CLOEXEC keeps the child from inheriting the parent's pipe ends; only the dup2 copies on
    // stdin and stdout survive exec. Otherwise the child would hold its own stdin's write end and
    // never see end of file after closeControlInput().
    if (::pipe2(input, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    const int spawned =
        ::posix_spawn(&pid_, rawArgv[0], &actions, nullptr, rawArgv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    stdinFd_ = input[1];
    stdoutFd_ = output[0];
    if (spawned != 0) {
        // No child exists, so stop() must not signal or wait; it only closes the two pipe ends.
        pid_ = -1;
        stop();
        throw std::runtime_error(std::string("cannot start ") + rawArgv[0] + ": " +
                                 std::strerror(spawned));
    }
    // Started only after both descriptors are set, since readOutput reads stdoutFd_.
    reader_ = std::thread([this] { readOutput(); });

    std::unique_lock lock(mutex_);
    // Wakes either on the first port or on end of output, so a simulator that exits early fails at
    // once instead of after kStartTimeout.
    const bool listening =
        changed_.wait_for(lock, kStartTimeout, [this] { return port_ != 0 || outputEnded_; });
    if (!listening || port_ == 0) {
        std::string printed;
        for (const auto& line : lines_) {
            printed += line + "\n";
        }
        // Unlocked before stop(), because stop() joins the reader and the reader needs mutex_ to
        // finish.
        lock.unlock();
        stop();
        throw std::runtime_error("the engine simulator did not start listening; its output:\n" +
                                 printed);
    }
}

SimulatorProcess::~SimulatorProcess() {
    stop();
}

void SimulatorProcess::stop() {
    // SIGTERM first, polled every 5 ms for up to kStopGrace; then SIGKILL and a blocking waitpid,
    // so the child is always reaped.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
        int status = 0;
        pid_t reaped = 0;
        while ((reaped = ::waitpid(pid_, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        if (reaped == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    // Order matters: the reader is joined only after the child is gone, so its read reaches end of
    // file. stdoutFd_ is closed after the join, so the reader never reads a closed descriptor.
    if (stdinFd_ >= 0) {
        ::close(stdinFd_);
        stdinFd_ = -1;
    }
    if (reader_.joinable()) {
        reader_.join();
    }
    if (stdoutFd_ >= 0) {
        ::close(stdoutFd_);
        stdoutFd_ = -1;
    }
}

void SimulatorProcess::readOutput() {
    std::string pending;
    char buffer[65536];
    while (true) {
        const auto received = ::read(stdoutFd_, buffer, sizeof buffer);
        if (received < 0 && errno == EINTR) {
            continue;
        }
        if (received <= 0) {
            break;
        }
        // pending carries a partial line across reads: "ok a\nrec" yields "ok a" and keeps "rec"
        // for the next read.
        pending.append(buffer, static_cast<std::size_t>(received));
        std::size_t start = 0;
        std::vector<std::string> complete;
        for (auto end = pending.find('\n'); end != std::string::npos;
             end = pending.find('\n', start)) {
            complete.push_back(pending.substr(start, end - start));
            start = end + 1;
        }
        pending.erase(0, start);
        if (complete.empty()) {
            continue;
        }
        {
            // The whole batch is sorted under one lock, followed by a single notify.
            std::lock_guard lock(mutex_);
            for (auto& line : complete) {
                std::string_view view = line;
                if (view.starts_with("recv ")) {
                    // "recv <client> <frame>"
                    const auto space = view.find(' ', 5);
                    if (space != std::string_view::npos) {
                        frames_.emplace_back(view.substr(space + 1));
                    }
                } else if (view.starts_with("ok ") || view.starts_with("error: ")) {
                    answers_.push_back(line);
                } else if (view.starts_with(kListening) && port_ == 0) {
                    const auto digits = view.substr(kListening.size());
                    unsigned value = 0;
                    const auto result =
                        std::from_chars(digits.data(), digits.data() + digits.size(), value);
                    // Rejects 0, values above 65535 and text that starts with no digits.
                    if (result.ec == std::errc() && value > 0 && value <= 65535) {
                        port_ = static_cast<std::uint16_t>(value);
                    }
                }
                // Every line is kept here, whichever list it was also sorted into.
                lines_.push_back(std::move(line));
            }
        }
        changed_.notify_all();
    }
    {
        std::lock_guard lock(mutex_);
        // Set on end of file or on a read error, so every waiter's predicate can stop waiting.
        outputEnded_ = true;
    }
    changed_.notify_all();
}

std::string SimulatorProcess::address() const {
    // Meaningful only after a successful constructor, which guarantees port_ is nonzero.
    return "127.0.0.1:" + std::to_string(port_);
}

bool SimulatorProcess::control(const std::string& line, std::chrono::milliseconds timeout) {
    // Serializes callers, so each one's answer is the first to arrive after its own index.
    std::lock_guard serial(controlMutex_);
    std::size_t before = 0;
    {
        std::lock_guard lock(mutex_);
        // Its answer will appear at index `before`. lastAnswer_ is cleared so that a timeout
        // leaves "".
        before = answers_.size();
        lastAnswer_.clear();
    }
    // Every control must be exactly one line, so that it gets exactly one answer.
    if (line.empty() || line.find('\n') != std::string::npos || stdinFd_ < 0 ||
        !writeAll(stdinFd_, line + "\n")) {
        return false;
    }
    std::unique_lock lock(mutex_);
    // Fails on timeout, or when the output ended without any new answer.
    if (!changed_.wait_for(lock, timeout,
                           [&] { return answers_.size() > before || outputEnded_; }) ||
        answers_.size() <= before) {
        return false;
    }
    lastAnswer_ = answers_[before];
    // The answer is kept either way: "ok set x" for "set x" returns true, while "error: …" is
    // recorded and returns false.
    return lastAnswer_ == "ok " + line;
}

std::string SimulatorProcess::lastControlAnswer() const {
    std::lock_guard lock(mutex_);
    return lastAnswer_;
}

std::vector<std::string> SimulatorProcess::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

// Needs an exact match with a frame kept since the last clearFrames().
bool SimulatorProcess::waitForFrame(std::string_view text,
                                    std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        return std::find(frames_.begin(), frames_.end(), text) != frames_.end();
    });
}

// Counts all frames kept since the last clearFrames(), including earlier ones, not only new ones.
bool SimulatorProcess::waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return frames_.size() >= count; });
}

void SimulatorProcess::clearFrames() {
    std::lock_guard lock(mutex_);
    frames_.clear();
}

void SimulatorProcess::closeControlInput() {
    // Takes controlMutex_ so the descriptor is not closed in the middle of a control() write.
    std::lock_guard serial(controlMutex_);
    if (stdinFd_ >= 0) {
        ::close(stdinFd_);
        stdinFd_ = -1;
    }
}

// True once the reader has seen the output close.
bool SimulatorProcess::waitForExit(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return outputEnded_; });
}

std::vector<std::string> SimulatorProcess::outputLines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool SimulatorProcess::waitForLine(std::string_view line, std::size_t times,
                                   std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        // Counts exact repeats: times = 2 needs two equal lines.
        return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line)) >= times;
    });
}

}  // namespace fadewell::test
