/*
 * Integration tests that run X11HotKeyService and ShortcutRegistry against a private Xvfb server.
 * xdotool stands in for a user's key presses and releases, and ManualMainQueue stands in for the
 * main thread, on which handler callbacks run only when the test drains or runs it. Other clients
 * on the same display (OtherClient and MediaKeyListener) grab keys, own a focused window or watch
 * which keys a desktop would receive. Together they check held-key repeat loops, posted media keys
 * that must reach the desktop without returning to the registry, lifted modifiers, layout changes,
 * freed grabs, refused grabs and a lost or missing display.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "actions/SystemKeys.h"
#include "common/ChildProcess.h"
#include "common/MediaKeyListener.h"
#include "common/MemorySettingsStore.h"
#include "common/PrivateXvfb.h"
#include "common/TestSupport.h"
#include "platform/linux/X11HotKeyService.h"
#include "platform/linux/XTestKeyPoster.h"
#include "support/ManualMainQueue.h"
#include "triggers/KeyRepeat.h"
#include "triggers/ShortcutRegistry.h"

// Xlib last: its macros clash with names above.
#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace fadewell::test {
namespace {

// Another program on the same display: it grabs a key, or owns a focused window that sees keys.
class OtherClient final {
  public:
    // XOpenDisplay returns null when the display cannot be opened; connected() reports that, and
    // tests assert it before calling anything else.
    explicit OtherClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
    ~OtherClient() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool connected() const { return display_ != nullptr; }

    // Grabs on the root window using the keycode of the current mapping. XSync makes the server
    // process the grab before the test goes on.
    void grab(KeySym keysym, unsigned modifiers) {
        XGrabKey(display_, XKeysymToKeycode(display_, keysym), modifiers,
                 DefaultRootWindow(display_), 0, GrabModeAsync, GrabModeAsync);
        XSync(display_, 0);
    }

    // A mapped window with the input focus, listening for keys.
    void focusOwnWindow() {
        const Window window =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 50, 50, 0, 0, 0);
        XSelectInput(display_, window, StructureNotifyMask | KeyPressMask | KeyReleaseMask);
        XMapWindow(display_, window);
        XEvent event;
        // Focus can only be given to a viewable window, so events are read until the MapNotify
        // arrives.
        do {
            XNextEvent(display_, &event);
        } while (event.type != MapNotify);
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        XSync(display_, 0);
    }

    // Reads what has arrived; counts presses and releases of `keysym`.
    void readKeys(KeySym keysym) {
        const KeyCode keycode = XKeysymToKeycode(display_, keysym);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == KeyPress && event.xkey.keycode == keycode) {
                ++presses;
            } else if (event.type == KeyRelease && event.xkey.keycode == keycode) {
                ++releases;
            }
        }
    }

    // XQueryPointer's mask carries the current modifier state, read here for ControlMask and for
    // Mod2Mask as the Num Lock check.
    unsigned modifierState() {
        Window rootReturn = 0;
        Window child = 0;
        int x = 0;
        int y = 0;
        int wx = 0;
        int wy = 0;
        unsigned mask = 0;
        XQueryPointer(display_, DefaultRootWindow(display_), &rootReturn, &child, &x, &y, &wx, &wy,
                      &mask);
        return mask;
    }

    int presses = 0;
    int releases = 0;

  private:
    Display* display_;
};

class X11HotKeysTest : public ::testing::Test {
  protected:
    // The service needs the server's display name, and the registry takes the service by
    // reference, so the order here matters.
    void SetUp() override {
        ASSERT_EQ(server.problem(), "");
        xdotool = findProgram("xdotool");
        ASSERT_FALSE(xdotool.empty()) << "xdotool is not installed";
        service = std::make_unique<X11HotKeyService>(queue, log.log(), server.display());
        ASSERT_TRUE(service->available());
        registry = std::make_unique<ShortcutRegistry>(defaults, *service, alerts, log.log());
    }

    // Sends a keyup for every key the tests may hold, so none stays down if a test stops early.
    // This is skipped when xdotool is empty. The registry goes before the service it refers to.
    void TearDown() override {
        if (!xdotool.empty()) {
            for (const char* key : {"F12", "F5", "F6", "F7", "F8", "F9", "F10", "Control_L",
                                    "XF86AudioRaiseVolume"}) {
                ChildProcess::run(xdotool, {"keyup", key}, environment());
            }
        }
        registry.reset();
        service.reset();
    }

    std::map<std::string, std::string> environment() const {
        return {{"DISPLAY", server.display()}};
    }

    int runXdotool(std::vector<std::string> arguments) {
        return ChildProcess::run(xdotool, std::move(arguments), environment()).exitCode;
    }

    // Runs the "main thread" until `condition` holds, which may come from other threads.
    bool drainUntil(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        // Each poll drains the queue first, so handler work posted by the service runs before the
        // condition is checked.
        return waitUntil(
            [&] {
                queue.drain();
                return condition();
            },
            timeout);
    }

    // Everything the server sent us so far has run on the "main thread".
    void settle() {
        // Drains after the synchronize, so callbacks the service queued for events up to that
        // point have run.
        service->synchronize();
        queue.drain();
    }

    class NoAlerts final : public AlertPresenter {
      public:
        // Answers 1 to any alert.
        std::size_t present(const Alert&) override { return 1; }
    };

    PrivateXvfb server;
    std::string xdotool;
    ManualMainQueue queue;
    CapturingLog log;
    MemorySettingsStore defaults;
    NoAlerts alerts;
    std::unique_ptr<X11HotKeyService> service;
    std::unique_ptr<ShortcutRegistry> registry;
};

class X11HeldKeyTest : public X11HotKeysTest, public ::testing::WithParamInterface<bool> {};

TEST_P(X11HeldKeyTest, HeldF12StepsAtOnceRepeatsAndStopsAtTheRelease) {
    // With Num Lock on, the grab of plain F12 must still match while Mod2 is set.
    const bool numLock = GetParam();
    OtherClient observer(server.display());
    ASSERT_TRUE(observer.connected());
    if (numLock) {
        ASSERT_EQ(runXdotool({"key", "Num_Lock"}), 0);
        ASSERT_TRUE(waitUntil([&] { return (observer.modifierState() & Mod2Mask) != 0; }))
            << "Num Lock did not turn on";
    }

    std::atomic<int> steps{0};
    std::atomic<int> stepsAfterRelease{0};
    std::atomic<bool> released{false};
    int downs = 0;
    int ups = 0;
    SteadyRepeatSleeper sleeper;
    // The step counters and `released` are atomics because the repeat loop's step and the test's
    // waits both touch them. downs and ups are changed only by handlers the queue runs on this
    // thread.
    auto repeat = std::make_unique<KeyRepeat>(RepeatSteps{[&] {
                                                              ++steps;
                                                              if (released) {
                                                                  ++stepsAfterRelease;
                                                              }
                                                          },
                                                          {},
                                                          {},
                                                          {}},
                                              sleeper);
    ShortcutHandlerTable table;
    table["volumeUp"] = {[&] {
                             ++downs;
                             repeat->startRepeat(RepeatLoop::volumeUp);
                         },
                         [&] {
                             ++ups;
                             repeat->stopRepeat(RepeatLoop::volumeUp);
                             released = true;
                         }};
    registry->registerHandlers(table);
    registry->bindShortcut("volumeUp", Shortcut{XK_F12, 0});
    ASSERT_TRUE(log.lines().empty()) << log.lines().front();

    // The hold runs in a child process while runUntil runs the queue, so the down and up handlers
    // can run during it.
    ChildProcess hold(xdotool, {"keydown", "F12", "sleep", "1", "keyup", "F12"}, environment());
    ASSERT_TRUE(queue.runUntil([&] { return released.load(); }, std::chrono::seconds(20)));
    EXPECT_EQ(hold.wait(), 0);
    repeat.reset();  // waits for the loop to end

    EXPECT_GE(steps, 2) << "a key held for a second repeats";
    EXPECT_EQ(stepsAfterRelease, 0);
    // Lets any late events (such as auto-repeat presses) reach the handlers before downs and ups
    // are counted.
    settle();
    EXPECT_EQ(downs, 1) << "auto-repeat must not show as more presses";
    EXPECT_EQ(ups, 1);
}

INSTANTIATE_TEST_SUITE_P(NumLock, X11HeldKeyTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "NumLockOn" : "NumLockOff";
                         });

// A held F12 whose steps hand volume keys back to the desktop (the interface is not the default
// output): each step's key reaches the desktop's grab during the hold, none comes back to us.
TEST_F(X11HotKeysTest, MediaKeysPostedWhileAKeyIsHeldReachTheDesktop) {
    // The desktop's grab of the raise-volume key, which the posted keys must reach.
    MediaKeyListener desktop(server.display(), {XF86XK_AudioRaiseVolume});
    ASSERT_TRUE(desktop.connected());
    XTestKeyPoster poster(*service, log.log());
    std::atomic<int> steps{0};
    std::atomic<bool> released{false};
    std::atomic<int> stepsAfterRelease{0};
    int downs = 0;
    SteadyRepeatSleeper sleeper;
    // The service is passed as the loop's key check, as in the layout-change test's parameter.
    auto repeat = std::make_unique<KeyRepeat>(
        RepeatSteps{[&] {
                        if (released) {
                            ++stepsAfterRelease;
                        }
                        postSystemKey(poster, MediaKey::soundUp, KeyState::both);
                        ++steps;
                    },
                    {},
                    {},
                    {}},
        sleeper, service.get());
    ShortcutHandlerTable table;
    table["volumeUp"] = {[&] {
                             ++downs;
                             repeat->startRepeat(RepeatLoop::volumeUp);
                         },
                         [&] {
                             repeat->stopRepeat(RepeatLoop::volumeUp);
                             released = true;
                         }};
    registry->registerHandlers(table);
    registry->bindShortcut("volumeUp", Shortcut{XK_F12, 0});
    ASSERT_TRUE(log.lines().empty()) << log.lines().front();

    ASSERT_EQ(runXdotool({"keydown", "F12"}), 0);
    // At least three pairs must arrive before the release: the first at the press, and then one
    // per repeat.
    ASSERT_TRUE(queue.runUntil([&] { return downs == 1; }, std::chrono::seconds(10)));
    // The first pair at once, then one per repeat, all while the key is still down.
    ASSERT_TRUE(waitUntil([&] { return desktop.pairsOf(XF86XK_AudioRaiseVolume) >= 3; },
                          std::chrono::seconds(20)))
        << desktop.keys().size() << " keys reached the desktop";
    EXPECT_FALSE(released);
    ASSERT_EQ(runXdotool({"keyup", "F12"}), 0);
    ASSERT_TRUE(drainUntil([&] { return released.load(); }));
    repeat.reset();
    settle();

    EXPECT_EQ(stepsAfterRelease, 0);
    EXPECT_EQ(downs, 1) << "a posted key came back to Fadewell";
    // Every step's pair reaches the desktop, and downs staying 1 shows none of the posted keys
    // came back to the registry.
    EXPECT_TRUE(waitUntil([&] { return desktop.pairsOf(XF86XK_AudioRaiseVolume) == steps; }))
        << desktop.pairsOf(XF86XK_AudioRaiseVolume) << " pairs for " << steps << " steps";
}

// The transport keys: a held key's press and release become the media key's, which the
// desktop's grab gets even though the key is held meanwhile.
TEST_F(X11HotKeysTest, TransportKeysPostTheTrackKeysTheDesktopSkipsWith) {
    struct Case {
        const char* key;
        KeySym keysym;
        MediaKey mediaKey;
        bool pairOnPress;  // press and release at the press; otherwise one at each
        KeySym expected;
    };
    const Case cases[] = {
        {"F7", XK_F7, MediaKey::rewind, false, XF86XK_AudioPrev},
        {"F8", XK_F8, MediaKey::play, true, XF86XK_AudioPlay},
        {"F9", XK_F9, MediaKey::next, false, XF86XK_AudioNext},
        {"F5", XK_F5, MediaKey::fast, false, XF86XK_AudioNext},
        {"F6", XK_F6, MediaKey::previous, false, XF86XK_AudioPrev},
    };
    MediaKeyListener desktop(server.display(),
                             {XF86XK_AudioPrev, XF86XK_AudioPlay, XF86XK_AudioNext});
    ASSERT_TRUE(desktop.connected());
    XTestKeyPoster poster(*service, log.log());
    // Names in the same order as cases; toggleVolume and toggleMono serve F5 and F6 here.
    const char* names[] = {"mediaBack", "mediaPlay", "mediaForward", "toggleVolume", "toggleMono"};
    ShortcutHandlerTable table;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        if (c.pairOnPress) {
            // `c` and `poster` are captured by reference; both outlive every press in this test.
            table[names[i]].onKeyDown = [&poster, &c] {
                postSystemKey(poster, c.mediaKey, KeyState::both);
            };
        } else {
            table[names[i]] = {[&poster, &c] { postSystemKey(poster, c.mediaKey, KeyState::down); },
                               [&poster, &c] { postSystemKey(poster, c.mediaKey, KeyState::up); }};
        }
    }
    registry->registerHandlers(table);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        registry->bindShortcut(names[i], Shortcut{static_cast<std::uint32_t>(cases[i].keysym), 0});
    }
    ASSERT_TRUE(log.lines().empty()) << log.lines().front();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Cleared per case, so front() and the final comparison see only this key's press and
        // release.
        desktop.clear();
        ASSERT_EQ(runXdotool({"keydown", c.key}), 0);
        // While the key is held, the press has reached the desktop already.
        // (Held past the auto-repeat delay, the desktop would see its key repeat, as with a
        // media key held on the keyboard; the release follows at once here.)
        ASSERT_TRUE(waitUntil(
            [&] {
                queue.drain();
                const auto& keys = desktop.keys();
                return !keys.empty() && keys.front() == MediaKeyListener::Key{c.expected, true};
            },
            std::chrono::seconds(10)));
        ASSERT_EQ(runXdotool({"keyup", c.key}), 0);
        EXPECT_TRUE(waitUntil(
            [&] {
                queue.drain();
                return desktop.keys().size() >= 2;
            },
            std::chrono::seconds(10)));
        settle();
        // Exactly one press and one release, even though the trigger was held between them.
        EXPECT_EQ(desktop.keys(),
                  (std::vector<MediaKeyListener::Key>{{c.expected, true}, {c.expected, false}}));
    }
}

// Ctrl of ctrl+F10 is let go around the posted mute key, so the desktop's unmodified grab of it
// matches, and is down again afterwards while the user still holds it.
TEST_F(X11HotKeysTest, ModifiersOfTheTriggerAreLetGoAroundThePostedKey) {
    MediaKeyListener desktop(server.display(), {XF86XK_AudioMute});
    ASSERT_TRUE(desktop.connected());
    OtherClient observer(server.display());
    ASSERT_TRUE(observer.connected());
    XTestKeyPoster poster(*service, log.log());
    int downs = 0;
    ShortcutHandlerTable table;
    // Posts a press and a release of the mute key from inside the handler, while ctrl is still
    // held by xdotool.
    table["toggleMute"].onKeyDown = [&] {
        ++downs;
        postSystemKey(poster, MediaKey::mute, KeyState::both);
    };
    registry->registerHandlers(table);
    registry->bindShortcut("toggleMute", Shortcut{XK_F10, shortcut_modifiers::control});
    ASSERT_TRUE(log.lines().empty()) << log.lines().front();

    // Leaves Control_L down after pressing and releasing F10; TearDown releases it if an assertion
    // fails before the keyup below.
    ASSERT_EQ(runXdotool({"keydown", "Control_L", "key", "F10"}), 0);
    ASSERT_TRUE(drainUntil([&] { return desktop.pairsOf(XF86XK_AudioMute) == 1; }))
        << desktop.keys().size() << " keys reached the desktop";
    settle();
    EXPECT_EQ(downs, 1);
    // After the posted key, ctrl is down again, because the user still holds it.
    EXPECT_NE(observer.modifierState() & ControlMask, 0U) << "ctrl is still held";
    ASSERT_EQ(runXdotool({"keyup", "Control_L"}), 0);
    EXPECT_TRUE(waitUntil([&] { return (observer.modifierState() & ControlMask) == 0; }));
}

// A keyboard layout change while a key is held: the grabs are redone, and the release that
// follows still stops the loop, with or without the loop's own check of the key.
class X11LayoutChangeTest : public X11HotKeysTest, public ::testing::WithParamInterface<bool> {};

TEST_P(X11LayoutChangeTest, ALayoutChangeDuringAHoldKeepsTheReleaseThatStopsTheLoop) {
    // True gives the loop the service as its key check; false gives it nullptr, so only the
    // release can stop it.
    const bool loopChecksTheKey = GetParam();
    const std::string setxkbmap = findProgram("setxkbmap");
    ASSERT_FALSE(setxkbmap.empty()) << "setxkbmap is not installed (scripts/install-deps.sh)";
    std::atomic<int> steps{0};
    std::atomic<bool> released{false};
    std::atomic<int> stepsAfterRelease{0};
    SteadyRepeatSleeper sleeper;
    auto repeat = std::make_unique<KeyRepeat>(RepeatSteps{[&] {
                                                              if (released) {
                                                                  ++stepsAfterRelease;
                                                              }
                                                              ++steps;
                                                          },
                                                          {},
                                                          {},
                                                          {}},
                                              sleeper, loopChecksTheKey ? service.get() : nullptr);
    ShortcutHandlerTable table;
    table["volumeUp"] = {[&] { repeat->startRepeat(RepeatLoop::volumeUp); },
                         [&] {
                             repeat->stopRepeat(RepeatLoop::volumeUp);
                             released = true;
                         }};
    registry->registerHandlers(table);
    registry->bindShortcut("volumeUp", Shortcut{XK_F12, 0});

    ASSERT_EQ(runXdotool({"keydown", "F12"}), 0);
    // The loop must be stepping before the layout changes.
    ASSERT_TRUE(drainUntil([&] { return steps >= 2; }, std::chrono::seconds(20)));
    // Changes the layout while F12 is held; settle lets the service handle the resulting events
    // before the release is sent.
    ASSERT_EQ(ChildProcess::run(setxkbmap, {"-layout", "us", "-variant", "dvorak"}, environment())
                  .exitCode,
              0);
    settle();
    EXPECT_FALSE(released) << "the key is still down";
    ASSERT_EQ(runXdotool({"keyup", "F12"}), 0);
    ASSERT_TRUE(drainUntil([&] { return released.load(); }))
        << "the release was lost; the loop is still stepping";
    repeat.reset();
    EXPECT_EQ(stepsAfterRelease, 0);
    // Restores the layout for later tests on this server.
    ChildProcess::run(setxkbmap, {"-layout", "us"}, environment());
}

INSTANTIATE_TEST_SUITE_P(KeyCheck, X11LayoutChangeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "LoopChecksTheKey" : "ReleaseOnly";
                         });

TEST_F(X11HotKeysTest, AfterUnbindingTheKeyDoesNothing) {
    int downs = 0;
    ShortcutHandlerTable table;
    table["toggleMute"].onKeyDown = [&] { ++downs; };
    registry->registerHandlers(table);
    registry->bindShortcut("toggleMute", Shortcut{XK_F12, 0});

    ASSERT_EQ(runXdotool({"key", "F12"}), 0);
    ASSERT_TRUE(queue.runUntil([&] { return downs == 1; }, std::chrono::seconds(10)));

    // After unbinding, a press no longer reaches the handler, and the grab is given back to the
    // server.
    registry->unbindShortcut("toggleMute");
    ASSERT_EQ(runXdotool({"key", "F12"}), 0);
    settle();
    EXPECT_EQ(downs, 1);

    // The key is free again for other programs.
    OtherClient other(server.display());
    ASSERT_TRUE(other.connected());
    // This grab can succeed only because the registry's grab is gone.
    other.grab(XK_F12, 0);
    ASSERT_EQ(runXdotool({"key", "F12"}), 0);
    EXPECT_TRUE(waitUntil([&] {
        other.readKeys(XK_F12);
        return other.presses == 1;
    }));
}

TEST_F(X11HotKeysTest, CombinationGrabbedByAnotherClientIsReportedAndInactive) {
    OtherClient other(server.display());
    ASSERT_TRUE(other.connected());
    other.grab(XK_F5, ControlMask);

    int downs = 0;
    ShortcutHandlerTable table;
    table["toggleMute"].onKeyDown = [&] { ++downs; };
    registry->registerHandlers(table);
    registry->bindShortcut("toggleMute", Shortcut{XK_F5, shortcut_modifiers::control});

    // The log names the combination in text form, ctrl+F5, as formatShortcut prints it.
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "Shortcut toggleMute stays inactive: ctrl+F5 is already taken "
                               "by another program"});
    EXPECT_EQ(registry->storedShortcut("toggleMute"),
              (Shortcut{XK_F5, shortcut_modifiers::control}));
    ASSERT_EQ(registry->registeredHotKeys().size(), 1U);
    EXPECT_FALSE(registry->registeredHotKeys()[0].active);

    ASSERT_EQ(runXdotool({"key", "ctrl+F5"}), 0);
    EXPECT_TRUE(waitUntil([&] {
        other.readKeys(XK_F5);
        return other.presses == 1;
    }));
    settle();
    EXPECT_EQ(downs, 0);

    // Our partial grabs (the Num Lock and Caps Lock variants) were all given back.
    ASSERT_EQ(runXdotool({"key", "Num_Lock", "ctrl+F5", "Num_Lock"}), 0);
    settle();
    EXPECT_EQ(downs, 0);
}

TEST_F(X11HotKeysTest, PostedMediaKeyReachesAnotherClientAndNeverOurOwnGrab) {
    OtherClient listener(server.display());
    ASSERT_TRUE(listener.connected());
    // A focused window receives any key event that no grab claims.
    listener.focusOwnWindow();

    int downs = 0;
    ShortcutHandlerTable table;
    table["volumeUp"].onKeyDown = [&] { ++downs; };
    registry->registerHandlers(table);
    registry->bindShortcut("volumeUp", Shortcut{XF86XK_AudioRaiseVolume, 0});
    ASSERT_TRUE(log.lines().empty()) << log.lines().front();

    // The user's own press of that key is ours. Our keyboard grab ends at the press, so the
    // focused window sees the release alone (toolkits ignore a release without its press).
    ASSERT_EQ(runXdotool({"key", "XF86AudioRaiseVolume"}), 0);
    ASSERT_TRUE(queue.runUntil([&] { return downs == 1; }, std::chrono::seconds(10)));
    settle();
    EXPECT_TRUE(waitUntil([&] {
        listener.readKeys(XF86XK_AudioRaiseVolume);
        return listener.releases == 1;
    }));
    EXPECT_EQ(listener.presses, 0);
    listener.releases = 0;

    XTestKeyPoster poster(*service, log.log());
    // The posted pair goes to the focused window, and the registry's own grab of that key must not
    // fire.
    postSystemKey(poster, MediaKey::soundUp, KeyState::both);
    settle();
    EXPECT_TRUE(waitUntil([&] {
        listener.readKeys(XF86XK_AudioRaiseVolume);
        return listener.presses == 1 && listener.releases == 1;
    }));
    EXPECT_EQ(downs, 1) << "the posted key came back to Fadewell";

    // And the grab is back in place afterwards.
    ASSERT_EQ(runXdotool({"key", "XF86AudioRaiseVolume"}), 0);
    EXPECT_TRUE(queue.runUntil([&] { return downs == 2; }, std::chrono::seconds(10)));
    listener.readKeys(XF86XK_AudioRaiseVolume);
    // The count of 1 is from the posted key; the user's second press went to the registry's grab,
    // not the window.
    EXPECT_EQ(listener.presses, 1);
}

TEST_F(X11HotKeysTest, TheXServerGoingAwayIsLoggedAndSurvived) {
#ifdef __SANITIZE_THREAD__
    // libX11 1.8's broken-connection path releases a display lock it does not hold, which
    // ThreadSanitizer reports inside libX11 itself.
    GTEST_SKIP() << "libX11's broken-connection path is not clean under ThreadSanitizer";
#endif
    ShortcutHandlerTable table;
    table["toggleMute"].onKeyDown = [] {};
    registry->registerHandlers(table);
    registry->bindShortcut("toggleMute", Shortcut{XK_F12, 0});
    // Emptied so TearDown sends no keyups to a stopped server.
    xdotool.clear();  // nothing to release in teardown
    server.stop();
    ASSERT_TRUE(log.waitFor("Global shortcuts stopped: the X display went away"));
    // Binding after the display is gone still stores the combination and adds no second log line.
    registry->bindShortcut("toggleVolume", Shortcut{XK_F11, 0});
    EXPECT_EQ(registry->storedShortcut("toggleVolume"), (Shortcut{XK_F11, 0}));
    EXPECT_EQ(log.lines().size(), 1U);
}

TEST(X11HotKeyServiceWithoutDisplay, SaysSoOnceAndBindingsStayStored) {
    ManualMainQueue queue;
    CapturingLog log;
    MemorySettingsStore defaults;
    class NoAlerts final : public AlertPresenter {
      public:
        std::size_t present(const Alert&) override { return 1; }
    } alerts;
    // No server is expected on this display, so the service starts unavailable.
    X11HotKeyService service(queue, log.log(), ":65000");
    EXPECT_FALSE(service.available());
    ShortcutRegistry registry(defaults, service, alerts, log.log());
    ShortcutHandlerTable table;
    table["volumeUp"].onKeyDown = [] {};
    registry.registerHandlers(table);
    registry.bindShortcut("volumeUp", Shortcut{XK_F12, 0});
    // Posting a key through an unavailable service adds no log line; only the one unavailability
    // line is expected.
    service.postSyntheticKey(XF86XK_AudioRaiseVolume, true);
    EXPECT_EQ(registry.storedShortcut("volumeUp"), (Shortcut{XK_F12, 0}));
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"Global shortcuts are unavailable: no X display"});
}

}  // namespace
}  // namespace fadewell::test
