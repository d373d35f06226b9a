/*
 * Checks what makeLinuxBackends builds when an X display or a sound server is missing, unreachable
 * or present, by pointing DISPLAY and PULSE_SERVER at nothing, at a dead address, or at a private
 * Xvfb or PulseAudio. Each test captures the log, builds the backends on a manually driven main
 * queue, and checks the availability flags, which objects were chosen and how many log lines
 * report a fallback. ScopedVariable puts the variable back when it goes out of scope, so each
 * case's change to the environment ends with that case.
 */
#include "platform/linux/LinuxBackends.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "actions/LoggingKeyPoster.h"
#include "common/PrivatePulseAudio.h"
#include "common/PrivateXvfb.h"
#include "common/TestSupport.h"
#include "support/ManualMainQueue.h"

namespace fadewell::test {
namespace {

// Sets or unsets one environment variable for the life of the object.
class ScopedVariable final {
  public:
    // The earlier value is read before set replaces it, so the destructor can restore it; a
    // variable that was unset leaves old_ as nullopt and is unset again on destruction.
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set(value);
    }
    ~ScopedVariable() { set(old_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    // nullopt removes the variable; otherwise the overwrite flag 1 replaces any value already
    // there.
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // Only the pointer is kept, so the name passed in must outlive the object; every caller here
    // passes a string literal.
    const char* name_;
    std::optional<std::string> old_;
};

// Matches by prefix, so a start such as "...(cannot open DISPLAY=:" counts a line whatever display
// number and detail follow it.
std::size_t linesStartingWith(const CapturingLog& log, const std::string& start) {
    std::size_t count = 0;
    for (const auto& line : log.lines()) {
        count += line.starts_with(start) ? 1 : 0;
    }
    return count;
}

struct DisplayCase {
    const char* name;
    std::optional<std::string> display;  // DISPLAY; nullopt unsets it
    const char* logged;
};

TEST(LinuxBackends, WithoutAnXDisplayHotKeysAreRefusedAndMediaKeysGoToTheLog) {
    // The second case picks a display in 7000..7999 from the process id, e.g. pid 12345 gives
    // ":7345", so concurrent test runs are unlikely to pick the same number.
    const std::vector<DisplayCase> cases{
        {"DISPLAY unset", std::nullopt,
         "Global shortcuts are unavailable: no X display (DISPLAY is not set); media keys are "
         "written to the log instead"},
        // A display number whose socket does not exist.
        {"DISPLAY unreachable", ":" + std::to_string(7000 + ::getpid() % 1000),
         "Global shortcuts are unavailable: no X display (cannot open DISPLAY=:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so DISPLAY is restored before the next case sets it.
        ScopedVariable display("DISPLAY", c.display);
        CapturingLog log;
        ManualMainQueue queue;
        const LinuxBackends backends = makeLinuxBackends(queue, log.log());
        EXPECT_FALSE(backends.globalShortcutsAvailable);
        EXPECT_EQ(backends.heldKeys, nullptr);
        EXPECT_NE(dynamic_cast<LoggingKeyPoster*>(backends.keyPoster.get()), nullptr);
        // A returned value means the registration was refused; nullopt means it was accepted.
        const auto refusal = backends.hotKeys->registerHotKey(1, 0xFFC9, 4);  // ctrl+F12
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->kind, HotKeyRefusal::Kind::unavailable);
        EXPECT_EQ(refusal->reason, "no X display");
        // One line says so, and nothing else does.
        EXPECT_EQ(linesStartingWith(log, c.logged), 1U) << ::testing::PrintToString(log.lines());
        // Together with the check above, this means the case's specific message is the only line
        // about global shortcuts.
        EXPECT_EQ(linesStartingWith(log, "Global shortcuts are unavailable"), 1U);
    }
}

TEST(LinuxBackends, WithAnXDisplayHotKeysAreGrabbedThere) {
    PrivateXvfb server;
    // An empty problem means the private server started; the test stops here otherwise rather than
    // run without a display.
    ASSERT_EQ(server.problem(), "");
    ScopedVariable display("DISPLAY", server.display());
    CapturingLog log;
    ManualMainQueue queue;
    LinuxBackends backends = makeLinuxBackends(queue, log.log());
    EXPECT_TRUE(backends.globalShortcutsAvailable);
    EXPECT_NE(backends.heldKeys, nullptr);
    EXPECT_EQ(dynamic_cast<LoggingKeyPoster*>(backends.keyPoster.get()), nullptr);
    // The grab succeeds on the private display; unregistering afterwards releases it.
    EXPECT_EQ(backends.hotKeys->registerHotKey(1, 0xFFC9, 4), std::nullopt);
    backends.hotKeys->unregisterHotKey(1);
    EXPECT_EQ(linesStartingWith(log, "Global shortcuts are unavailable"), 0U);
}

// Whether the backends' default output is `expected` within a few seconds.
bool defaultOutputBecomes(const LinuxBackends& backends, const std::string& expected) {
    // Polls for up to 10 seconds; defaultOutputDeviceName yields either a name or a failure, and
    // only a name equal to expected ends the wait early.
    return waitUntil(
        [&] {
            const auto name = backends.audioSystem->defaultOutputDeviceName();
            return std::holds_alternative<std::string>(name) &&
                   std::get<std::string>(name) == expected;
        },
        10s);
}

// No server at start (as when Fadewell starts before the sound server at login): no devices, no
// known default output, one line saying so; once the server starts, its devices are picked up.
TEST(LinuxBackends, WithoutASoundServerThereAreNoDevicesUntilOneStarts) {
    PrivatePulseAudio pulse(std::vector<NullSink>{{"ua", "Universal Audio Thunderbolt"}});
    ASSERT_EQ(pulse.problem(), "");
    // Stopped after it was seen to start, so the address names a socket with nothing listening and
    // connecting fails with "Connection refused".
    pulse.stop();
    ScopedVariable server("PULSE_SERVER", pulse.address());
    CapturingLog log;
    ManualMainQueue queue;
    const LinuxBackends backends = makeLinuxBackends(queue, log.log());
    EXPECT_FALSE(backends.soundServerAvailable);
    const auto devices = backends.audioSystem->devices();
    // The device query may report a failure instead of a list; only a returned list is required to
    // be empty.
    if (const auto* listed = std::get_if<std::vector<AudioDevice>>(&devices)) {
        EXPECT_TRUE(listed->empty());
    }
    EXPECT_TRUE(std::holds_alternative<AudioSystemFailure>(
        backends.audioSystem->defaultOutputDeviceName()));
    EXPECT_EQ(log.count("Host audio devices are unavailable: no sound server (Connection "
                        "refused); Fadewell uses one as soon as it starts"),
              1U)
        << ::testing::PrintToString(log.lines());

    // The server comes back at the same address, and the same backends object must find its sink
    // without being rebuilt.
    pulse.restart();
    EXPECT_TRUE(defaultOutputBecomes(backends, "Universal Audio Thunderbolt"));
}

TEST(LinuxBackends, WithASoundServerItsDevicesAreWatched) {
    PrivatePulseAudio pulse(std::vector<NullSink>{{"ua", "Universal Audio Thunderbolt"}});
    ASSERT_EQ(pulse.problem(), "");
    ScopedVariable server("PULSE_SERVER", pulse.address());
    CapturingLog log;
    ManualMainQueue queue;
    const LinuxBackends backends = makeLinuxBackends(queue, log.log());
    EXPECT_TRUE(backends.soundServerAvailable);
    EXPECT_TRUE(defaultOutputBecomes(backends, "Universal Audio Thunderbolt"));
    EXPECT_EQ(linesStartingWith(log, "Host audio devices are unavailable"), 0U);
}

}  // namespace
}  // namespace fadewell::test
