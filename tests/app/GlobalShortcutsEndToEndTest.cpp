#include <cstdlib>
#include <thread>

#include "app/EndToEndEnvironment.h"
#include "common/MediaKeyListener.h"

// Xlib last: its macros clash with names above.
#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace fadewell::test {
namespace {

using Json = nlohmann::json;
using Frames = std::vector<std::string>;

const std::string tapered = "set /devices/0/outputs/4/CRMonitorLevelTapered/value ";

// The taper positions a held volume key steps through from the simulator's -20 dB, one large
// step (1/27) at a time.
const Frames stepsUp = {tapered + "0.5011959", tapered + "0.5382329", tapered + "0.57526994",
                        tapered + "0.61230695", tapered + "0.64934397"};

// Fadewell headless on a private X display, with the interface as the default output, so global
// shortcuts are X11 grabs and volume steps go to the engine simulator.
class GlobalShortcutsEndToEnd : public EndToEndTest {
  protected:
    void SetUp() override {
        EndToEndTest::SetUp();
        ASSERT_EQ(xvfb_.problem(), "");
        ASSERT_EQ(pulse_.problem(), "");
        xdotool_ = findProgram("xdotool");
        ASSERT_FALSE(xdotool_.empty()) << "xdotool is not installed (scripts/install-deps.sh)";
        sim_ = std::make_unique<SimulatorProcess>("apollo-twin-x");
        fadewell_ = startFadewell(*sim_, pulse_.address(), {}, xvfb_.display());
        const auto status = statusWhenReady();
        ASSERT_TRUE(status["selectedDevice"].is_object()) << fadewell_->output();
        ASSERT_EQ(status["preferences"]["globalShortcutsAvailable"], true) << fadewell_->output();
        ASSERT_EQ(status["keyRouting"]["volumeKeysGoToInterface"], true) << status.dump();
    }

    void TearDown() override {
        if (!xdotool_.empty()) {
            for (const char* key : {"F12", "F11", "F10", "F9", "F8", "F7"}) {
                xdotool({"keyup", key});
            }
        }
        if (fadewell_) {
            EXPECT_EQ(fadewell_->terminate(), 0) << fadewell_->output();
        }
        fadewell_.reset();
        sim_.reset();
        EndToEndTest::TearDown();
    }

    int xdotool(std::vector<std::string> arguments) const {
        return ChildProcess::run(xdotool_, std::move(arguments), {{"DISPLAY", xvfb_.display()}})
            .exitCode;
    }

    // Each shortcut's name and combination ("" when unbound), as `fadewell-ctl shortcuts` lists
    // them, from the D-Bus list behind it.
    std::map<std::string, std::string> shortcuts() const {
        std::map<std::string, std::string> rows;
        const auto listed = ctl({"shortcuts"});
        EXPECT_EQ(listed.exitCode, 0) << listed.output;
        std::istringstream lines(listed.output);
        for (std::string line; std::getline(lines, line);) {
            const auto space = line.find(' ');
            rows[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
        }
        return rows;
    }

    // After a release: every frame since the last clear up to the marker, and then nothing
    // more, however long a step loop would have kept going.
    Frames framesUntilQuiet() {
        Frames frames = framesOf(*sim_, {"status"}, 0, false);
        EXPECT_FALSE(frames.empty());
        if (!frames.empty()) {
            frames.pop_back();
        }
        EXPECT_EQ(framesOf(*sim_, {"status"}), Frames{markerFrame}) << "a step after the release";
        return frames;
    }

    PrivateXvfb xvfb_;
    PrivatePulseAudio pulse_{interfaceIsDefault};
    std::string xdotool_;
    std::unique_ptr<SimulatorProcess> sim_;
    std::unique_ptr<ChildProcess> fadewell_;
};

class HeldVolumeKey : public GlobalShortcutsEndToEnd, public ::testing::WithParamInterface<bool> {
  protected:
    // Whether Num Lock is on, as the X server sees it.
    bool numLockOn() const {
        Display* display = XOpenDisplay(xvfb_.display().c_str());
        if (display == nullptr) {
            ADD_FAILURE() << "cannot open " << xvfb_.display();
            return false;
        }
        Window root = 0;
        Window child = 0;
        int x = 0;
        int y = 0;
        int windowX = 0;
        int windowY = 0;
        unsigned mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX,
                      &windowY, &mask);
        XCloseDisplay(display);
        return (mask & Mod2Mask) != 0;
    }
};

TEST_P(HeldVolumeKey, StepsAtOnceRepeatsAndStopsAtTheRelease) {
    if (GetParam()) {
        ASSERT_EQ(xdotool({"key", "Num_Lock"}), 0);
        ASSERT_TRUE(waitUntil([&] { return numLockOn(); })) << "Num Lock did not turn on";
    }
    const auto bound = ctl({"shortcut", "bind", "volumeUp", "F12"});
    ASSERT_EQ(bound.exitCode, 0) << bound.output;
    EXPECT_EQ(bound.output, "F12\n");
    EXPECT_EQ(shortcuts()["volumeUp"], "F12");

    sim_->clearFrames();
    ASSERT_EQ(xdotool({"keydown", "F12"}), 0);
    // The first step comes while the key is down; then it is held for a second.
    ASSERT_TRUE(sim_->waitForFrame(stepsUp[0])) << fadewell_->output();
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(xdotool({"keyup", "F12"}), 0);
    const Frames steps = framesUntilQuiet();

    // Each repeat one step further.
    ASSERT_GE(steps.size(), 2U) << "a key held for a second repeats";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (i < stepsUp.size()) {
            EXPECT_EQ(steps[i], stepsUp[i]);
        } else {
            EXPECT_TRUE(steps[i].starts_with(tapered)) << steps[i];
        }
    }
    EXPECT_EQ(fadewell_->output().find("Posted system key"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(NumLock, HeldVolumeKey, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "NumLockOn" : "NumLockOff";
                         });

TEST_F(GlobalShortcutsEndToEnd, AnUnboundKeySendsNothing) {
    ASSERT_EQ(ctl({"shortcut", "bind", "toggleMute", "F12"}).exitCode, 0);
    sim_->clearFrames();
    ASSERT_EQ(xdotool({"key", "F12"}), 0);
    EXPECT_TRUE(sim_->waitForFrame("set /devices/0/outputs/4/Mute/value/ true"))
        << fadewell_->output();

    const auto unbound = ctl({"shortcut", "unbind", "toggleMute"});
    ASSERT_EQ(unbound.exitCode, 0) << unbound.output;
    EXPECT_EQ(shortcuts()["toggleMute"], "");
    sim_->clearFrames();
    ASSERT_EQ(xdotool({"key", "F12"}), 0);
    EXPECT_EQ(framesOf(*sim_, {"status"}, 0, false), Frames{markerFrame});

    // Names and combinations Fadewell cannot use are refused and change nothing.
    const auto unknownName = ctl({"shortcut", "bind", "volumeUpp", "F12"});
    EXPECT_EQ(unknownName.exitCode, 1);
    EXPECT_NE(unknownName.output.find("there is no shortcut named 'volumeUpp'"), std::string::npos)
        << unknownName.output;
    const auto unknownKey = ctl({"shortcut", "bind", "volumeUp", "ctrl+nosuchkey"});
    EXPECT_EQ(unknownKey.exitCode, 1);
    EXPECT_EQ(shortcuts()["volumeUp"], "");
}

// A combination the desktop cannot give Fadewell is refused with the reason, and the binding
// the name had stays.
TEST_F(GlobalShortcutsEndToEnd, ARefusedCombinationSaysWhyAndKeepsTheOldBinding) {
    MediaKeyListener otherProgram(xvfb_.display(), {XK_F5});
    ASSERT_TRUE(otherProgram.connected());
    ASSERT_EQ(ctl({"shortcut", "bind", "volumeUp", "F12"}).exitCode, 0);
    const struct {
        const char* combination;
        const char* reason;
    } cases[] = {
        {"F5", "F5 is already taken by another program"},
        // A Unicode keysym no key of the test server's keyboard produces.
        {"0x1000abc", "no key of this keyboard produces "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.combination);
        const auto refused = ctl({"shortcut", "bind", "volumeUp", c.combination});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_NE(refused.output.find(c.reason), std::string::npos) << refused.output;
        EXPECT_EQ(shortcuts()["volumeUp"], "F12");
    }
}

TEST_F(GlobalShortcutsEndToEnd, FunctionKeysBecomeTheMediaShortcuts) {
    // Without the hid_apple module the keyboard sends plain function keys, which the assignment
    // needs.
    if (std::filesystem::exists("/sys/module/hid_apple/parameters/fnmode")) {
        GTEST_SKIP() << "this machine's keyboard reports its own function-key mode";
    }
    const auto on = ctl({"function-keys", "on"});
    ASSERT_EQ(on.exitCode, 0) << on.output;
    EXPECT_TRUE(fadewell_->waitForOutput("New value of assignFunctionToSystem is: true"));
    EXPECT_EQ(statusWhenReady()["preferences"]["assignFunctionToSystem"], true);
    auto listed = shortcuts();
    const std::map<std::string, std::string> assigned = {
        {"brightnessDown", "F1"}, {"brightnessUp", "F2"}, {"mediaBack", "F7"},
        {"mediaPlay", "F8"},      {"mediaForward", "F9"}, {"toggleMute", "F10"},
        {"volumeDown", "F11"},    {"volumeUp", "F12"}};
    for (const auto& [name, key] : assigned) {
        EXPECT_EQ(listed[name], key) << name;
    }
    EXPECT_EQ(listed["toggleVolume"], "");

    // F10 mutes the interface, a tap on F11 steps the level down once.
    sim_->clearFrames();
    ASSERT_EQ(xdotool({"key", "F10"}), 0);
    EXPECT_EQ(framesOf(*sim_, {"status"}, 0, false),
              (Frames{"set /devices/0/outputs/4/Mute/value/ true", markerFrame}));
    statusWhen([](const Json& s) { return s["values"]["deviceMute"] == true; });
    sim_->clearFrames();
    ASSERT_EQ(xdotool({"key", "F11"}), 0);
    EXPECT_TRUE(sim_->waitForFrame(tapered + "0.42712185")) << fadewell_->output();
    EXPECT_EQ(framesUntilQuiet(),
              (Frames{"set /devices/0/outputs/4/Mute/value/ false", tapered + "0.42712185"}))
        << "a step while muted unmutes first";

    // "Reset all Shortcuts" asks first; headless, the answer is Cancel and nothing changes.
    const auto reset = ctl({"shortcuts", "reset"});
    EXPECT_EQ(reset.exitCode, 0) << reset.output;
    EXPECT_NE(reset.output.find("Nothing was reset"), std::string::npos) << reset.output;
    EXPECT_TRUE(fadewell_->waitForOutput("Cancel Button Clicked"));
    EXPECT_EQ(shortcuts()["volumeUp"], "F12");

    // Off: the eight keys are free again and stored so.
    ASSERT_EQ(ctl({"function-keys", "off"}).exitCode, 0);
    listed = shortcuts();
    for (const auto& [name, key] : assigned) {
        EXPECT_EQ(listed[name], "") << name;
    }
    sim_->clearFrames();
    ASSERT_EQ(xdotool({"key", "F12"}), 0);
    EXPECT_EQ(framesOf(*sim_, {"status"}, 0, false), Frames{markerFrame});
    EXPECT_EQ(statusWhenReady()["preferences"]["assignFunctionToSystem"], false);
}

// The sound server switches its default output to the speakers: from then on the volume and
// mute keys, and the transport keys always, reach the desktop's own grabs of the media keys,
// also while a key is held.
TEST_F(GlobalShortcutsEndToEnd, MediaKeysReachTheDesktopWhenTheInterfaceIsNotTheDefaultOutput) {
    if (std::filesystem::exists("/sys/module/hid_apple/parameters/fnmode")) {
        GTEST_SKIP() << "this machine's keyboard reports its own function-key mode";
    }
    MediaKeyListener desktop(xvfb_.display(),
                             {XF86XK_AudioRaiseVolume, XF86XK_AudioMute, XF86XK_AudioPrev,
                              XF86XK_AudioPlay, XF86XK_AudioNext});
    ASSERT_TRUE(desktop.connected());
    ASSERT_EQ(ctl({"function-keys", "on"}).exitCode, 0);
    ASSERT_EQ(shortcuts()["volumeUp"], "F12");
    ASSERT_EQ(pulse_.pactl({"set-default-sink", "speakers"}).exitCode, 0);
    statusWhen([](const Json& s) { return s["keyRouting"]["volumeKeysGoToInterface"] == false; });
    sim_->clearFrames();

    ASSERT_EQ(xdotool({"keydown", "F12"}), 0);
    EXPECT_TRUE(waitUntil([&] { return desktop.pairsOf(XF86XK_AudioRaiseVolume) >= 3; }, 20s))
        << "while F12 is held, " << desktop.keys().size() << " keys reached the desktop";
    ASSERT_EQ(xdotool({"keyup", "F12"}), 0);
    // Whole pairs only, and none after the release.
    ASSERT_TRUE(waitUntil([&] { return desktop.pairsOf(XF86XK_AudioRaiseVolume) > 0; }));
    const int pairs = desktop.pairsOf(XF86XK_AudioRaiseVolume);
    EXPECT_EQ(framesOf(*sim_, {"status"}, 0, false), Frames{markerFrame})
        << "a volume step went to the interface";
    EXPECT_EQ(desktop.pairsOf(XF86XK_AudioRaiseVolume), pairs);

    const struct {
        const char* key;
        KeySym expected;
    } taps[] = {{"F7", XF86XK_AudioPrev},
                {"F8", XF86XK_AudioPlay},
                {"F9", XF86XK_AudioNext},
                {"F10", XF86XK_AudioMute}};
    for (const auto& tap : taps) {
        SCOPED_TRACE(tap.key);
        ASSERT_EQ(xdotool({"key", tap.key}), 0);
        EXPECT_TRUE(waitUntil([&] { return desktop.pairsOf(tap.expected) == 1; }))
            << desktop.pairsOf(tap.expected);
    }
    EXPECT_EQ(statusWhenReady()["values"]["deviceMute"], false) << "F10 muted the interface";
}

}  // namespace
}  // namespace fadewell::test
