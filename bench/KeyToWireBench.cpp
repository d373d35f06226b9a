// Key-to-wire latency: from a key press injected with XTest on a private Xvfb to the engine
// command's frame arriving at a loopback TCP server, p50 and p99 over many presses.
//
//   (a) Fadewell's path: X11HotKeyService -> main queue -> ShortcutRegistry -> the "volumeUp" /
//       "volumeDown" key-down handlers of ShortcutActions -> KeyRepeat's first step on its own
//       thread -> VolumeControl::changeVolume (output routing asked) -> main queue ->
//       sendTaperedLevel -> EngineLink -> TCP. The model holds a selected Apollo Twin X with a
//       known taper position, fed through the real MessageDispatcher with the messages an engine
//       sends during discovery. Two variants of the routing decision: a stand-in that always
//       answers "the interface" (the path without the audio system), and the real
//       OutputDeviceTracker over PulseAudio against a private server whose default sink is the
//       interface (when pulseaudio is installed).
//   (b) A floor: a minimal Xlib client that grabs the same keys and writes one fixed frame to its
//       own socket on each press.
//
// Presses alternate F12 (volume up) and F11 (volume down), so the level stays inside 0 ... 1.
// Each press is released, and its release seen, before the next one.
//
//   key_to_wire_bench [PRESSES]     (default 1000)

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "actions/LoggingKeyPoster.h"
#include "actions/SwitchActions.h"
#include "actions/VolumeControl.h"
#include "app/HeadlessAlertPresenter.h"
#include "app/LoggingOverlay.h"
#include "app/OnScreenDisplay.h"
#include "audio_devices/OutputDeviceTracker.h"
#include "common/MemorySettingsStore.h"
#include "engine/EngineLink.h"
#include "model/ContentViewModel.h"
#include "model/MessageDispatcher.h"
#include "platform/linux/PulseAudioSystem.h"
#include "platform/linux/X11HotKeyService.h"
#include "support/Log.h"
#include "support/ManualMainQueue.h"
#include "triggers/KeyRepeat.h"
#include "triggers/ShortcutActions.h"
#include "triggers/ShortcutRegistry.h"

// Xlib last: its macros clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// The environment of this process, copied by Child into each program it starts before the extra
// entries are added.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every frame the bench counts as the answer to a press starts with this text; the floor client
// writes it followed by 0.5, so both paths are matched the same way.
const std::string taperedPrefix = "set /devices/0/outputs/4/CRMonitorLevelTapered/value ";

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "key_to_wire_bench: %s\n", why.c_str());
    std::exit(1);
}

// Returns the first executable with this name in the PATH folders, or an empty string when none
// has it. PATH falls back to /usr/bin:/bin when unset, and empty entries are skipped: for "/a::/b"
// only /a/name and /b/name are tried.
std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The <= bound lets a trailing colon give one last empty folder, which is skipped before npos
    // ends the loop.
    while (start <= folders.size()) {
        const auto colon = folders.find(':', start);
        const std::string folder = folders.substr(start, colon - start);
        if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) {
            return folder + "/" + name;
        }
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    return {};
}

// A program of the bench's own, ended (SIGTERM, then SIGKILL) and reaped with the object.
class Child final {
  public:
    // argv[0] must be a full path because execve does not search PATH; the child's standard
    // streams go to /dev/null and a failed exec ends it with status 127.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment) {
        // The char* arrays point into local string copies that live until the constructor returns;
        // building them before fork leaves the child only open, dup2, execve and _exit to call.
        std::vector<char*> args;
        std::vector<std::string> copy = argv;
        for (auto& a : copy) {
            args.push_back(a.data());
        }
        args.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            env.emplace_back(*e);
        }
        // Extra entries come after the inherited ones, so a name set in both appears twice in
        // envp.
        env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
        std::vector<char*> envp;
        for (auto& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int devNull = ::open("/dev/null", O_RDWR);
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        if (pid_ < 0) {
            fail("fork failed");
        }
    }
    // SIGTERM first, then waitpid polled every 10 ms for up to 300 rounds, about 3 s; a child
    // still running after that gets SIGKILL and a blocking wait, so it is reaped before the object
    // goes.
    ~Child() {
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 300; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

  private:
    pid_t pid_ = -1;
};

// Xvfb on a free display number (it reports the number on a pipe).
class Xvfb final {
  public:
    // With -displayfd, Xvfb picks a free display itself and writes its number and a newline to the
    // given descriptor.
    Xvfb() {
        const std::string program = findProgram("Xvfb");
        if (program.empty()) {
            fail("Xvfb is not installed");
        }
        // Xvfb writes its display number to the pipe's write end, which the child inherits.
        int fds[2];
        if (::pipe(fds) != 0) {
            fail("pipe failed");
        }
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        // Only the write end reaches Xvfb: the read end is close-on-exec, and the parent closes
        // its copy of the write end after the fork, so an Xvfb that exits without writing gives
        // end of file and an empty number.
        process_ = std::make_unique<Child>(
            std::vector<std::string>{program, "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     "640x480x24", "-nolisten", "tcp"},
            std::vector<std::string>{});
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(fds[0]);
        if (number.empty()) {
            fail("Xvfb did not start");
        }
        display_ = ":" + number;
        // Waits for the display's local socket file for up to 500 rounds of 10 ms, about 5 s, and
        // goes on regardless after that.
        for (int i = 0; i < 500 && !std::filesystem::exists("/tmp/.X11-unix/X" + number); ++i) {
            std::this_thread::sleep_for(10ms);
        }
    }
    const std::string& display() const { return display_; }

  private:
    std::unique_ptr<Child> process_;
    std::string display_;
};

// A private PulseAudio server whose default sink is named like the interface.
class PrivatePulse final {
  public:
    // Leaves ready() false, and main skips the variant, when pulseaudio is missing, the temporary
    // folder cannot be made or the server never answers.
    PrivatePulse() {
        const std::string pulseaudio = findProgram("pulseaudio");
        if (pulseaudio.empty()) {
            return;
        }
        char pattern[] = "/tmp/fadewell-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            return;
        }
        folder_ = pattern;
        std::filesystem::create_directories(folder_ / "runtime");
        std::filesystem::create_directories(folder_ / "home");
        // The script allows anonymous access on the native socket and adds a null sink named ua
        // with the interface's description, made the default sink.
        std::ofstream(folder_ / "server.pa")
            << "load-module module-native-protocol-unix auth-anonymous=1\n"
               "load-module module-null-sink sink_name=ua "
               "sink_properties=\"device.description='Universal Audio Thunderbolt'\"\n"
               "set-default-sink ua\n";
        // PULSE_RUNTIME_PATH and HOME point into the temporary folder, keeping the server's socket
        // and state there; address_ names the socket it creates under runtime.
        process_ = std::make_unique<Child>(
            std::vector<std::string>{pulseaudio, "-n", "--daemonize=no", "--exit-idle-time=300",
                                     "-F", (folder_ / "server.pa").string()},
            std::vector<std::string>{"PULSE_RUNTIME_PATH=" + (folder_ / "runtime").string(),
                                     "HOME=" + (folder_ / "home").string()});
        address_ = "unix:" + (folder_ / "runtime" / "native").string();
        fadewell::PulseAudioSystem probe(address_);
        // Ready once the default output name comes back as a string, polled up to 100 times every
        // 50 ms, about 5 s.
        for (int i = 0; i < 100; ++i) {
            if (std::holds_alternative<std::string>(probe.defaultOutputDeviceName())) {
                ready_ = true;
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
    }
    ~PrivatePulse() {
        // The server is ended before its folder is removed; the error_code overload keeps a failed
        // removal from throwing out of the destructor.
        process_.reset();
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    bool ready() const { return ready_; }
    const std::string& address() const { return address_; }

  private:
    std::filesystem::path folder_;
    std::unique_ptr<Child> process_;
    std::string address_;
    bool ready_ = false;
};

// Accepts any number of clients on 127.0.0.1 and timestamps every NUL-terminated frame as it
// arrives.
class FrameServer final {
  public:
    // Binding to port 0 lets the kernel pick a free port, read back with getsockname. The stop
    // pipe is the second descriptor run polls, so one byte written to it ends the thread.
    FrameServer() {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listenFd_, 8) != 0) {
            fail("cannot listen");
        }
        socklen_t length = sizeof address;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
            fail("pipe failed");
        }
        thread_ = std::thread([this] { run(); });
    }
    ~FrameServer() {
        const char byte = 0;
        (void)!::write(stopPipe_[1], &byte, 1);
        // Descriptors are closed only after the join, so run never polls a closed one.
        thread_.join();
        for (const int fd : {listenFd_, stopPipe_[0], stopPipe_[1]}) {
            ::close(fd);
        }
    }

    std::uint16_t port() const { return port_; }

    // The number of frames so far; measure takes it as a mark so later searches skip older frames.
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return frames_.size();
    }

    // The arrival time of the first frame at or after position `from` that starts with
    // `prefix`; nullopt after the timeout.
    std::optional<Clock::time_point> waitFor(std::size_t from, const std::string& prefix,
                                             std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        std::optional<Clock::time_point> found;
        // The predicate rescans from `from` on every wake and takes the earliest matching frame,
        // so a frame already there returns at once with its own arrival time, not the time of the
        // call.
        arrived_.wait_for(lock, timeout, [&] {
            for (std::size_t i = from; i < frames_.size(); ++i) {
                if (frames_[i].text.starts_with(prefix)) {
                    found = frames_[i].at;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // How many frames starting with `prefix` arrived at or after `from`.
    std::size_t countFrom(std::size_t from, const std::string& prefix) const {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (std::size_t i = from; i < frames_.size(); ++i) {
            n += frames_[i].text.starts_with(prefix) ? 1 : 0;
        }
        return n;
    }

  private:
    struct Frame {
        std::string text;
        Clock::time_point at;
    };

    // fds[0] is the listening socket, fds[1] the stop pipe and fds[2...] the clients, with
    // pending[i - 2] holding the bytes of client i's unfinished frame.
    void run() {
        std::vector<pollfd> fds{{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        std::vector<std::string> pending;  // per client, parallel to fds[2...]
        char buffer[65536];
        for (;;) {
            // A failed poll, such as one interrupted by a signal, is retried.
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                continue;
            }
            // One time is taken as poll returns, before any accept or recv, and given to every
            // frame completed in this round.
            const auto now = Clock::now();
            // The stop pipe is checked first, so data still unread at that moment is not recorded.
            if (fds[1].revents != 0) {
                break;
            }
            if ((fds[0].revents & POLLIN) != 0) {
                const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    fds.push_back({client, POLLIN, 0});
                    pending.emplace_back();
                }
            }
            for (std::size_t i = 2; i < fds.size(); ++i) {
                if (fds[i].revents == 0) {
                    continue;
                }
                const auto got = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    ::close(fds[i].fd);
                    // Entries are never erased, which keeps fds and pending parallel; POSIX poll
                    // skips negative descriptors.
                    fds[i].fd = -1;  // poll ignores it from now on
                    continue;
                }
                std::string& text = pending[i - 2];
                text.append(buffer, static_cast<std::size_t>(got));
                // Splits at each NUL and keeps the tail: with "ab" pending and "c\0de\0f"
                // received, frames "abc" and "de" are added and "f" stays for the next recv.
                std::size_t start = 0;
                std::lock_guard lock(mutex_);
                for (auto end = text.find('\0'); end != std::string::npos;
                     end = text.find('\0', start)) {
                    frames_.push_back({text.substr(start, end - start), now});
                    start = end + 1;
                }
                text.erase(0, start);
            }
            // Waiters are woken after every round, whether or not a frame was added, and recheck
            // their own condition.
            arrived_.notify_all();
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].fd >= 0) {
                ::close(fds[i].fd);
            }
        }
    }

    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Frame> frames_;
};

// Presses keys through XTest on a connection of its own.
class Injector final {
  public:
    // A connection of its own keeps injected events apart from the connections that grab the keys.
    explicit Injector(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
        if (display_ == nullptr) {
            fail("cannot open " + display);
        }
    }
    ~Injector() { XCloseDisplay(display_); }
    Injector(const Injector&) = delete;
    Injector& operator=(const Injector&) = delete;

    // XKeysymToKeycode gives 0 when the keysym has no key on the display.
    KeyCode keycode(KeySym keysym) const { return XKeysymToKeycode(display_, keysym); }

    // The moment just before the press left for the X server.
    Clock::time_point press(KeyCode key) {
        // The time is taken before the request is sent, and XFlush sends it without waiting for
        // the server, so the measured span starts before the X server sees the press.
        const auto at = Clock::now();
        XTestFakeKeyEvent(display_, key, True, CurrentTime);
        XFlush(display_);
        return at;
    }
    void release(KeyCode key) {
        XTestFakeKeyEvent(display_, key, False, CurrentTime);
        // XSync waits until the server has processed the release, so the next press cannot
        // overtake it.
        XSync(display_, False);
    }

  private:
    Display* display_;
};

struct Result {
    std::string name;
    std::vector<double> microseconds;
    std::size_t extraFrames = 0;  // frames beyond one per press (repeats that should not be)
    std::size_t missed = 0;       // presses whose frame never came
};

// Nearest-rank percentile on a sorted copy: for 1000 values p 0.5 gives rank 500 and index 499; p
// 0 gives index 0, the minimum, and p 1 index size - 1, the maximum. Empty input gives 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// Counts handler runs so that the driver can wait for a release to be handled.
struct Counter {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t value = 0;

    void add() {
        {
            std::lock_guard lock(mutex);
            ++value;
        }
        changed.notify_all();
    }
    // The count only grows, so waitFor(n) asks for the n-th event since the counter was made; it
    // returns false when the timeout passes first.
    bool waitFor(std::size_t target, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return value >= target; });
    }
};

// The same press/measure/release loop for every path. `released` waits until the path has seen
// release number n.
Result measure(const std::string& name, Injector& injector, FrameServer& server, int presses,
               const std::function<bool(std::size_t)>& released) {
    // The first 20 presses are not timed, but their frames and misses still count toward
    // extraFrames and missed.
    Result result{name, {}, 0, 0};
    const KeyCode up = injector.keycode(XK_F12);
    const KeyCode down = injector.keycode(XK_F11);
    const int warmUp = 20;
    // Frames from earlier paths on the same server stay in its list, so the final count starts
    // from here.
    const std::size_t firstFrame = server.count();
    for (int i = 0; i < warmUp + presses; ++i) {
        // Even presses are F12 and odd ones F11, starting with up, so up and down alternate.
        const KeyCode key = i % 2 == 0 ? up : down;
        // Frames from before this press are excluded by starting the search at this mark.
        const std::size_t mark = server.count();
        const auto pressed = injector.press(key);
        const auto arrived = server.waitFor(mark, taperedPrefix, 2s);
        injector.release(key);
        // released gets the total number of presses so far, i + 1, because a path's counter never
        // resets; waiting for the release keeps presses from overlapping.
        if (!released(static_cast<std::size_t>(i) + 1)) {
            fail(name + ": a release was never handled");
        }
        // A press without a frame is counted but not timed, and the loop goes on with the next
        // one.
        if (!arrived) {
            ++result.missed;
            continue;
        }
        if (i >= warmUp) {
            result.microseconds.push_back(
                std::chrono::duration<double, std::micro>(*arrived - pressed).count());
        }
    }
    const std::size_t frames = server.countFrom(firstFrame, taperedPrefix);
    // Missed presses leave the expected count: with 1020 presses, none missed and 1023 matching
    // frames, extraFrames is 3; fewer frames than expected gives 0.
    const auto expected = static_cast<std::size_t>(warmUp + presses) - result.missed;
    result.extraFrames = frames > expected ? frames - expected : 0;
    return result;
}

// An output routing that always answers "the interface": the path without the audio system.
class InterfaceIsDefault final : public fadewell::OutputRouting {
  public:
    bool defaultOutputIsInterface() override { return true; }
};

// The shape the dispatcher takes, an object with path and data, with no NUL because these go
// straight to handleMessage.
std::string engineMessage(const std::string& path, const nlohmann::json& data) {
    return nlohmann::json{{"path", path}, {"data", data}}.dump();
}

// Fadewell's objects as the application wires them for global shortcuts and volume steps.
Result measureFadewell(const std::string& name, const std::string& display, FrameServer& server,
                       Injector& injector, int presses, fadewell::OutputRouting& routing) {
    using namespace fadewell;
    // A log that drops every line, so logging adds no output on the measured path.
    Log log([](std::string_view) {});
    ManualMainQueue queue;
    MemorySettingsStore settings;
    // The on-screen volume display is switched off in the settings before the display objects are
    // built.
    settings.set("onScreenVolumeDisplay", false);
    LoggingOverlay overlay(log);
    OnScreenDisplay osd(log, settings, &overlay);
    HeadlessAlertPresenter alerts(log, false);
    LoggingKeyPoster keys(log);
    std::unique_ptr<MessageDispatcher> dispatcher;
    // The engine address is the frame server, so each frame the link writes is timestamped there;
    // messages coming back are ignored.
    EngineLink link(EngineAddress{"127.0.0.1", server.port()}, log, [](std::string) {});
    ContentViewModel model(log, link, settings);
    const Subscription overlayFollowsModel = osd.follow(model);
    dispatcher = std::make_unique<MessageDispatcher>(log, queue, link, model);
    SwitchActions switches(model, link, queue, log, "/nonexistent/UA Mixer Engine.ini");
    VolumeControl volume(model, link, routing, keys, switches, queue, log);
    SteadyRepeatSleeper sleeper;
    // KeyRepeat is held through a pointer so it can be destroyed before the last queue drain at
    // the end.
    auto repeat =
        std::make_unique<KeyRepeat>(ShortcutActions::repeatSteps(volume, model, keys), sleeper);
    ShortcutActions actions(model, volume, switches, *repeat, keys, routing, link);
    X11HotKeyService hotKeys(queue, log, display);
    if (!hotKeys.available()) {
        fail("Fadewell's hot-key service cannot reach " + display);
    }
    ShortcutRegistry shortcuts(settings, hotKeys, alerts, log);

    // Count releases as they are handled, after the real key-up handlers.
    Counter releases;
    auto table = actions.table();
    for (const char* key : {"volumeUp", "volumeDown"}) {
        auto& handlers = table[key];
        // Each key-up handler becomes one that runs the original first and then counts, so the
        // count moves only once the real release work is done; the table is registered only after
        // this change.
        handlers.onKeyUp = [inner = handlers.onKeyUp, &releases] {
            inner();
            releases.add();
        };
    }
    shortcuts.registerHandlers(table);
    shortcuts.bindShortcut("volumeUp", Shortcut{XK_F12, 0});
    shortcuts.bindShortcut("volumeDown", Shortcut{XK_F11, 0});

    // Connected, a device selected and its monitor level known, as after discovery.
    link.connectToEngine();
    // Waits up to 500 rounds of 10 ms, about 5 s, for the connection, then goes on either way.
    for (int i = 0; i < 500 && !link.connectedToServer(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    const std::string output = "/devices/0/outputs/4";
    // Replays discovery: no talkback, device 0 online and named Apollo Twin X, its output 4 as a
    // monitor, its level, a tapered position of 0.5 and no mute.
    for (const std::string& message :
         {engineMessage("/TalkbackMaster/value", false),
          engineMessage("/devices", {{"children", {{"0", nlohmann::json::object()}}}}),
          engineMessage("/devices/0", {{"properties",
                                        {{"DeviceHwID", {{"value", 1234}}},
                                         {"DeviceOnline", {{"value", true}}},
                                         {"DeviceName", {{"value", "Apollo Twin X"}}},
                                         {"MultiUnitOrder", {{"value", 0}}},
                                         {"DeviceTypeID", {{"value", "Apollo Twin X"}}}}}}),
          engineMessage(output, {{"properties", {{"IOType", {{"value", "Monitor"}}}}}}),
          engineMessage(output + "/CRMonitorLevel/value", -20.0),
          engineMessage(output + "/CRMonitorLevelTapered/value", 0.5),
          engineMessage(output + "/Mute/value", false)}) {
        dispatcher->handleMessage(message);
        // Draining after each message runs the work it posted on this thread before the next one
        // arrives.
        queue.drain();
    }
    // Stops the bench if the replay did not leave a tapered level and a device in the model.
    if (!model.state().CRMonitorLevelTapered || !model.state().uaDevice) {
        fail("the model did not take the device");
    }

    // From here on another thread is the main thread.
    std::atomic<bool> stop{false};
    // From here this thread serves the queue in 50 ms slices until stop is set, while the calling
    // thread drives the presses.
    std::thread mainThread([&] {
        while (!stop) {
            queue.runUntil([&] { return stop.load(); }, 50ms);
        }
    });
    Result result = measure(name, injector, server, presses,
                            [&](std::size_t n) { return releases.waitFor(n, 5s); });
    stop = true;
    // The empty task wakes the queue so the thread sees stop without waiting out its slice.
    queue.post([] {});
    mainThread.join();
    // The repeat is destroyed first and the queue drained after, so work left on the queue runs
    // here before the objects go out of scope.
    repeat.reset();
    queue.drain();
    return result;
}

// The floor: one Xlib client that grabs the keys and writes a fixed frame on each press.
Result measureFloor(const std::string& display, FrameServer& server, Injector& injector,
                    int presses) {
    // A separate Xlib connection that grabs F12 and F11 on the root window under any modifiers;
    // the XSync makes the grabs take effect before the first press.
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) {
        fail("cannot open " + display);
    }
    const Window root = DefaultRootWindow(x);
    for (const KeySym keysym : {XK_F12, XK_F11}) {
        XGrabKey(x, XKeysymToKeycode(x, keysym), AnyModifier, root, False, GrabModeAsync,
                 GrabModeAsync);
    }
    XSync(x, False);

    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server.port());
    if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        fail("the floor client cannot connect");
    }
    // The same tapered prefix as Fadewell's frames, so measure matches both the same way.
    const std::string frame = taperedPrefix + "0.5" + '\0';

    int stopPipe[2];
    if (::pipe2(stopPipe, O_CLOEXEC) != 0) {
        fail("pipe failed");
    }
    Counter releases;
    std::thread reader([&] {
        pollfd fds[2] = {{ConnectionNumber(x), POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        for (;;) {
            // Events Xlib has already read into its own queue do not show on the socket, so they
            // are handled before poll blocks.
            while (XPending(x) > 0) {
                XEvent event;
                XNextEvent(x, &event);
                if (event.type == KeyPress) {
                    (void)!::send(sock, frame.data(), frame.size(), MSG_NOSIGNAL);
                } else if (event.type == KeyRelease) {
                    releases.add();
                }
            }
            ::poll(fds, 2, -1);
            // A byte on the stop pipe ends the thread; the pipe and socket are closed only after
            // the join.
            if (fds[1].revents != 0) {
                return;
            }
        }
    });
    Result result = measure("floor: minimal Xlib grab + write", injector, server, presses,
                            [&](std::size_t n) { return releases.waitFor(n, 5s); });
    const char byte = 0;
    (void)!::write(stopPipe[1], &byte, 1);
    reader.join();
    ::close(stopPipe[0]);
    ::close(stopPipe[1]);
    ::close(sock);
    XCloseDisplay(x);
    return result;
}

// Minimum and maximum come from percentiles 0 and 1; missed and extra counts are printed only when
// one is nonzero.
void print(const Result& r) {
    std::printf("%-62s p50 %8.1f us   p99 %8.1f us   min %7.1f   max %8.1f   n %zu", r.name.c_str(),
                percentile(r.microseconds, 0.50), percentile(r.microseconds, 0.99),
                percentile(r.microseconds, 0.0), percentile(r.microseconds, 1.0),
                r.microseconds.size());
    if (r.missed != 0 || r.extraFrames != 0) {
        std::printf("   (missed %zu, extra frames %zu)", r.missed, r.extraFrames);
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    // A count below 10, or text that atoi reads as 0, becomes 10. SIGPIPE is then ignored, so a
    // write to a closed socket fails with an error instead of ending the process.
    const int presses = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
    ::signal(SIGPIPE, SIG_IGN);
    // One Xvfb, one frame server and one injector serve every path in turn; each path makes its
    // own connection to the server.
    Xvfb xvfb;
    FrameServer server;
    Injector injector(xvfb.display());

    std::vector<Result> results;
    InterfaceIsDefault always;
    results.push_back(measureFadewell("Fadewell: hot key -> repeat step -> EngineLink",
                                      xvfb.display(), server, injector, presses, always));
    // The PulseAudio variant gets its own log, settings and tracker, built only when the private
    // server is ready.
    PrivatePulse pulse;
    if (pulse.ready()) {
        fadewell::Log log([](std::string_view) {});
        fadewell::MemorySettingsStore settings;
        fadewell::PulseAudioSystem audio(pulse.address());
        fadewell::OutputDeviceTracker tracker(log, audio, settings);
        results.push_back(measureFadewell("Fadewell, default output asked of PulseAudio",
                                          xvfb.display(), server, injector, presses, tracker));
    } else {
        std::printf(
            "(no private PulseAudio server: the variant with the audio system is skipped)\n");
    }
    // The floor runs last, so results.back() is the floor for the ratios below.
    results.push_back(measureFloor(xvfb.display(), server, injector, presses));

    std::printf(
        "Key-to-wire latency, XTest press on a private Xvfb to the frame at a loopback "
        "TCP server, %d presses each:\n",
        presses);
    for (const Result& r : results) {
        print(r);
    }
    const Result& floor = results.back();
    // Each other result's p50 and p99 divided by the floor's.
    for (std::size_t i = 0; i + 1 < results.size(); ++i) {
        std::printf(
            "ratio %-56s p50 %.2fx   p99 %.2fx\n", (results[i].name + " / floor").c_str(),
            percentile(results[i].microseconds, 0.5) / percentile(floor.microseconds, 0.5),
            percentile(results[i].microseconds, 0.99) / percentile(floor.microseconds, 0.99));
    }
    return 0;
}
