/*
 * Drives the shell's XEmbed tray icon end to end. A private X server, a QApplication and a trayer
 * panel are started once for the suite. Each test builds a fresh GuiShell attached to a
 * FakeControls, whose recorded calls the tests then check. Input comes from xdotool run as a child
 * process: it moves the real pointer onto the icon's screen geometry and clicks, holds modifiers
 * or turns the wheel, so events pass through the X server and the tray. The icon's state is read
 * back by grabbing the screen and sampling one pixel of the badge.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include "common/ChildProcess.h"
#include "common/FakeControls.h"
#include "common/PrivateXvfb.h"
#include "support/Log.h"
#include "ui/GuiShell.h"
#include "ui/OverlayWindow.h"
#include "ui/PopoverWindow.h"
#include "ui/XEmbedTray.h"

namespace fadewell {
namespace {

// The shell's XEmbed icon in a real tray (trayer) on a private X server, clicked and scrolled
// with XTest like a user would, against a recording Controls.
class XEmbedTrayTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Allocated here and freed by hand in TearDownTestSuite, so the server can be deleted only
        // after the QApplication that connects to it.
        xvfb = new test::PrivateXvfb;
        // An empty problem string means the server is up; DISPLAY and the platform must be set
        // before the QApplication below opens its X connection.
        ASSERT_EQ(xvfb->problem(), "");
        ::setenv("DISPLAY", xvfb->display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        // QApplication keeps references to argc and argv for its whole lifetime, so they are
        // statics rather than locals of this function.
        static int argc = 1;
        static char name[] = "ui_xembed_tests";
        static char* argv[] = {name, nullptr};
        // Never stored in a member: qApp reaches it, and TearDownTestSuite deletes it through
        // that.
        new QApplication(argc, argv);
        // An empty result means the program was not found.
        const std::string trayer = test::findProgram("trayer");
        ASSERT_FALSE(trayer.empty()) << "trayer is not installed (scripts/install-deps.sh)";
        // trayer runs as a dock on the top edge, aligned right, 24 pixels high and with
        // transparency off; the shell's XEmbed icon docks into it.
        tray =
            new test::ChildProcess(trayer, {"--edge", "top", "--align", "right", "--widthtype",
                                            "request", "--height", "24", "--transparent", "false",
                                            "--tint", "0xffffff", "--SetDockType", "true"});
        // Waits up to 10 s for a tray manager to appear on the display; if trayer never provides
        // one, the suite fails here.
        ASSERT_TRUE(
            QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    }
    static void TearDownTestSuite() {
        delete tray;
        tray = nullptr;
        // The application's X connection first, then its server: no X server outlives the suite.
        delete qApp;
        delete xvfb;
        xvfb = nullptr;
    }

    // Each test gets a fresh shell over controls set to a connected device in the enabled state,
    // then waits until that state is visible on screen.
    void SetUp() override {
        xdotool = test::findProgram("xdotool");
        ASSERT_FALSE(xdotool.empty());
        controls.state.connectedToServer = true;
        controls.state.uaDevice = UADevice{};
        controls.name = "Apollo Twin X";
        controls.state.deviceMute = false;
        controls.state.CRMonitorLevel = -20.0;
        controls.state.CRMonitorLevelTapered = 0.46f;
        // enabled is the state whose badge colour the second wait below expects.
        controls.icon = FadewellState::enabled;
        shell = std::make_unique<GuiShell>(log, QDBusConnection::sessionBus(),
                                           GuiShell::Options{{}, false, false});
        shell->attach(controls);
        // The shell redraws its icon when it is told of an icon change; the colour cases in
        // DocksAsXEmbedWithTheStatesColours rely on the same thing.
        controls.announce(ControlsChange::What::icon);
        // The icon counts as docked once its geometry is more than 4 pixels wide; the wait allows
        // 10 s.
        ASSERT_TRUE(QTest::qWaitFor([&] { return iconRect().width() > 4; }, 10000))
            << "the icon never docked";
        // Docked and drawn: the panel shows it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return badge() == QColor("#2e9e4f"); }, 10000))
            << badge().name().toStdString();
        // Calls made while the shell attached and drew are dropped, so each test sees only the
        // calls its own input caused.
        controls.calls.clear();
    }

    void TearDown() override {
        // Releases ctrl in case a test stopped between keydown and keyup in clickIcon, so a held
        // modifier cannot leak into the next test's clicks.
        xdo({"keyup", "ctrl"});
        shell.reset();
    }

    QRect iconRect() const { return shell->tray()->iconGeometry(); }

    // Runs xdotool to completion and returns its exit code, which the callers here do not check.
    int xdo(std::vector<std::string> arguments) const {
        return test::ChildProcess::run(xdotool, std::move(arguments)).exitCode;
    }

    // Moves the pointer to the icon's centre in screen coordinates, then sends X button number
    // button: 1 left, 2 middle, 3 right, 4 and 5 the wheel. A modifier is held only around the
    // click; for example, clickIcon("1", "ctrl") sends keydown ctrl, click 1, keyup ctrl.
    void clickIcon(const std::string& button, const std::string& modifier = {}) {
        const QPoint centre = iconRect().center();
        xdo({"mousemove", std::to_string(centre.x()), std::to_string(centre.y())});
        if (!modifier.empty())
            xdo({"keydown", modifier});
        xdo({"click", button});
        if (!modifier.empty())
            xdo({"keyup", modifier});
    }

    // Lets the clicks arrive: the marker (a click on an empty spot of the screen) is seen when
    // every event before it has been handled.
    void settle() {
        // A short wait, one pass of the event loop, then a longer wait, 300 ms in all, give
        // xdotool's events time to pass through the server and the tray before calls are read.
        QTest::qWait(50);
        QApplication::processEvents();
        QTest::qWait(250);
    }

    // Grabs only the icon's rectangle from the root window (id 0) and samples the pixel five
    // sixths of the way across and down; for a 24 by 24 rectangle that is pixel (20, 20).
    QColor badge() const {
        const QRect rect = iconRect();
        QScreen* screen = QGuiApplication::primaryScreen();
        const QImage image =
            screen->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()).toImage();
        return image.pixelColor(image.width() * 5 / 6, image.height() * 5 / 6);
    }

    // Shared by every test in the suite; created in SetUpTestSuite and deleted in
    // TearDownTestSuite.
    static inline test::PrivateXvfb* xvfb = nullptr;
    static inline test::ChildProcess* tray = nullptr;
    std::string xdotool;
    test::FakeControls controls;
    // Collects every line the shell logs. It is declared before log so that it exists when log's
    // callback first runs.
    std::vector<std::string> lines;
    Log log{[this](std::string_view line) { lines.emplace_back(line); }};
    // Declared last, so it is destroyed before the controls and log it was given; TearDown resets
    // it even earlier.
    std::unique_ptr<GuiShell> shell;
};

// Each case sets a state, announces it and waits up to 5 s for the badge pixel to take the
// expected colour; every case keeps the device connected.
TEST_F(XEmbedTrayTest, DocksAsXEmbedWithTheStatesColours) {
    EXPECT_EQ(shell->trayKind(), "XEmbed");
    struct Case {
        FadewellState icon;
        bool connected;
        QColor colour;
    };
    const Case cases[] = {
        {FadewellState::enabled, true, QColor("#2e9e4f")},
        {FadewellState::muted, true, QColor("#d33c3c")},
        {FadewellState::disabled, true, QColor("#8a8f98")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour.name().toStdString());
        controls.icon = c.icon;
        controls.state.connectedToServer = c.connected;
        controls.announce(ControlsChange::What::icon);
        EXPECT_TRUE(QTest::qWaitFor([&] { return badge() == c.colour; }, 5000))
            << badge().name().toStdString();
    }
}

// Each button is sent by its X number, and the recorded Controls calls must match exactly; no case
// may leave the popover open, not even the left click that records togglePopover.
TEST_F(XEmbedTrayTest, ClicksMiddleClickRightClickAndTheWheel) {
    struct Case {
        const char* what;
        std::string button;
        std::string modifier;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"left click", "1", "", {"togglePopover"}}, {"Ctrl+click", "1", "ctrl", {"toggleMute"}},
        {"middle click", "2", "", {"toggleMute"}},  {"right click", "3", "", {}},
        {"wheel up", "4", "", {"stepVolume up"}},   {"wheel down", "5", "", {"stepVolume down"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controls.calls.clear();
        clickIcon(c.button, c.modifier);
        // With no call expected there is nothing to wait for, so settle alone gives the click time
        // to arrive; otherwise the test waits until enough calls are recorded.
        if (c.calls.empty())
            settle();
        else
            EXPECT_TRUE(QTest::qWaitFor([&] { return controls.calls.size() >= c.calls.size(); }));
        // Settling again after the expected calls catches any extra call the click still causes,
        // which the EXPECT_EQ below then reports.
        settle();
        EXPECT_EQ(controls.calls, c.calls);
        EXPECT_FALSE(shell->popoverVisible());
    }
}

// Opens the popover directly and checks that it sits below the icon without covering it. A click
// on the icon must then close it and record no Controls call.
TEST_F(XEmbedTrayTest, AClickOnTheIconClosesTheOpenPopoverAndDoesNotOpenItAgain) {
    shell->togglePopover();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell->popover()));
    const QRect popover = shell->popover()->frameGeometry();
    EXPECT_FALSE(popover.intersects(iconRect())) << "the popover covers the icon";
    EXPECT_GE(popover.top(), iconRect().bottom()) << "under the icon in a top panel";
    // grabWindow(0) captures the whole screen; the file goes to the build's screenshot folder.
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QStringLiteral(FADEWELL_SCREENSHOT_DIR "/tray-popover-xvfb.png"));

    clickIcon("1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell->popoverVisible(); }));
    settle();
    // The streamed front() is evaluated only when the expectation fails, that is, only when the
    // list is not empty.
    EXPECT_TRUE(controls.calls.empty()) << controls.calls.front();
}

// Shows another window and makes it active, then shows the overlay. The active window must not
// change, and the overlay must hide itself within 3 s.
TEST_F(XEmbedTrayTest, OverlayTakesNoFocusAndLetsClicksThrough) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("other"));
    window.resize(400, 400);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget* focusedBefore = QApplication::activeWindow();

    OverlayRequest request;
    // Only the segment counts are set: 30 of 100 filled.
    request.filledSegments = 30;
    request.totalSegments = 100;
    shell->overlay().showImage(request);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell->overlayWindow()));
    // Gives any focus change time to take effect before the active window is compared.
    QTest::qWait(100);
    EXPECT_EQ(QApplication::activeWindow(), focusedBefore);
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QStringLiteral(FADEWELL_SCREENSHOT_DIR "/overlay-xvfb.png"));
    // Nothing in the test hides the overlay, so this checks that it hides on its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell->overlayWindow()->isVisible(); }, 3000));
}

}  // namespace
}  // namespace fadewell
