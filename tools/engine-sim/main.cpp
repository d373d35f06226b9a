// fadewell-engine-sim: serves a fixture device tree on 127.0.0.1 the way the mixer engine
// would, for the demo and the integration tests.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "FixtureLoader.h"
#include "MixerEngine.h"
#include "SimOptions.h"
#include "SimServer.h"

namespace {

// The signal handler's only way out: one byte into the self-pipe that the poll loop watches.
int stopPipeWriteEnd = -1;
// Its read end, which a write to standard output also watches (and leaves for the loop).
int stopPipeReadEnd = -1;

void onStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto ignored = ::write(stopPipeWriteEnd, &byte, 1);
}

// The fixtures folder: the one installed beside the simulator (BINDIR/../share/fadewell/fixtures)
// when it exists, else the source tree's that it was built from.
std::filesystem::path fixtureFolder() {
    std::error_code error;
#ifdef FADEWELL_SIM_INSTALLED_FIXTURE_DIR
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto installed =
            (self.parent_path() / FADEWELL_SIM_INSTALLED_FIXTURE_DIR).lexically_normal();
        if (std::filesystem::is_directory(installed, error)) {
            return installed;
        }
    }
#endif
#ifdef FADEWELL_SIM_FIXTURE_DIR
    return FADEWELL_SIM_FIXTURE_DIR;
#else
    return {};
#endif
}

// Plain file name first; a bare name like "apollo-x4" is looked up among the fixtures.
std::string fixturePathFor(const std::string& given) {
    const std::filesystem::path folder = fixtureFolder();
    if (given.empty()) {
        return folder.empty() ? std::string() : (folder / "apollo-twin-x.json").string();
    }
    std::error_code error;
    if (std::filesystem::exists(given, error) || given.find('/') != std::string::npos ||
        folder.empty()) {
        return given;
    }
    std::string name = given;
    if (!name.ends_with(".json")) {
        name += ".json";
    }
    return (folder / name).string();
}

bool stopRequested() {
    pollfd stop{stopPipeReadEnd, POLLIN, 0};
    return ::poll(&stop, 1, 0) > 0;
}

// One line to standard output. Whoever reads it may stop reading: the write then waits, but a
// stop signal still ends the simulator (the line is dropped and the loop sees the signal).
// Pieces no larger than PIPE_BUF go out once the pipe has room for them, so no write blocks.
void writeLine(std::string_view line) {
    static bool stopped = false;
    if (stopped) {
        return;
    }
    std::string text(line);
    text += '\n';
    std::size_t done = 0;
    while (done < text.size()) {
        pollfd fds[2] = {{STDOUT_FILENO, POLLOUT, 0}, {stopPipeReadEnd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if ((fds[1].revents & POLLIN) != 0 || stopRequested()) {
            stopped = true;
            return;
        }
        if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return;  // nobody reads any more: the line is lost, the simulator goes on
        }
        const std::size_t piece = std::min<std::size_t>(text.size() - done, PIPE_BUF);
        const ssize_t written = ::write(STDOUT_FILENO, text.data() + done, piece);
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace fadewell::sim;

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto parsed = parseOptions(arguments);
    if (!parsed.options) {
        std::cerr << "fadewell-engine-sim: " << parsed.error << '\n';
        return 2;
    }
    SimOptions options = *parsed.options;
    if (options.help) {
        std::cout << usageText();
        return 0;
    }
    if (options.version) {
        std::cout << "fadewell-engine-sim " << FADEWELL_VERSION << '\n';
        return 0;
    }

    const auto fixturePath = fixturePathFor(options.fixturePath);
    if (fixturePath.empty()) {
        std::cerr << "fadewell-engine-sim: no default fixture folder was built in; "
                     "pass --fixture FILE\n";
        return 1;
    }
    auto fixture = loadFixtureFile(fixturePath);
    if (!fixture.root) {
        std::cerr << "fadewell-engine-sim: cannot load the fixture: " << fixture.error << '\n';
        return 1;
    }

    int stopPipe[2];
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("fadewell-engine-sim: pipe");
        return 1;
    }
    stopPipeWriteEnd = stopPipe[1];
    stopPipeReadEnd = stopPipe[0];
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // A client that vanishes mid-write must not end the simulator.
    ::signal(SIGPIPE, SIG_IGN);

    MixerEngine engine(std::move(*fixture.root), writeLine);
    SimServer server(engine, options, stopPipe[0], writeLine);
    const int status = server.run();
    ::close(stopPipe[0]);
    ::close(stopPipe[1]);
    return status;
}
