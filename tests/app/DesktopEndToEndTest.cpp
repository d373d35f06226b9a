/*
 * Checks the desktop Fadewell end to end on a private Xvfb display. The fixture starts trayer as
 * the tray panel, a private PulseAudio with the interface as default output, and the engine
 * simulator. It walks the X window tree to find the panel, the docked icon, the popover and the
 * volume overlay by title. It samples the icon's pixels to tell its badge colour and uses xdotool
 * to click and scroll on it. The simulator's recorded frames, its control commands and Fadewell's
 * status JSON check what each click or front-panel change sent or reported. Screenshots go to
 * FADEWELL_SCREENSHOT_DIR.
 */
#include <algorithm>
#include <cstdlib>
#include <thread>

#include "app/EndToEndEnvironment.h"

// Xlib last: its macros clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fadewell::test {
namespace {

using Frames = std::vector<std::string>;

// Tests flip mute through the simulator's control channel with this path. The frame prefix below
// is what Fadewell sends when it toggles mute itself.
const std::string mutePath = "/devices/0/outputs/4/Mute/value";
const std::string muteFrame = "set /devices/0/outputs/4/Mute/value/ ";
const std::string taperFrame = "set /devices/0/outputs/4/CRMonitorLevelTapered/value ";

enum class Colour { green, red, gray, other };

const char* nameOf(Colour colour) {
    switch (colour) {
        case Colour::green:
            return "green";
        case Colour::red:
            return "red";
        case Colour::gray:
            return "gray";
        case Colour::other:
            return "other";
    }
    return "other";
}

// A window of the private display, found by its title.
struct Found {
    // A window of 0 means nothing was found, and every other field then stays at its default.
    Window window = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;
    bool overrideRedirect = false;
};

// The desktop Fadewell (no --headless) on a private Xvfb with trayer as its tray, the interface
// as the default output, and the engine simulator.
class DesktopEndToEnd : public EndToEndTest {
  protected:
    // Both private servers must have started before trayer can run. The panel window has to exist
    // before any test looks for the icon inside it.
    void SetUp() override {
        EndToEndTest::SetUp();
        ASSERT_EQ(xvfb_.problem(), "");
        ASSERT_EQ(pulse_.problem(), "");
        xdotool_ = findProgram("xdotool");
        const std::string trayer = findProgram("trayer");
        ASSERT_FALSE(xdotool_.empty()) << "xdotool is not installed (scripts/install-deps.sh)";
        ASSERT_FALSE(trayer.empty()) << "trayer is not installed (scripts/install-deps.sh)";
        display_ = XOpenDisplay(xvfb_.display().c_str());
        ASSERT_NE(display_, nullptr);
        trayer_ = std::make_unique<ChildProcess>(
            trayer,
            std::vector<std::string>{"--edge", "top", "--align", "right", "--widthtype", "request",
                                     "--height", "24", "--transparent", "false", "--tint",
                                     "0xffffff", "--SetDockType", "true"},
            std::map<std::string, std::string>{{"DISPLAY", xvfb_.display()}});
        ASSERT_TRUE(waitUntil([&] { return find("panel").window != 0; }, 10s)) << "no trayer";
    }

    // Releases ctrl first, because a failed assertion inside clickIcon can return between keydown
    // and keyup. Fadewell is terminated and released before the panel and simulator it uses, and
    // the display connection is closed last.
    void TearDown() override {
        if (!xdotool_.empty())
            xdotool({"keyup", "ctrl"});
        if (fadewell_)
            fadewell_->terminate();
        fadewell_.reset();
        trayer_.reset();
        sim_.reset();
        if (display_ != nullptr)
            XCloseDisplay(display_);
        EndToEndTest::TearDown();
    }

    // The optional address overrides where Fadewell looks for the engine. The test for a missing
    // engine passes an address where none listens.
    void startFadewell(const std::optional<std::string>& engine = std::nullopt) {
        sim_ = std::make_unique<SimulatorProcess>("apollo-twin-x");
        auto env = fadewellEnvironment(*sim_, pulse_.address());
        env["DISPLAY"] = xvfb_.display();
        env["QT_QPA_PLATFORM"] = "xcb";
        if (engine)
            env["FADEWELL_ENGINE_ADDRESS"] = *engine;
        fadewell_ = std::make_unique<ChildProcess>(fadewellBinary, std::vector<std::string>{}, env,
                                                   std::vector<std::string>{"WAYLAND_DISPLAY"});
    }

    // Requires a selected device and volume keys routed to the interface before the test goes on.
    // Most tests start from this connected state.
    void startConnected() {
        startFadewell();
        const auto status = statusWhenReady();
        ASSERT_TRUE(status["selectedDevice"].is_object()) << fadewell_->output();
        ASSERT_EQ(status["keyRouting"]["volumeKeysGoToInterface"], true) << status.dump();
        ASSERT_TRUE(waitUntil([&] { return icon().window != 0; }, 10s)) << "the icon never docked\n"
                                                                        << fadewell_->output();
    }

    int xdotool(std::vector<std::string> arguments) const {
        return ChildProcess::run(xdotool_, std::move(arguments), {{"DISPLAY", xvfb_.display()}})
            .exitCode;
    }

    Found describe(Window window) const {
        Found found;
        XWindowAttributes attributes;
        // A window that has gone away makes XGetWindowAttributes fail and returns an empty Found.
        if (XGetWindowAttributes(display_, window, &attributes) == 0)
            return found;
        found.window = window;
        found.width = attributes.width;
        found.height = attributes.height;
        found.viewable = attributes.map_state == IsViewable;
        found.overrideRedirect = attributes.override_redirect != 0;
        return found;
    }

    static std::string title(Display* display, Window window) {
        char* name = nullptr;
        std::string text;
        // XFetchName allocates the title, so it is copied and then freed. An untitled window gives
        // an empty string.
        if (XFetchName(display, window, &name) != 0 && name != nullptr) {
            text = name;
            XFree(name);
        }
        return text;
    }

    // The first window titled `name` (a viewable one when any is), searching the whole tree.
    Found find(const std::string& name, bool viewableOnly = false) const {
        // The vector works as a stack, so the search is depth first. Children of a matching window
        // are still searched. The first viewable match returns at once; otherwise the first match
        // seen is kept, unless viewableOnly asks for viewable ones only.
        std::vector<Window> queue{DefaultRootWindow(display_)};
        Found best;
        while (!queue.empty()) {
            const Window window = queue.back();
            queue.pop_back();
            if (title(display_, window) == name) {
                const Found found = describe(window);
                if (found.viewable)
                    return found;
                if (!viewableOnly && best.window == 0)
                    best = found;
            }
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display_, window, &root, &parent, &children, &count) != 0) {
                queue.insert(queue.end(), children, children + count);
                if (children != nullptr)
                    XFree(children);
            }
        }
        return best;
    }

    // Fadewell's icon in trayer's panel: the docked window, bigger than trayer's own 1×1 one.
    Found icon() const {
        const Found panel = find("panel");
        if (panel.window == 0)
            return {};
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Found icon;
        if (XQueryTree(display_, panel.window, &root, &parent, &children, &count) != 0) {
            for (unsigned i = 0; i < count; ++i) {
                const Found child = describe(children[i]);
                // Trayer's own small child is skipped by the width test. If several children
                // qualify, the last one listed wins.
                if (child.width > 4 && child.viewable)
                    icon = child;
            }
            if (children != nullptr)
                XFree(children);
        }
        return icon;
    }

    // The icon's badge colour, read at a point clear of the white speaker.
    Colour iconColour() const {
        const Found found = icon();
        if (found.window == 0)
            return Colour::other;
        XImage* image =
            XGetImage(display_, found.window, 0, 0, found.width, found.height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return Colour::other;
        // Samples at five sixths of each side, for example (20, 20) on a 24×24 icon. The pixel is
        // read as 24-bit RGB with red in bits 16 to 23.
        const unsigned long pixel = XGetPixel(image, found.width * 5 / 6, found.height * 5 / 6);
        XDestroyImage(image);
        const int r = static_cast<int>((pixel >> 16) & 0xff);
        const int g = static_cast<int>((pixel >> 8) & 0xff);
        const int b = static_cast<int>(pixel & 0xff);
        // Example: pixel 0x30c040 gives r=48, g=192, b=64, so g exceeds r by more than 60 and b by
        // more than 30, and the colour is green. Gray needs three close channels of medium
        // brightness, so white or black count as other.
        if (g > r + 60 && g > b + 30)
            return Colour::green;
        if (r > g + 80 && r > b + 80)
            return Colour::red;
        if (std::abs(r - g) < 20 && std::abs(g - b) < 25 && r > 90 && r < 190)
            return Colour::gray;
        return Colour::other;
    }

    bool colourBecomes(Colour colour) const {
        return waitUntil([&] { return iconColour() == colour; }, 10s);
    }

    bool popoverOpen() const { return find("Fadewell", true).viewable; }

    // Moves the pointer to the icon's centre and clicks `button`, with `modifier` held.
    void clickIcon(const std::string& button, const std::string& modifier = {}) {
        const Found found = icon();
        ASSERT_NE(found.window, 0U);
        int x = 0, y = 0;
        Window child = 0;
        // Converts the icon's centre into root coordinates, because xdotool moves the pointer in
        // screen coordinates.
        XTranslateCoordinates(display_, found.window, DefaultRootWindow(display_), found.width / 2,
                              found.height / 2, &x, &y, &child);
        // X button numbers: 1 left, 2 middle, 3 right.
        ASSERT_EQ(xdotool({"mousemove", std::to_string(x), std::to_string(y)}), 0);
        if (!modifier.empty()) {
            ASSERT_EQ(xdotool({"keydown", modifier}), 0);
        }
        ASSERT_EQ(xdotool({"click", button}), 0);
        if (!modifier.empty()) {
            ASSERT_EQ(xdotool({"keyup", modifier}), 0);
        }
    }

    // Uses ImageMagick's import on the private display. A failed capture only marks the test as
    // failed; it doesn't stop it.
    void screenshot(Window window, const std::string& file) const {
        std::filesystem::create_directories(FADEWELL_SCREENSHOT_DIR);
        const auto result = ChildProcess::run(
            findProgram("import"),
            {"-window", std::to_string(window), std::string(FADEWELL_SCREENSHOT_DIR) + "/" + file},
            {{"DISPLAY", xvfb_.display()}});
        EXPECT_EQ(result.exitCode, 0) << result.output;
    }

    // Frames that start with `prefix` among those received so far.
    Frames framesStarting(const std::string& prefix) const {
        // Reads the simulator's log of received frames as it is at the moment of the call; this
        // does not wait.
        Frames matching;
        for (const auto& frame : sim_->frames())
            if (frame.starts_with(prefix))
                matching.push_back(frame);
        return matching;
    }

    // Waits until the frames have been quiet: the marker command went through after them.
    Frames settle() { return framesOf(*sim_, {"status"}, 0, false); }

    PrivateXvfb xvfb_;
    // The interface is the default output, which the connected state needs for routing the volume
    // keys.
    PrivatePulseAudio pulse_{interfaceIsDefault};
    std::string xdotool_;
    Display* display_ = nullptr;
    int clicks_ = 0;
    std::unique_ptr<ChildProcess> trayer_;
    std::unique_ptr<SimulatorProcess> sim_;
    std::unique_ptr<ChildProcess> fadewell_;
};

TEST_F(DesktopEndToEnd, IconDocksAndItsColourFollowsTheFrontPanel) {
    startConnected();
    // Green is the colour when the interface is not muted.
    EXPECT_TRUE(colourBecomes(Colour::green)) << nameOf(iconColour());
    screenshot(icon().window, "tray-enabled.png");

    ASSERT_TRUE(sim_->control("set " + mutePath + " true"));
    EXPECT_TRUE(colourBecomes(Colour::red)) << nameOf(iconColour());
    screenshot(icon().window, "tray-muted.png");

    ASSERT_TRUE(sim_->control("set " + mutePath + " false"));
    EXPECT_TRUE(colourBecomes(Colour::green)) << nameOf(iconColour());

    // Fadewell's log must show it switched to the muted image, not only that the pixels changed.
    EXPECT_NE(fadewell_->output().find("Changing icon image to muted"), std::string::npos);
}

TEST_F(DesktopEndToEnd, GrayWhileTheEngineIsAway) {
    // No engine answers at this address, so the icon appears but must turn gray.
    startFadewell(std::string("127.0.0.1:1"));
    ASSERT_TRUE(waitUntil([&] { return icon().window != 0; }, 10s)) << fadewell_->output();
    EXPECT_TRUE(colourBecomes(Colour::gray)) << nameOf(iconColour());
    screenshot(icon().window, "tray-disconnected.png");
}

TEST_F(DesktopEndToEnd, ClicksOnTheIcon) {
    startConnected();
    ASSERT_FALSE(popoverOpen());

    // Each mute click must reach the engine as one frame; clicks are handled in order, so the
    // frame of a later click also proves that an earlier right click sent nothing.
    sim_->clearFrames();
    // Counts only the mute frames Fadewell sends, not the control commands the test gives the
    // simulator.
    const auto mutes = [&] { return framesStarting(muteFrame).size(); };
    const auto muteReported = [&](bool muted) {
        return statusWhen([&](const nlohmann::json& s) {
                   return s["values"]["deviceMute"] == muted;
               })["values"]["deviceMute"] == muted;
    };
    clickIcon("1", "ctrl");
    EXPECT_TRUE(waitUntil([&] { return mutes() == 1; })) << "Ctrl+click toggles the mute";
    EXPECT_FALSE(popoverOpen()) << "Ctrl+click opens nothing";
    // The engine reports the change before the next click, as it would for a person.
    ASSERT_TRUE(muteReported(true));
    clickIcon("2");
    EXPECT_TRUE(waitUntil([&] { return mutes() == 2; })) << "middle click toggles the mute";
    ASSERT_TRUE(muteReported(false));
    // A right click does nothing; the left click after it opens the popover, which also shows
    // that the right click was handled first.
    clickIcon("3");
    clickIcon("1");
    // Waiting for the popover comes before counting mutes, so any frame the right click might have
    // sent has already arrived.
    ASSERT_TRUE(waitUntil([&] { return popoverOpen(); })) << fadewell_->output();
    EXPECT_EQ(mutes(), 2U) << "a right click does nothing: "
                           << ::testing::PrintToString(sim_->frames());
    const Found popover = find("Fadewell", true);
    // An override-redirect window bypasses the window manager, so it isn't managed and doesn't
    // take focus.
    EXPECT_TRUE(popover.overrideRedirect) << "a popup, not a managed window";
    std::this_thread::sleep_for(300ms);  // let it paint before the picture
    screenshot(popover.window, "desktop-popover.png");
    screenshot(DefaultRootWindow(display_), "desktop-with-popover.png");
    // A second click on the icon closes it.
    clickIcon("1");
    EXPECT_TRUE(waitUntil([&] { return !popoverOpen(); })) << "the second click closes it";
}

TEST_F(DesktopEndToEnd, TheWheelStepsOnceANotch) {
    startConnected();
    struct Case {
        const char* what;
        std::string button;  // 4: wheel up, 5: wheel down
        int notches;
        bool up;
    };
    const Case cases[] = {
        {"one notch up", "4", 1, true},
        {"three notches down", "5", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reads the level fresh for each case, since the previous case moved it.
        const double before = statusWhenReady()["values"]["CRMonitorLevelTapered"].get<double>();
        sim_->clearFrames();
        for (int i = 0; i < c.notches; ++i)
            clickIcon(c.button);
        // Without settling, late step frames could arrive after the count and make it wrong.
        settle();
        const Frames steps = framesStarting(taperFrame);
        ASSERT_EQ(steps.size(), static_cast<std::size_t>(c.notches))
            << ::testing::PrintToString(sim_->frames());
        const double last = std::stod(steps.back().substr(taperFrame.size()));
        // Each notch must move the tapered level by 1/27, and the last frame carries the total.
        // Example: before 0.5, three notches down, expected 0.5 − 3/27 ≈ 0.3889.
        EXPECT_NEAR(last, before + (c.up ? 1 : -1) * c.notches / 27.0, 1e-4);
        EXPECT_FALSE(popoverOpen());
    }
}

TEST_F(DesktopEndToEnd, OverlayShowsOnAFrontPanelChangeWithoutFocusAndFades) {
    startConnected();
    Window focusBefore = 0;
    int revert = 0;
    // Records the focus before the change, so the test can show the overlay never took it.
    XGetInputFocus(display_, &focusBefore, &revert);

    const double level = statusWhenReady()["values"]["CRMonitorLevelTapered"].get<double>();
    ASSERT_TRUE(sim_->control("set /devices/0/outputs/4/CRMonitorLevelTapered/value " +
                              std::to_string(level > 0.5 ? level - 0.2 : level + 0.2)));
    ASSERT_TRUE(waitUntil([&] { return find("Fadewell Volume", true).viewable; }, 5s))
        << fadewell_->output();
    // The clock starts only once the overlay is seen, so the measured time excludes how long it
    // took to appear.
    const auto shown = std::chrono::steady_clock::now();
    const Found overlay = find("Fadewell Volume", true);
    EXPECT_TRUE(overlay.overrideRedirect) << "never managed, never focused";
    screenshot(overlay.window, "desktop-overlay.png");
    Window focusNow = 0;
    XGetInputFocus(display_, &focusNow, &revert);
    EXPECT_EQ(focusNow, focusBefore) << "the overlay took the focus";

    ASSERT_TRUE(waitUntil([&] { return !find("Fadewell Volume", true).viewable; }, 5s));
    const auto shownFor = std::chrono::steady_clock::now() - shown;
    // The overlay must stay up at least 0.6 s and be gone within 2.5 s of being seen.
    EXPECT_GT(shownFor, 600ms);
    EXPECT_LT(shownFor, 2500ms);
}

TEST_F(DesktopEndToEnd, ASecondFadewellOpensTheFirstOnesPopover) {
    startConnected();
    auto env = fadewellEnvironment(*sim_, pulse_.address());
    env["DISPLAY"] = xvfb_.display();
    env["QT_QPA_PLATFORM"] = "xcb";
    // The second instance gets the same display and engine, runs to completion, and must exit 0
    // after handing over to the first.
    const auto second = ChildProcess::run(fadewellBinary, {}, env, {"WAYLAND_DISPLAY"});
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_NE(second.output.find("Fadewell is already running; its popover is open."),
              std::string::npos)
        << second.output;
    // The first instance, which keeps running, is the one that must show the popover.
    EXPECT_TRUE(waitUntil([&] { return popoverOpen(); })) << fadewell_->output();
}

// Without any display the desktop Fadewell says what to do instead and stops.
class DesktopWithoutDisplay : public EndToEndTest {};

TEST_F(DesktopWithoutDisplay, SaysSoAndSuggestsHeadless) {
    SimulatorProcess sim("apollo-twin-x");
    const auto result =
        ChildProcess::run(fadewellBinary, {}, fadewellEnvironment(sim, std::nullopt),
                          {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("no display"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("fadewell --headless"), std::string::npos) << result.output;
}

}  // namespace
}  // namespace fadewell::test
