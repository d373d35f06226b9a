/*
 * Tests the pure pieces behind the tray: where the popover is placed, how clicks and wheel events
 * turn into Controls calls, which image and tooltip a given state produces, and that every tray
 * image loads. TrayGestures reports each popover anchor through a callback and sends its actions
 * to FakeControls, whose recorded call names the tests compare.
 */
#include <gtest/gtest.h>
#include <QCoreApplication>

#include "WidgetTestApp.h"
#include "common/FakeControls.h"
#include "ui/GuiShell.h"
#include "ui/PopoverPlacement.h"
#include "ui/TrayGestures.h"
#include "ui/TrayIcon.h"

namespace fadewell {
namespace {

TEST(PopoverPlacement, UnderOrAboveTheAnchorAndAlwaysOnTheScreen) {
    // The expectations below fit a 4-pixel gap between anchor and popover, with the result clamped
    // to the available area.
    const QRect screen(0, 0, 1280, 800);
    const QRect topPanel(0, 24, 1280, 776);  // a panel at the top takes 24 pixels
    const QSize size(340, 300);
    struct Case {
        const char* what;
        PopoverAnchor anchor;
        QRect available;
        QPoint expected;
    };
    // Worked numbers: a top-panel icon at x 600..623 has centre 611, and 611 − 170 = 441; y is 24
    // + 4 = 28. In a bottom panel, y = 776 − 300 − 4 = 472. At the right edge, x is clamped to
    // 1280 − 340 = 940. A click at (100, 10) clamps to (0, 24). The cursor at (700, 790) gives
    // (530, 786 − 300), that is 486.
    const Case cases[] = {
        {"icon in a top panel: under it, centred",
         {QRect(600, 0, 24, 24), false, {}, {}},
         topPanel,
         QPoint(441, 28)},
        {"icon in a bottom panel: above it",
         {QRect(600, 776, 24, 24), false, {}, {}},
         QRect(0, 0, 1280, 776),
         QPoint(441, 472)},
        {"icon at the right edge: kept on the screen",
         {QRect(1256, 0, 24, 24), false, {}, {}},
         topPanel,
         QPoint(940, 28)},
        {"icon at the left edge", {QRect(0, 0, 24, 24), false, {}, {}}, topPanel, QPoint(0, 28)},
        {"no geometry: the click position",
         {QRect(), true, QPoint(100, 10), QPoint(900, 700)},
         topPanel,
         QPoint(0, 24)},
        {"no geometry, no click: the cursor",
         {QRect(), false, {}, QPoint(700, 790)},
         screen,
         QPoint(530, 486)},
        {"taller than the room above and below",
         {QRect(600, 300, 24, 24), false, {}, {}},
         QRect(0, 0, 1280, 500),
         QPoint(441, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the "taller" case uses a 340×400 popover. Neither 300 − 4 − 400 above nor 328 + 400
        // below fits in a height of 500, and the expected result is pinned to the top, y 0.
        const QPoint at = popoverPosition(c.what == std::string("taller than the room above and "
                                                                "below")
                                              ? QSize(340, 400)
                                              : size,
                                          c.anchor, c.available);
        EXPECT_EQ(at, c.expected);
    }
}

class TrayGesturesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensureWidgetApplication("ui_shell_tests"); }
    test::FakeControls controls;
    std::vector<std::pair<QPoint, bool>> anchors;
    // The callback records each anchor and whether its position is known, so a test can see what a
    // click opened.
    TrayGestures gestures{controls,
                          [this](QPoint p, bool known) { anchors.emplace_back(p, known); }};
};

TEST_F(TrayGesturesTest, ClicksAndTheMiddleButton) {
    struct Case {
        const char* what;
        std::function<void(TrayGestures&)> gesture;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"left click toggles the popover",
         [](TrayGestures& g) { g.click(QPoint(5, 6), true, Qt::NoModifier); },
         {"togglePopover"}},
        {"Ctrl+click toggles the mute only",
         [](TrayGestures& g) { g.click(QPoint(5, 6), true, Qt::ControlModifier); },
         {"toggleMute"}},
        {"Ctrl+Shift+click still the mute",
         [](TrayGestures& g) {
             // Control still wins when Shift is added as well, so extra modifiers do not turn a
             // mute click back into a popover toggle.
             g.click(QPoint(5, 6), true, Qt::ControlModifier | Qt::ShiftModifier);
         },
         {"toggleMute"}},
        {"middle click toggles the mute", [](TrayGestures& g) { g.middleClick(); }, {"toggleMute"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controls.calls.clear();
        c.gesture(gestures);
        EXPECT_EQ(controls.calls, c.calls);
    }
}

TEST_F(TrayGesturesTest, TheClickPositionAnchorsThePopover) {
    gestures.click(QPoint(5, 6), true, Qt::NoModifier);
    ASSERT_EQ(anchors.size(), 1U);
    // A plain click passes its own position, marked as known, to the anchor callback.
    EXPECT_EQ(anchors[0], std::make_pair(QPoint(5, 6), true));
    gestures.click(QPoint(5, 6), true, Qt::ControlModifier);
    // The mute click calls toggleMute but never reaches the anchor callback, so the anchor count
    // stays at one.
    EXPECT_EQ(anchors.size(), 1U) << "a mute click opens nothing";
}

TEST_F(TrayGesturesTest, OneVolumeStepPerWheelNotch) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, Qt::Orientation>> events;
        std::vector<std::string> calls;
    };
    // A notch is 120 units. 240 in one event gives two steps, and 60 + 60 adds up to one. A delta
    // of 1 also counts as a whole step, for panels that send 1 per notch. Horizontal and zero
    // deltas give nothing.
    const Case cases[] = {
        {"one notch up", {{120, Qt::Vertical}}, {"stepVolume up"}},
        {"one notch down", {{-120, Qt::Vertical}}, {"stepVolume down"}},
        {"two notches in one event", {{240, Qt::Vertical}}, {"stepVolume up", "stepVolume up"}},
        {"half notches add up", {{60, Qt::Vertical}, {60, Qt::Vertical}}, {"stepVolume up"}},
        {"panels that send 1 per notch",
         {{1, Qt::Vertical}, {-1, Qt::Vertical}},
         {"stepVolume up", "stepVolume down"}},
        {"sideways does nothing", {{120, Qt::Horizontal}}, {}},
        {"zero does nothing", {{0, Qt::Vertical}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new TrayGestures for each case, with no anchor callback, so partial wheel amounts left
        // over from one case cannot complete a notch in the next.
        TrayGestures fresh(controls, {});
        controls.calls.clear();
        for (const auto& [delta, orientation] : c.events)
            fresh.scroll(delta, orientation);
        EXPECT_EQ(controls.calls, c.calls);
    }
}

TEST_F(TrayGesturesTest, IconAndToolTipFollowTheState) {
    struct Case {
        bool connected;
        bool device;
        std::optional<bool> mute;
        std::optional<double> decibels;
        FadewellState icon;
        TrayImage image;
        const char* tip;
    };
    // Each case sets state and icon together. When there is no server connection, the disconnected
    // image wins; a connection without a device falls back to the disabled image and "No device";
    // a mute flag of true gives the muted image and a "muted" tooltip in place of the level.
    const Case cases[] = {
        {false, false, std::nullopt, std::nullopt, FadewellState::disabled, TrayImage::disconnected,
         "Mixer engine not running"},
        {true, false, false, std::nullopt, FadewellState::disabled, TrayImage::disabled,
         "No device"},
        {true, true, false, -20.0, FadewellState::enabled, TrayImage::enabled,
         "Apollo Twin X: -20.0 dB"},
        {true, true, true, -20.0, FadewellState::muted, TrayImage::muted, "Apollo Twin X: muted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip);
        controls.state.connectedToServer = c.connected;
        // An empty UADevice is enough to count as a device being present. Its contents are not
        // used by these cases.
        controls.state.uaDevice = c.device ? std::optional<UADevice>(UADevice{}) : std::nullopt;
        controls.name = "Apollo Twin X";
        controls.state.deviceMute = c.mute;
        controls.state.CRMonitorLevel = c.decibels;
        controls.icon = c.icon;
        EXPECT_EQ(trayImageFor(controls), c.image);
        EXPECT_EQ(trayToolTipFor(controls), QString::fromLatin1(c.tip));
    }
}

TEST_F(TrayGesturesTest, EveryIconLoadsFromTheBundle) {
    for (TrayImage image :
         {TrayImage::enabled, TrayImage::muted, TrayImage::disabled, TrayImage::disconnected}) {
        SCOPED_TRACE(trayIconName(image).toStdString());
        const QIcon icon = trayIcon(image);
        // Each image must render at the usual tray sizes, and at exactly the width asked for.
        for (int size : {16, 22, 48}) {
            const QImage pixels = icon.pixmap(size, size).toImage();
            ASSERT_FALSE(pixels.isNull());
            EXPECT_EQ(pixels.width(), size);
        }
    }
    EXPECT_FALSE(applicationIcon().pixmap(64, 64).isNull());
}

}  // namespace
}  // namespace fadewell
