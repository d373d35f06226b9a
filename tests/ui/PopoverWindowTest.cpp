/*
 * Drives a real PopoverWindow, fed through a ControlsBridge by FakeControls, and asserts on the
 * textual call log the fake records. SetUp starts every test from a connected Apollo Twin X at
 * taper 0.5, -18.5 dB and unmuted, so the expected values are derived from those numbers. Widgets
 * are looked up by objectName, which makes those names part of what the tests pin down. Core
 * reports are simulated by editing `controls` and announcing, and user input goes through QTest or
 * hand-built mouse events.
 */
#include "ui/PopoverWindow.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include "WidgetTestApp.h"
#include "common/FakeControls.h"
#include "ui/ControlsBridge.h"
#include "ui/VolumeSlider.h"

namespace fadewell {
namespace {

using What = ControlsChange::What;

UADevice twin() {
    UADevice device;
    device.deviceName = "Apollo Twin X";
    return device;
}

class PopoverWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensureWidgetApplication("ui_popover_tests"); }

    // The bridge is built before the popover, which takes it by reference. Being declared after
    // the bridge, the popover is also destroyed first.
    void SetUp() override {
        controls.state.connectedToServer = true;
        controls.state.uaDevice = twin();
        controls.name = "Apollo Twin X";
        controls.state.CRMonitorLevelTapered = 0.5f;
        controls.state.CRMonitorLevel = -18.5;
        controls.state.deviceMute = false;
        controls.icon = FadewellState::enabled;
        bridge = std::make_unique<ControlsBridge>(controls);
        popover = std::make_unique<PopoverWindow>(*bridge);
    }

    // The check is non-fatal, so a missing widget is reported under its name and null is returned.
    template <class Widget>
    Widget* find(const char* name) {
        auto* widget = popover->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Sends the change to the widgets as the core would, and lets the bridge deliver it.
    void announce(What what) {
        controls.announce(what);
        QCoreApplication::processEvents();
    }

    void open() {
        // The anchor is a 24×24 rect at x=600. Waiting for exposure ensures later key and mouse
        // events reach a mapped window.
        popover->open(PopoverAnchor{QRect(600, 0, 24, 24), false, {}, {}});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover.get()));
    }

    // Builds the slider's style option by hand to ask the style where the handle is drawn. A press
    // there starts a drag instead of counting as a tap on the track.
    QPoint handleCentre(VolumeSlider* slider) {
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        option.upsideDown = false;
        return slider->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
            .center();
    }

    // The event is sent directly so a move can carry the held buttons. The triggering button is
    // always left, and `buttons` gives what is held.
    void mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    test::FakeControls controls;
    std::unique_ptr<ControlsBridge> bridge;
    std::unique_ptr<PopoverWindow> popover;
};

// Each button, by mouse, by Space and by Enter, makes exactly its one Controls call.
TEST_F(PopoverWindowTest, EveryButtonCallsControlsByMouseSpaceAndEnter) {
    // The offer plus refresh make updateLink visible before opening, without an announcement.
    controls.offered = true;
    popover->refresh();
    open();
    struct Case {
        const char* name;
        const char* call;
    };
    const Case cases[] = {
        {"recallDefault", "recallVolume default"},
        {"recallSecondary", "recallVolume secondary"},
        {"mute", "toggleMute"},
        {"surround", "setSurround on"},
        {"updateLink", "openUpdateDownload"},
        {"preferencesButton", "openPreferences"},
        {"quitButton", "quit"},
    };
    for (const Case& c : cases) {
        for (const char* how : {"mouse", "space", "enter"}) {
            SCOPED_TRACE(std::string(c.name) + " by " + how);
            // Some presses close the popover, as preferencesButton does, so it is reopened before
            // each one.
            if (!popover->isVisible())
                open();
            auto* button = find<QAbstractButton>(c.name);
            ASSERT_TRUE(button->isVisible());
            controls.calls.clear();
            if (std::string(how) == "mouse") {
                QTest::mouseClick(button, Qt::LeftButton);
            } else if (std::string(how) == "space") {
                QTest::keyClick(button, Qt::Key_Space);
            } else if (qobject_cast<QPushButton*>(button) != nullptr) {
                QTest::keyClick(button, Qt::Key_Return);
            } else {
                continue;  // a check box answers to Space only, as everywhere
            }
            // Each input must produce exactly one call, never a duplicate or an extra one.
            EXPECT_EQ(controls.calls, std::vector<std::string>{c.call});
        }
    }
}

TEST_F(PopoverWindowTest, MuteAndSurroundShowTheCoresStateNotTheirOwnToggling) {
    open();
    auto* mute = find<QPushButton>("mute");
    auto* surround = find<QCheckBox>("surround");
    QTest::mouseClick(mute, Qt::LeftButton);
    QTest::mouseClick(surround, Qt::LeftButton);
    // A click only asks the core; neither control changes its own checked state.
    EXPECT_FALSE(mute->isChecked());
    EXPECT_FALSE(surround->isChecked()) << "on only once confirmed";

    controls.state.deviceMute = true;
    controls.state.surroundSupport = true;
    // Only announcements of the core's state turn the controls on.
    announce(What::switches);
    announce(What::surround);
    EXPECT_TRUE(mute->isChecked());
    EXPECT_TRUE(surround->isChecked());
}

TEST_F(PopoverWindowTest, PreferencesButtonClosesThePopoverFirst) {
    open();
    QTest::mouseClick(find<QPushButton>("preferencesButton"), Qt::LeftButton);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(controls.calls, std::vector<std::string>{"openPreferences"});
}

TEST_F(PopoverWindowTest, SliderKeysSendTheNewTaperPosition) {
    open();
    auto* slider = find<VolumeSlider>("volumeSlider");
    struct Case {
        Qt::Key key;
        const char* call;
    };
    // The slider runs 0 to 1000 for taper 0 to 1. Each key starts where the previous one left off,
    // so from 0.5 Right gives 0.51, Left returns to 0.5, PageUp gives 0.6, and PageDown returns to
    // 0.5. End and Home then go to the ends.
    const Case cases[] = {
        {Qt::Key_Right, "sliderMoved 0.51"}, {Qt::Key_Left, "sliderMoved 0.5"},
        {Qt::Key_PageUp, "sliderMoved 0.6"}, {Qt::Key_PageDown, "sliderMoved 0.5"},
        {Qt::Key_End, "sliderMoved 1"},      {Qt::Key_Home, "sliderMoved 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        controls.calls.clear();
        QTest::keyClick(slider, c.key);
        EXPECT_EQ(controls.calls, std::vector<std::string>{c.call});
    }
}

TEST_F(PopoverWindowTest, ADragHoldsTheSliderAndReportsDoNotPullItBack) {
    open();
    auto* slider = find<VolumeSlider>("volumeSlider");
    const QPoint start = handleCentre(slider);
    // A press on the handle only reports that editing started; no move is sent yet.
    mouse(slider, QEvent::MouseButtonPress, start, Qt::LeftButton);
    EXPECT_EQ(controls.calls, std::vector<std::string>{"sliderEditingChanged true"});

    // Moving 40 pixels right must send a new position above 0.5, and the slider must sit above
    // 500.
    mouse(slider, QEvent::MouseMove, start + QPoint(40, 0), Qt::LeftButton);
    ASSERT_EQ(controls.calls.size(), 2U);
    EXPECT_TRUE(controls.calls[1].starts_with("sliderMoved 0.")) << controls.calls[1];
    const int dragged = slider->value();
    EXPECT_GT(dragged, 500);

    // An echo of an older position arrives during the drag: the handle stays with the mouse.
    controls.state.CRMonitorLevelTapered = 0.2f;
    announce(What::level);
    // The stale 0.2 report must not move the handle while the button is held.
    EXPECT_EQ(slider->value(), dragged);

    mouse(slider, QEvent::MouseButtonRelease, start + QPoint(40, 0), Qt::NoButton);
    EXPECT_EQ(controls.calls.back(), "sliderEditingChanged false");

    // After the drag, reports move it again.
    announce(What::level);
    // The same 0.2 report, announced again after release, now moves the slider: 0.2 × 1000 = 200.
    EXPECT_EQ(slider->value(), 200);
}

TEST_F(PopoverWindowTest, ClosingDuringADragEndsTheDrag) {
    open();
    auto* slider = find<VolumeSlider>("volumeSlider");
    mouse(slider, QEvent::MouseButtonPress, handleCentre(slider), Qt::LeftButton);
    // Closing mid-drag must still report the end of editing, or the core would stay in editing
    // mode.
    QTest::keyClick(popover.get(), Qt::Key_Escape);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(controls.calls.back(), "sliderEditingChanged false");
}

TEST_F(PopoverWindowTest, ATapOnTheTrackIsATapNotAJump) {
    open();
    auto* slider = find<VolumeSlider>("volumeSlider");
    // The point is 3 pixels from the right end, far from the handle in the middle, so this is a
    // tap on the track.
    const QPoint near(slider->width() - 3, slider->height() / 2);
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, near);
    ASSERT_EQ(controls.calls.size(), 1U);
    EXPECT_EQ(controls.calls[0],
              "sliderTapped " + std::to_string(near.x()) + " " + std::to_string(slider->width()));
    // The tap sends its x and the slider width but leaves the value at 500 until a report arrives.
    EXPECT_EQ(slider->value(), 500) << "the level moves when the engine reports it";
}

TEST_F(PopoverWindowTest, PresetFieldsSendTypedValuesAndShowRefusalsUndone) {
    open();
    struct Case {
        const char* field;
        const char* typed;
        bool accepted;
        const char* call;
        double shown;
    };
    // The third case is refused. The fake rejects -30, and the presets report restores the -12.5
    // that the first case stored, undoing the typed text.
    const Case cases[] = {
        {"defaultVolume", "-12.5", true, "setPresetVolume default -12.5", -12.5},
        {"secondaryVolume", "-40", true, "setPresetVolume secondary -40", -40.0},
        {"defaultVolume", "-30", false, "setPresetVolume default -30", -12.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        controls.calls.clear();
        controls.presetAccepted = c.accepted;
        auto* field = find<QDoubleSpinBox>(c.field);
        field->setFocus();
        // Selecting all makes the typed text replace the current value instead of being appended
        // to it.
        field->selectAll();
        QTest::keyClicks(field, c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(controls.calls, std::vector<std::string>{c.call});
        if (c.accepted) {
            (std::string(c.field) == "defaultVolume" ? controls.state.defaultVolume
                                                     : controls.state.secondaryVolume) =
                field->value();
        }
        popover->setFocus();
        announce(What::presets);
        EXPECT_DOUBLE_EQ(field->value(), c.shown);
    }
}

TEST_F(PopoverWindowTest, ChangesMadeElsewhereShowWhileOpen) {
    open();
    auto* slider = find<VolumeSlider>("volumeSlider");
    auto* level = find<QLabel>("level");
    auto* defaultVolume = find<QDoubleSpinBox>("defaultVolume");
    // A taper of 0.5 shows as 500, and the level label has one decimal and a "dB" suffix.
    EXPECT_EQ(slider->value(), 500);
    EXPECT_EQ(level->text(), "-18.5 dB");

    controls.state.CRMonitorLevelTapered = 0.75f;
    controls.state.CRMonitorLevel = -9.0;
    controls.state.defaultVolume = -6.0;
    announce(What::level);
    announce(What::presets);
    // 0.75 becomes 750, and -9 is formatted with one decimal as "-9.0 dB".
    EXPECT_EQ(slider->value(), 750);
    EXPECT_EQ(level->text(), "-9.0 dB");
    EXPECT_DOUBLE_EQ(defaultVolume->value(), -6.0);
    EXPECT_TRUE(controls.calls.empty()) << "drawing a report sends nothing back";
}

TEST_F(PopoverWindowTest, StateLineAndNoDeviceText) {
    struct Case {
        bool connected;
        bool device;
        const char* label;
        const char* stateLine;
        bool controlsShown;
    };
    // Disconnected shows the connecting line. Connected without a device shows "No supported
    // device" with the core's label verbatim. With a device, the state line is its name and the
    // controls replace the label.
    const Case cases[] = {
        {false, false, "Scanning", "Connecting to the mixer engine…", false},
        {true, false, "No Devices Found", "No supported device", false},
        {true, false, "Unsupported Device (Arrow)", "No supported device", false},
        {true, true, "", "Apollo Twin X", true},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stateLine);
        controls.state.connectedToServer = c.connected;
        // The device alone decides whether controls show; the label is set in every case and only
        // checked while they are hidden.
        controls.state.uaDevice = c.device ? std::optional<UADevice>(twin()) : std::nullopt;
        controls.state.noDeviceLabel = c.label;
        announce(What::devices);
        EXPECT_EQ(find<QLabel>("stateLine")->text(), QString::fromUtf8(c.stateLine));
        EXPECT_EQ(find<QLabel>("noDevice")->isVisible(), !c.controlsShown);
        EXPECT_EQ(find<VolumeSlider>("volumeSlider")->isVisible(), c.controlsShown);
        if (!c.controlsShown) {
            EXPECT_EQ(find<QLabel>("noDevice")->text(), QString::fromUtf8(c.label));
        }
        // The quit button stays visible in every state, including before the engine is reached.
        EXPECT_TRUE(find<QPushButton>("quitButton")->isVisible()) << "quitting is always possible";
    }
}

TEST_F(PopoverWindowTest, UpdateLinkOnlyWhileOffered) {
    open();
    EXPECT_FALSE(find<QPushButton>("updateLink")->isVisible());
    controls.offered = true;
    announce(What::update);
    EXPECT_TRUE(find<QPushButton>("updateLink")->isVisible());
    EXPECT_EQ(find<QPushButton>("updateLink")->text(), "Click to Download Update");
}

TEST_F(PopoverWindowTest, EveryControlIsNamedByItsLabelAndReachedByTab) {
    controls.offered = true;
    popover->refresh();
    open();
    // The popover is made active and focused so Tab walks its own focus chain from the start.
    QApplication::setActiveWindow(popover.get());
    popover->setFocus();

    for (auto* button : popover->findChildren<QAbstractButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        // Each button's accessible name must equal its visible text, and a label's buddy must be
        // named by that label.
        EXPECT_EQ(button->accessibleName(), button->text());
    }
    for (auto* label : popover->findChildren<QLabel*>()) {
        if (label->buddy() != nullptr) {
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_EQ(label->buddy()->accessibleName(), label->text());
        }
    }
    EXPECT_EQ(find<VolumeSlider>("volumeSlider")->accessibleName(), "Volume");

    const QStringList expected = {
        "volumeSlider", "defaultVolume", "recallDefault", "secondaryVolume",   "recallSecondary",
        "mute",         "surround",      "updateLink",    "preferencesButton", "quitButton"};
    QStringList reached;
    for (int i = 0; i < expected.size(); ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = QApplication::focusWidget();
        // A spin box's line edit holds the focus for its box.
        while (focused != nullptr && focused->objectName().isEmpty())
            focused = focused->parentWidget();
        // Focus with no named ancestor is recorded as an empty string, which fails the comparison.
        reached << (focused != nullptr ? focused->objectName() : QString());
    }
    EXPECT_EQ(reached, expected);
}

TEST_F(PopoverWindowTest, EscapeClosesIt) {
    open();
    QTest::keyClick(popover.get(), Qt::Key_Escape);
    EXPECT_FALSE(popover->isVisible());
}

TEST_F(PopoverWindowTest, Screenshots) {
    struct Case {
        const char* file;
        std::function<void(test::FakeControls&)> set;
    };
    const Case cases[] = {
        {"popover-connected.png", [](test::FakeControls&) {}},
        {"popover-muted.png",
         [](test::FakeControls& c) {
             c.state.deviceMute = true;
             c.icon = FadewellState::muted;
         }},
        {"popover-no-device.png",
         [](test::FakeControls& c) {
             c.state.uaDevice.reset();
             c.state.noDeviceLabel = "No Devices Found";
         }},
        {"popover-update-offered.png", [](test::FakeControls& c) { c.offered = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // SetUp rebuilds the bridge and popover and resets the fields it sets. Fields it leaves
        // alone, such as offered, carry over, which is why the offered case comes last.
        SetUp();
        c.set(controls);
        // Without an announcement, refresh applies the edited state before the window opens.
        popover->refresh();
        open();
        // Lets pending events run so the grab captures the window as laid out and painted.
        QApplication::processEvents();
        const QImage image = popover->grab().toImage();
        EXPECT_TRUE(image.save(test::screenshotPath(QString::fromLatin1(c.file))));
    }
}

}  // namespace
}  // namespace fadewell
