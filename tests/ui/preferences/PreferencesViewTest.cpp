/*
 * Exercises PreferencesView, ControlBinder and ShortcutRecorder in a shown window, wired to a
 * test::FakeControls through a ControlsBridge. The fixture fills the controls' script examples and
 * audio devices before the view is built, shows it, then clears the call log so each test sees
 * only the calls it causes. Tests drive widgets by object name or label and compare the strings
 * FakeControls records as calls. To model a change made elsewhere, a test edits the controls'
 * fields and announces a ControlsChange, which the widgets pick up once announce() has run the
 * event loop. ShortcutRecorderTest reuses the fixture with the Volume Up recorder to cover
 * recording, cancelling, conflicts and refusals.
 */
#include "ui/preferences/PreferencesView.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <memory>

#include "WidgetTestSupport.h"
#include "common/FakeControls.h"
#include "ui/preferences/AdvancedPage.h"
#include "ui/preferences/ControlBinder.h"
#include "ui/preferences/Page2.h"

namespace fadewell {
namespace {

using What = ControlsChange::What;
using test::find;
using test::recorder;

// Single-bit modifier masks; the mask in an expected bindShortcut string is their sum, e.g.
// xControl | xShift = 4 + 1 = 5.
constexpr std::uint32_t xShift = 1U << 0;
constexpr std::uint32_t xControl = 1U << 2;
constexpr std::uint32_t xNumLock = 1U << 4;
// 0xffc2 is 65474 in decimal, the number that appears in "key 65474" field texts and in
// bindShortcut strings.
constexpr std::uint32_t keysymF5 = 0xffc2;

class PreferencesViewTest : public ::testing::Test {
  protected:
    // The application object must exist before any widget in the suite is created.
    static void SetUpTestSuite() { test::widgetApplication(); }

    void SetUp() override {
        // Set before the view is built, so the Advanced page's script picker has these entries
        // from the start; the Copy test reads the picker title, the script text and the
        // command-line text from them.
        controls.examples = {
            {"toggle volume", "tell application \"Fadewell\" to toggle volume", "toggle volume"},
            {"set volume to [number between -96 and 0]",
             "tell application \"Fadewell\" to set volume to -20",
             "fadewell-ctl set volume to -20"}};
        // The third field is the checked flag (later tests set devices[1].checked); "ua" is the
        // row that must show ticked and disabled.
        controls.devices = {{"ua", "Universal Audio Thunderbolt", true, false},
                            {"agg", "Studio Agg", false, true}};
        view = std::make_unique<PreferencesView>(bridge);
        // At this size, with the default font, every page is expected to fit without scroll bars
        // (see PagesFitTheWindow...).
        view->resize(580, 300);
        view->show();
        // Visibility and focus checks in the tests only hold once the window is really exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // Building and showing the view already makes calls (showing rebuilds the device list), so
        // the log is cleared here; otherwise the exact call-vector comparisons in the tests would
        // fail.
        controls.calls.clear();
    }

    // Drops the view while the bridge and controls it was built from are still alive.
    void TearDown() override { view.reset(); }

    // True if any recorded call matches `call` exactly; order and repeats are ignored.
    bool called(const std::string& call) const {
        return std::find(controls.calls.begin(), controls.calls.end(), call) !=
               controls.calls.end();
    }
    // Tab buttons are named "tab:" + title; a real mouse click goes through the same path a user's
    // click does.
    void open(const QString& tab) { QTest::mouseClick(button("tab:" + tab), Qt::LeftButton); }
    QAbstractButton* button(const QString& name) const {
        return find<QAbstractButton>(view.get(), name);
    }
    // Chooses `text` in the picker as a user would (the activated signal).
    static void choose(QComboBox* box, const QString& text) {
        // findText needs an exact match and returns -1 otherwise; the ASSERT then prints the
        // missing text and, being inside a helper, ends only this helper, not the test.
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to reach
        // handlers that listen only to user choices.
        emit box->activated(index);
    }
    // Announces a change and lets the bridge deliver it.
    void announce(What what, std::string key = {}) {
        controls.announce(what, std::move(key));
        QCoreApplication::processEvents();
    }

    // Declaration order matters: the bridge is built from the controls and the view from the
    // bridge, and they are destroyed in reverse.
    test::FakeControls controls;
    ControlsBridge bridge{controls};
    std::unique_ptr<PreferencesView> view;
};

TEST_F(PreferencesViewTest, OpensOnPage1AndTheTabsChooseThePage) {
    EXPECT_EQ(view->currentTab(), "Page 1");
    auto* pages = find<QStackedWidget>(view.get(), "pages");
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->currentWidget()->objectName(), "scroll:Page 1");

    QStringList seen;
    // The QRegularExpression keeps only tab buttons; the strings are collected in findChildren
    // order, so the comparison also checks the tabs' order.
    for (auto* tab : view->findChildren<QPushButton*>(QRegularExpression("^tab:")))
        seen << tab->text();
    EXPECT_EQ(seen, PreferencesView::tabTitles());

    // Each title in turn must select both its button and the scroll area named "scroll:" + title.
    for (const QString& title : PreferencesView::tabTitles()) {
        SCOPED_TRACE(title.toStdString());
        open(title);
        EXPECT_EQ(view->currentTab(), title);
        EXPECT_EQ(pages->currentWidget()->objectName(), "scroll:" + title);
        EXPECT_TRUE(button("tab:" + title)->isChecked());
    }
}

TEST_F(PreferencesViewTest, TabButtonsWorkFromTheKeyboard) {
    // Tab reaches the selected tab button; the arrows move along the row and select.
    QAbstractButton* page1 = button("tab:Page 1");
    EXPECT_TRUE(page1->focusPolicy() & Qt::TabFocus);
    page1->setFocus();
    // Two Right presses from Page 1 land on Advanced, so exactly one tab (Page 2) lies between
    // them.
    QTest::keyClick(page1, Qt::Key_Right);
    // The first press moved focus to the next tab button, so the second press goes to whatever now
    // has focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(view->currentTab(), "Advanced");
    EXPECT_EQ(QApplication::focusWidget(), button("tab:Advanced"));
    EXPECT_TRUE(button("tab:Advanced")->focusPolicy() & Qt::TabFocus);
    // Space on the already selected tab leaves the selection unchanged.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(view->currentTab(), "Advanced");
    // Ctrl+PageDown and Ctrl+PageUp are handled by the view itself, not by the focused button:
    // Advanced -> Plugins, then back two tabs to Page 2.
    QTest::keyClick(view.get(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(view->currentTab(), "Plugins");
    QTest::keyClick(view.get(), Qt::Key_PageUp, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(view->currentTab(), "Page 2");
}

TEST_F(PreferencesViewTest, TabAndPickersSurviveHidingAndShowing) {
    open("Page 2");
    choose(find<QComboBox>(view.get(), "focusedInput"), "Analog 7");
    choose(find<QComboBox>(view.get(), "focusedCue"), "Cue 3");
    open("Advanced");
    choose(find<QComboBox>(view.get(), "focusedScript"),
           "set volume to [number between -96 and 0]");

    // Hiding and showing again must keep the tab and every picker choice; Page 2's pickers are
    // checked even though Advanced is now open.
    view->hide();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    EXPECT_EQ(view->currentTab(), "Advanced");
    EXPECT_EQ(find<QComboBox>(view.get(), "focusedInput")->currentText(), "Analog 7");
    EXPECT_EQ(find<QComboBox>(view.get(), "focusedCue")->currentText(), "Cue 3");
    EXPECT_EQ(find<QComboBox>(view.get(), "focusedScript")->currentIndex(), 1);
    // Calls were cleared after the first showing in SetUp, so this call can only come from the
    // second showing.
    EXPECT_TRUE(called("refreshAllAudioDevices")) << "each showing rebuilds the device list";
}

TEST_F(PreferencesViewTest, EachSwitchAndPickerWritesThrough) {
    // `state` points at the bool member of FakeControls that backs the switch, so one loop can
    // read and flip the state of each case.
    struct Case {
        const char* object;
        std::string on;
        std::string off;
        bool test::FakeControls::*state;
    };
    const Case cases[] = {
        {"launchAtLogin", "setLaunchAtLogin on", "setLaunchAtLogin off",
         &test::FakeControls::loginItem},
        {"onScreenVolumeDisplay", "setOnScreenVolumeDisplay on", "setOnScreenVolumeDisplay off",
         &test::FakeControls::osd},
        {"assignFunctionToSystem", "setFunctionKeys on", "setFunctionKeys off",
         &test::FakeControls::functionKeys},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        auto* box = find<QCheckBox>(view.get(), c.object);
        ASSERT_NE(box, nullptr);
        // The switch must start out showing the current state of the controls.
        const bool before = controls.*c.state;
        EXPECT_EQ(box->isChecked(), before);
        controls.calls.clear();
        test::clickCheckBox(box);
        ASSERT_EQ(controls.calls.size(), 1U);
        // The call written depends on the state before the click: an off switch asks for "on" and
        // vice versa.
        EXPECT_EQ(controls.calls[0], before ? c.off : c.on);
        // The switch shows what the controls report: the fake kept its state.
        EXPECT_EQ(box->isChecked(), before);
        // Changed there (by this click in the real controls, or by fadewell-ctl): it follows.
        controls.*c.state = !before;
        // The login item is announced under What::windows and the others under What::setting, each
        // with no key; the switch must still follow.
        announce(c.state == &test::FakeControls::loginItem ? What::windows : What::setting);
        EXPECT_EQ(box->isChecked(), !before);
    }

    auto* increment = find<QComboBox>(view.get(), "volumeIncrement");
    ASSERT_NE(increment, nullptr);
    EXPECT_EQ(increment->currentText(), "Large");
    // Item order matters: the chosen index is what gets written (Small -> "setVolumeIncrement 0").
    EXPECT_EQ(QStringList({increment->itemText(0), increment->itemText(1), increment->itemText(2)}),
              QStringList({"Small", "Medium", "Large"}));
    controls.calls.clear();
    choose(increment, "Small");
    EXPECT_EQ(controls.calls, std::vector<std::string>{"setVolumeIncrement 0"});
    // A change made elsewhere and announced under its key must move the picker (medium ->
    // "Medium").
    controls.increment = VolumeIncrement::medium;
    announce(What::setting, "VolumeIncrement");
    EXPECT_EQ(increment->currentText(), "Medium");
}

TEST_F(PreferencesViewTest, ARefusedFunctionKeyAssignmentSnapsBack) {
    auto* box = find<QCheckBox>(view.get(), "assignFunctionToSystem");
    // The keyboard sends media keys: the controls show their alert and keep the flag off.
    test::clickCheckBox(box);
    // The click is forwarded, but the controls keep the flag off, so the box must read false
    // afterwards.
    EXPECT_TRUE(called("setFunctionKeys on"));
    EXPECT_FALSE(box->isChecked());
}

TEST_F(PreferencesViewTest, ResetAllShortcutsAsksThroughTheControlsAndTurnsTheFunctionKeysOff) {
    // The flag is turned on through the controls and announced, so the box starts ticked without a
    // write.
    controls.functionKeys = true;
    announce(What::setting, "assignFunctionToSystem");
    auto* functionKeys = find<QCheckBox>(view.get(), "assignFunctionToSystem");
    EXPECT_TRUE(functionKeys->isChecked());
    open("Page 2");
    QTest::mouseClick(button("resetAllShortcuts"), Qt::LeftButton);
    // The button only asks the controls; nothing else is written until an outcome is announced.
    EXPECT_EQ(controls.calls, std::vector<std::string>{"resetAllShortcuts"});
    // Answered OK: the controls clear the flag and report the outcome.
    controls.functionKeys = false;
    // The outcome names the request it answers; announcing it redraws the function-key box from
    // the now-cleared flag.
    controls.outcome = RequestOutcome{"resetAllShortcuts", true, ""};
    announce(What::outcome);
    EXPECT_FALSE(functionKeys->isChecked());
}

TEST_F(PreferencesViewTest, TheInputPickerChoosesWhichNamesTheRecordersEdit) {
    // Bound under the name the Analog 5 Mute recorder must use; keysym 0xffc2 with xControl shows
    // as "key 65474".
    controls.shortcuts["Analog 5 Mute"] = Shortcut{0xffc2, xControl};
    open("Page 2");
    choose(find<QComboBox>(view.get(), "focusedInput"), "Analog 5");
    EXPECT_EQ(recorder(view.get(), "Toggle Mute")->shortcutName(), "Analog 5 Mute");
    EXPECT_EQ(recorder(view.get(), "Toggle 48V")->shortcutName(), "Analog 5 Phantom");
    EXPECT_EQ(recorder(view.get(), "Toggle MIC/LINE")->shortcutName(), "Analog 5");
    // Only the Mute name is bound, so the 48V recorder for the same input shows the placeholder.
    EXPECT_EQ(recorder(view.get(), "Toggle Mute")->field()->text(), "key 65474");
    EXPECT_EQ(recorder(view.get(), "Toggle 48V")->field()->text(), ShortcutRecorder::placeholder());

    choose(find<QComboBox>(view.get(), "focusedVirtualTrack"), "Virtual Track 3");
    EXPECT_EQ(recorder(view.get(), "Toggle Virtual Track Mute")->shortcutName(),
              "Toggle Virtual Track 3 Mute");
    choose(find<QComboBox>(view.get(), "focusedCue"), "Cue 4");
    EXPECT_EQ(recorder(view.get(), "Toggle Cue Source")->shortcutName(), "Toggle Cue 4 Source");
    // The Aux rows keep fixed names whatever the pickers hold; the label's trailing space is part
    // of how the recorder is looked up.
    EXPECT_EQ(recorder(view.get(), "Toggle Aux 2 Mute ")->shortcutName(), "toggleMuteAux2");
}

TEST_F(PreferencesViewTest, EveryRecorderEditsItsName) {
    // Labels must match exactly, trailing colons and the trailing space of "Toggle Aux 2 Mute "
    // included; per-input rows show names for the first entry of each picker.
    const std::pair<const char*, const char*> rows[] = {
        {"Volume Up:", "volumeUp"},
        {"Volume Down:", "volumeDown"},
        {"Toggle Mute:", "toggleMute"},
        {"Toggle Volume:", "toggleVolume"},
        {"Default Volume:", "defaultVolume"},
        {"Toggle Mono:", "toggleMono"},
        {"Secondary Volume:", "secondaryVolume"},
        {"Toggle Alt Monitors:", "toggleAltMon"},
        {"Talkback Toggle:", "talkbackToggle"},
        {"Talkback Momentary:", "talkbackMomentary"},
        {"Toggle Mute", "Analog 1 Mute"},
        {"Toggle 48V", "Analog 1 Phantom"},
        {"Toggle MIC/LINE", "Analog 1"},
        {"Toggle Virtual Track Mute", "Toggle Virtual Track 1 Mute"},
        {"Toggle Aux 1 Mute", "toggleMuteAux1"},
        {"Toggle Aux 2 Mute ", "toggleMuteAux2"},
        {"Toggle Cue Source", "Toggle Cue 1 Source"},
    };
    for (const auto& [label, name] : rows) {
        SCOPED_TRACE(label);
        ShortcutRecorder* r = recorder(view.get(), label);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->shortcutName(), name);
        EXPECT_EQ(r->field()->accessibleName(), label);
        // The visible label is the field's buddy.
        bool labelled = false;
        // Passes if any label has the row's exact text and is the buddy of this recorder's field.
        for (auto* text : view->findChildren<QLabel*>())
            labelled = labelled || (text->text() == label && text->buddy() == r->field());
        EXPECT_TRUE(labelled);
    }
}

TEST_F(PreferencesViewTest, AdvancedDeviceRowsTickByIdAndFollowTheDeviceList) {
    open("Advanced");
    // Device rows are named "device:" + device id, so a row is found by id, not by display name.
    auto* ua = find<QCheckBox>(view.get(), "device:ua");
    auto* agg = find<QCheckBox>(view.get(), "device:agg");
    ASSERT_NE(ua, nullptr);
    ASSERT_NE(agg, nullptr);
    EXPECT_EQ(agg->text(), "Studio Agg");
    EXPECT_TRUE(ua->isChecked());
    EXPECT_FALSE(ua->isEnabled()) << "the interface's own device always counts";
    test::clickCheckBox(agg);
    EXPECT_EQ(controls.calls, std::vector<std::string>{"setAudioDeviceChecked agg true"});

    // A tick announced back keeps the row (and its focus); a new device adds one.
    agg->setFocus();
    controls.devices[1].checked = true;
    announce(What::audioDevices);
    // The same pointer after the announce shows the existing checkbox was kept.
    EXPECT_EQ(find<QCheckBox>(view.get(), "device:agg"), agg);
    EXPECT_TRUE(agg->hasFocus());
    // Appending a device and announcing must add a row and leave the existing tick on "agg".
    controls.devices.push_back({"usb", "USB Headset", false, true});
    announce(What::audioDevices);
    ASSERT_NE(find<QCheckBox>(view.get(), "device:usb"), nullptr);
    EXPECT_TRUE(find<QCheckBox>(view.get(), "device:agg")->isChecked());

    controls.calls.clear();
    QTest::mouseClick(button("refreshAllAudioDevices"), Qt::LeftButton);
    EXPECT_EQ(controls.calls, std::vector<std::string>{"refreshAllAudioDevices"});
}

TEST_F(PreferencesViewTest, CopyPutsTheExampleOnTheClipboardAndSaysCopied) {
    open("Advanced");
    auto* picker = find<QComboBox>(view.get(), "focusedScript");
    // The picker starts on the first example.
    EXPECT_EQ(picker->currentIndex(), 0);
    choose(picker, "set volume to [number between -96 and 0]");
    EXPECT_EQ(find<QLabel>(view.get(), "exampleText")->text(),
              "tell application \"Fadewell\" to set volume to -20");
    EXPECT_EQ(find<QLabel>(view.get(), "ctlText")->text(), "fadewell-ctl set volume to -20");
    choose(picker, "toggle volume");
    // The displayed command-line text follows the picker choice.
    EXPECT_EQ(find<QLabel>(view.get(), "ctlText")->text(), "fadewell-ctl toggle volume");

    QAbstractButton* copy = button("copyExample");
    EXPECT_EQ(copy->text(), AdvancedPage::copyText());
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "tell application \"Fadewell\" to toggle volume");
    // After copying, both the visible text and the accessible name say "Copied!".
    EXPECT_EQ(copy->text(), "Copied!");
    EXPECT_EQ(test::accessibleName(copy), "Copied!");
    // Polls for up to five seconds for the label to revert; the ASSERT after it fails if the wait
    // ran out.
    test::eventually([&] { return copy->text() == AdvancedPage::copyText(); },
                     std::chrono::milliseconds(5000));
    ASSERT_EQ(copy->text(), AdvancedPage::copyText());
}

TEST_F(PreferencesViewTest, PluginsPageInItsStates) {
    open("Plugins");
    // Each Case pairs a PluginsView state with whether the arranger panel and the four
    // arrange/put-back buttons should be usable.
    struct Case {
        const char* name;
        PluginsView view;
        bool arranger;
        bool buttons;
    };
    const std::vector<std::pair<std::string, std::int64_t>> counts{
        {"Total Plugins:", 3},  {"Available Plugins:", 2}, {"Unavailable Plugins:", 1},
        {"Plugins Folder:", 2}, {"Plug-Ins (Unused):", 1}, {"Both Folders:", 0},
        {"Missing Files:", 0}};
    const Case cases[] = {
        {"no DSP device", {false, "Scanning Plugins...", "red", "", counts, false}, false, false},
        {"scanning", {true, "Scanning Plugins...", "red", "", counts, false}, true, false},
        {"ready", {true, "Ready to Arrange Plugins.", "orange", "", counts, true}, true, true},
        {"arranging", {true, "Arranging AAX Plugins...", "orange", "", counts, false}, true, false},
        {"failed",
         {true, "Error:", "red", "Logic Pro is not installed", counts, false},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controls.pluginsView = c.view;
        announce(What::plugins);
        // The arranger and the notice are shown one at a time.
        EXPECT_EQ(find(view.get(), "arranger")->isVisible(), c.arranger);
        EXPECT_EQ(find(view.get(), "notice")->isVisible(), !c.arranger);
        // In the notice state only the notice's refresh button is checked; it must ask for a
        // plugin scan.
        if (!c.arranger) {
            controls.calls.clear();
            QTest::mouseClick(button("noticeRefresh"), Qt::LeftButton);
            EXPECT_EQ(controls.calls, std::vector<std::string>{"scanPlugins"});
            continue;
        }
        auto* status = find<QLabel>(view.get(), "status");
        EXPECT_EQ(status->text().toStdString(), c.view.statusText);
        // The error label is shown exactly when errorDescription is not empty.
        EXPECT_EQ(find<QLabel>(view.get(), "error")->isVisible(), !c.view.errorDescription.empty());
        // Count labels are named "count:" + the counts entry's label.
        EXPECT_EQ(find<QLabel>(view.get(), "count:Available Plugins:")->text(), "2");
        EXPECT_EQ(find<QLabel>(view.get(), "count:Plug-Ins (Unused):")->text(), "1");
        for (const char* name : {"aaxArrange", "aaxPutBack", "logicArrange", "logicPutBack"})
            EXPECT_EQ(button(name)->isEnabled(), c.buttons) << name;
        EXPECT_TRUE(
            test::saveScreenshot(view.get(), QString("preferences-fake-plugins-") + c.name));
    }

    controls.calls.clear();
    // The last announced state was "failed" with canArrange false, so it is turned on and
    // announced before clicking the arrange buttons.
    QTest::mouseClick(button("rescan"), Qt::LeftButton);
    controls.pluginsView.canArrange = true;
    announce(What::plugins);
    QTest::mouseClick(button("aaxArrange"), Qt::LeftButton);
    QTest::mouseClick(button("aaxPutBack"), Qt::LeftButton);
    QTest::mouseClick(button("logicArrange"), Qt::LeftButton);
    QTest::mouseClick(button("logicPutBack"), Qt::LeftButton);
    // The click on rescan is logged first, then each button's call, in click order.
    EXPECT_EQ(controls.calls,
              (std::vector<std::string>{"scanPlugins", "arrangeAAXPlugins true",
                                        "arrangeAAXPlugins false", "arrangeLogicPlugins true",
                                        "arrangeLogicPlugins false"}));
}

TEST_F(PreferencesViewTest, AboutShowsTheNameAndVersion) {
    open("About");
    EXPECT_EQ(find<QLabel>(view.get(), "name")->text(), "Fadewell");
    EXPECT_EQ(find<QLabel>(view.get(), "version")->text(), "Version: 9.8.7");
    // A null pixmap would mean the logo image was not loaded.
    EXPECT_FALSE(find<QLabel>(view.get(), "logo")->pixmap().isNull());
}

TEST_F(PreferencesViewTest, EveryControlHasItsLabelAsAccessibleNameAndTakesFocus) {
    for (const QString& title : PreferencesView::tabTitles()) {
        open(title);
        // Walks every child widget of every page and skips those that are not Tab stops by design.
        for (QWidget* w : view->findChildren<QWidget*>()) {
            // Of the tab buttons only the selected one is a Tab stop (arrows move along them).
            const bool otherTab = w->objectName().startsWith("tab:") &&
                                  !qobject_cast<QAbstractButton*>(w)->isChecked();
            if (otherTab || !w->isVisible() || w->focusPolicy() == Qt::NoFocus ||
                qobject_cast<QScrollArea*>(w) != nullptr || qobject_cast<QLabel*>(w) != nullptr ||
                w->inherits("QScrollBar") || w->inherits("QAbstractScrollArea") ||
                w->inherits("QStackedWidget"))
                continue;
            SCOPED_TRACE(
                (title + " " + w->metaObject()->className() + " " + w->objectName()).toStdString());
            // Each remaining control must have a non-empty accessible name and accept Tab focus.
            EXPECT_FALSE(test::accessibleName(w).isEmpty());
            EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus);
        }
    }
    // Pickers are named by their label, not by their current entry.
    const std::pair<const char*, const char*> pickers[] = {
        {"volumeIncrement", "Volume Increment:"},
        {"focusedInput", "Input Tracks"},
        {"focusedVirtualTrack", "Virtual Tracks"},
        {"focusedCue", "Cue:"},
        {"focusedScript", "Execute actions using AppleScript"},
    };
    for (const auto& [object, label] : pickers) {
        SCOPED_TRACE(object);
        auto* box = find<QComboBox>(view.get(), object);
        bool labelled = false;
        for (auto* text : view->findChildren<QLabel*>())
            labelled = labelled || (text->text() == label && text->buddy() == box);
        EXPECT_TRUE(labelled);
    }
    // The switch's accessible name comes from its row label.
    EXPECT_EQ(test::accessibleName(find(view.get(), "onScreenVolumeDisplay")),
              "UA Device On Screen Volume Display:");
}

TEST_F(PreferencesViewTest, PagesFitTheWindowAtTheDefaultFontAndScrollAtLargerOnes) {
    for (const QString& title : PreferencesView::tabTitles()) {
        SCOPED_TRACE(title.toStdString());
        open(title);
        auto* area = find<QScrollArea>(view.get(), "scroll:" + title);
        // Lets the page lay out before scroll bar visibility is read.
        QCoreApplication::processEvents();
        EXPECT_FALSE(area->verticalScrollBar()->isVisible());
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
        EXPECT_TRUE(
            test::saveScreenshot(view.get(), "preferences-fake-" + title.toLower().remove(' ')));
    }
    QFont big = view->font();
    // Doubling the point size makes Page 1 and Page 2 taller than the window, so they must scroll.
    big.setPointSizeF(big.pointSizeF() * 2);
    view->setFont(big);
    for (const QString& title : {QString("Page 1"), QString("Page 2")}) {
        SCOPED_TRACE(title.toStdString());
        open(title);
        auto* area = find<QScrollArea>(view.get(), "scroll:" + title);
        // A vertical scroll bar maximum above zero means the content is taller than the viewport.
        ASSERT_TRUE(test::eventually([&] { return area->verticalScrollBar()->maximum() > 0; }));
        // Nothing is squeezed below its own minimum: the page is at least its minimum size.
        EXPECT_GE(area->widget()->height(), area->widget()->minimumSizeHint().height());
    }
}

TEST(ControlBinderTest, ControlsFollowTheirTopicOnlyAndAGoneControlIsLeftAlone) {
    test::widgetApplication();
    test::FakeControls controls;
    ControlsBridge bridge(controls);
    ControlBinder binder(bridge);
    // `gone` is bound and then destroyed, so later announces must skip it.
    auto gone = std::make_unique<QCheckBox>();
    QCheckBox osd;
    binder.toggle(gone.get(), &Controls::functionKeysAssigned, &Controls::setFunctionKeys,
                  settingKey("assignFunctionToSystem"));
    binder.toggle(&osd, &Controls::onScreenVolumeDisplay, &Controls::setOnScreenVolumeDisplay,
                  settingKey("onScreenVolumeDisplay"));
    // Binding reads the current value at once, so osd is ticked before any announce.
    EXPECT_TRUE(osd.isChecked());
    gone.reset();

    controls.osd = false;
    // A setting announce for a different key must not redraw this control, even though its value
    // changed.
    controls.announce(What::setting, "VolumeIncrement");
    QCoreApplication::processEvents();
    EXPECT_TRUE(osd.isChecked()) << "another key changed";
    // The control's own key redraws it from the controls.
    controls.announce(What::setting, "onScreenVolumeDisplay");
    QCoreApplication::processEvents();
    EXPECT_FALSE(osd.isChecked());
    controls.osd = true;
    // redrawAll reads every bound control, whatever was announced.
    binder.redrawAll();
    EXPECT_TRUE(osd.isChecked());
    // The log stays empty: binding, announcing and redrawing only read from the controls.
    EXPECT_TRUE(controls.calls.empty()) << "redraws never write";
}

// ---- the recorder ----

class ShortcutRecorderTest : public PreferencesViewTest {
  protected:
    void SetUp() override {
        PreferencesViewTest::SetUp();
        // Every test in this suite records into the Volume Up recorder.
        volumeUp = recorder(view.get(), "Volume Up:");
        ASSERT_NE(volumeUp, nullptr);
    }
    void startRecording() {
        // A click on the field starts recording.
        QTest::mouseClick(volumeUp->field(), Qt::LeftButton);
        ASSERT_TRUE(volumeUp->isRecording());
    }
    ShortcutRecorder* volumeUp = nullptr;
};

TEST_F(ShortcutRecorderTest, RecordsTheNativeKeysymAndModifiersAndPausesTheHotKeys) {
    startRecording();
    // Starting to record asks the controls to stop grabbing shortcuts.
    EXPECT_EQ(controls.calls, std::vector<std::string>{"setRecordingShortcut true"});
    // Ctrl and Shift first, alone: the field waits and shows them.
    test::sendNativeKey(volumeUp->field(), Qt::Key_Control, 0xffe3, xNumLock, Qt::NoModifier);
    EXPECT_TRUE(volumeUp->isRecording());
    // The native state passed here (xControl | xNumLock) is what the field shows as "Ctrl+…",
    // before Shift takes effect.
    test::sendNativeKey(volumeUp->field(), Qt::Key_Shift, 0xffe1, xControl | xNumLock,
                        Qt::ControlModifier);
    EXPECT_EQ(volumeUp->field()->text(), QString::fromUtf8("Ctrl+…"));
    // Num Lock is on: it is not part of the combination.
    test::sendNativeKey(volumeUp->field(), Qt::Key_F5, keysymF5, xControl | xShift | xNumLock,
                        Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(volumeUp->isRecording());
    EXPECT_EQ(controls.calls,
              (std::vector<std::string>{"setRecordingShortcut true", "setRecordingShortcut false",
                                        "bindShortcut volumeUp 65474 5"}));
}

TEST_F(ShortcutRecorderTest, KeysWithoutNativeDataAreReadFromQtsKeyCode) {
    startRecording();
    // Without native data the keysym comes from Qt's key code; the mask 12 is xControl (4) plus 8
    // for Alt.
    QTest::keyClick(volumeUp->field(), Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(called("bindShortcut volumeUp 65362 12"));
    // Recording ended with the bind, so it has to be started again.
    startRecording();
    QTest::keyClick(volumeUp->field(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    // Qt::Key_K is 75; the expected keysym is 107, 32 higher.
    EXPECT_TRUE(called("bindShortcut volumeUp 107 5")) << "letters keep their lower-case keysym";
}

TEST_F(ShortcutRecorderTest, EscCancelsBackspaceClearsAndTheClearButtonUnbinds) {
    // Bound and announced so the field starts out showing "key 65474".
    controls.shortcuts["volumeUp"] = Shortcut{keysymF5, xControl};
    announce(What::shortcut, "volumeUp");
    EXPECT_EQ(volumeUp->field()->text(), "key 65474");

    startRecording();
    // Esc ends recording, restores the grabs and leaves the old binding shown.
    QTest::keyClick(volumeUp->field(), Qt::Key_Escape);
    EXPECT_FALSE(volumeUp->isRecording());
    EXPECT_EQ(controls.calls, (std::vector<std::string>{"setRecordingShortcut true",
                                                        "setRecordingShortcut false"}));
    EXPECT_EQ(volumeUp->field()->text(), "key 65474");

    controls.calls.clear();
    startRecording();
    // Backspace during recording removes the binding.
    QTest::keyClick(volumeUp->field(), Qt::Key_Backspace);
    EXPECT_FALSE(volumeUp->isRecording());
    EXPECT_TRUE(called("unbindShortcut volumeUp"));

    controls.calls.clear();
    // The clear button unbinds without starting a recording.
    QTest::mouseClick(volumeUp->clearButton(), Qt::LeftButton);
    EXPECT_EQ(controls.calls, std::vector<std::string>{"unbindShortcut volumeUp"});
}

TEST_F(ShortcutRecorderTest, SpaceOrEnterStartsRecording) {
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        // The field needs focus for the key to reach it.
        volumeUp->field()->setFocus();
        QTest::keyClick(volumeUp->field(), key);
        EXPECT_TRUE(volumeUp->isRecording());
        QTest::keyClick(volumeUp->field(), Qt::Key_Escape);
        EXPECT_FALSE(volumeUp->isRecording());
    }
}

TEST_F(ShortcutRecorderTest, RecordingEndsWhenFocusGoesOrTheWindowHides) {
    startRecording();
    // Moving focus to another field ends recording.
    recorder(view.get(), "Volume Down:")->field()->setFocus();
    EXPECT_FALSE(volumeUp->isRecording());
    EXPECT_EQ(controls.calls.back(), "setRecordingShortcut false");

    startRecording();
    // Hiding the window ends recording; it is shown again for the next case.
    view->hide();
    EXPECT_FALSE(volumeUp->isRecording());
    EXPECT_EQ(controls.calls.back(), "setRecordingShortcut false");
    view->show();

    startRecording();
    // Switching tabs also ends recording.
    open("Page 2");
    EXPECT_FALSE(volumeUp->isRecording());
    EXPECT_EQ(controls.calls.back(), "setRecordingShortcut false");
}

TEST_F(ShortcutRecorderTest, AnotherFieldStartingToRecordEndsThisOneFirst) {
    startRecording();
    ShortcutRecorder* volumeDown = recorder(view.get(), "Volume Down:");
    // Recording is started in code, not by a click, and must end Volume Up's recording first.
    volumeDown->startRecording();
    EXPECT_FALSE(volumeUp->isRecording());
    EXPECT_TRUE(volumeDown->isRecording());
    // The grabs stay lifted for the field that records now.
    EXPECT_EQ(controls.calls,
              (std::vector<std::string>{"setRecordingShortcut true", "setRecordingShortcut false",
                                        "setRecordingShortcut true"}));
    // Ends recording so no recorder is still active when the fixture tears the view down.
    volumeDown->stopRecording();
}

TEST_F(ShortcutRecorderTest, QuittingEndsRecording) {
    startRecording();
    // Queued so exec() has started before quit is requested.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
    QCoreApplication::exec();  // emits aboutToQuit as it returns
    EXPECT_FALSE(volumeUp->isRecording());
    EXPECT_EQ(controls.calls.back(), "setRecordingShortcut false");
}

TEST_F(ShortcutRecorderTest, ARefusedCombinationShowsTheReasonAndKeepsTheOldBinding) {
    controls.shortcuts["volumeUp"] = Shortcut{keysymF5, xControl};
    announce(What::shortcut, "volumeUp");
    // The next bind is refused with this reason.
    controls.nextBindOutcome = {false, BindRefusal::takenByAnotherProgram,
                                "Ctrl+Shift+F5 is taken by another program"};
    startRecording();
    test::sendNativeKey(volumeUp->field(), Qt::Key_F5, keysymF5, xControl | xShift,
                        Qt::ControlModifier | Qt::ShiftModifier);
    // The refused combination ends recording, shows the reason and keeps the old "key 65474" text.
    EXPECT_FALSE(volumeUp->isRecording());
    EXPECT_EQ(volumeUp->message(), "Ctrl+Shift+F5 is taken by another program");
    EXPECT_TRUE(find<QLabel>(volumeUp, "message")->isVisible());
    EXPECT_EQ(volumeUp->field()->text(), "key 65474");
    EXPECT_TRUE(test::saveScreenshot(view.get(), "preferences-fake-recorder-refused"));

    // The next recording starts clean.
    startRecording();
    // Starting a new recording clears the previous message.
    EXPECT_TRUE(volumeUp->message().isEmpty());
}

TEST_F(ShortcutRecorderTest, ACombinationAnotherNameUsesIsNamedBeforeItIsTaken) {
    // Ctrl+Shift+F5 is already bound to toggleMute.
    controls.shortcuts["toggleMute"] = Shortcut{keysymF5, xControl | xShift};
    startRecording();
    test::sendNativeKey(volumeUp->field(), Qt::Key_F5, keysymF5, xControl | xShift,
                        Qt::ControlModifier | Qt::ShiftModifier);
    // The first press only warns with the other row's label and keeps recording.
    EXPECT_TRUE(volumeUp->isRecording());
    EXPECT_FALSE(called("bindShortcut volumeUp 65474 5"));
    EXPECT_TRUE(volumeUp->message().contains("Toggle Mute")) << volumeUp->message().toStdString();
    // Pressing the same combination again confirms it and binds.
    test::sendNativeKey(volumeUp->field(), Qt::Key_F5, keysymF5, xControl | xShift,
                        Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(called("bindShortcut volumeUp 65474 5"));
    EXPECT_FALSE(volumeUp->isRecording());
}

TEST_F(ShortcutRecorderTest, APlainTypingKeyIsNotTaken) {
    startRecording();
    // A bare letter and Shift+Space are refused with a message, and recording goes on.
    QTest::keyClick(volumeUp->field(), Qt::Key_A);
    QTest::keyClick(volumeUp->field(), Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_TRUE(volumeUp->isRecording());
    EXPECT_FALSE(volumeUp->message().isEmpty());
    EXPECT_EQ(std::count_if(controls.calls.begin(), controls.calls.end(),
                            [](const std::string& c) { return c.starts_with("bindShortcut"); }),
              0);
    // A bare function key is fine (the function-key assignment binds those too).
    QTest::keyClick(volumeUp->field(), Qt::Key_F6);
    // F6 with no modifiers binds; 65475 is one above keysymF5, with mask 0.
    EXPECT_TRUE(called("bindShortcut volumeUp 65475 0"));
}

TEST_F(ShortcutRecorderTest, WhileRecordingTheWindowsOwnShortcutsDoNotFire) {
    startRecording();
    // Ctrl+PageDown is recorded (mask 4 = xControl) instead of switching tabs.
    QTest::keyClick(volumeUp->field(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(view->currentTab(), "Page 1");
    EXPECT_TRUE(called("bindShortcut volumeUp 65366 4"));
}

TEST_F(ShortcutRecorderTest, FollowsABindingChangedElsewhere) {
    // With no binding the field shows the placeholder and the clear button is disabled.
    EXPECT_EQ(volumeUp->field()->text(), ShortcutRecorder::placeholder());
    EXPECT_FALSE(volumeUp->clearButton()->isEnabled());
    // 0xffc9 with no modifiers shows as "key 65481" once announced.
    controls.shortcuts["volumeUp"] = Shortcut{0xffc9, 0};
    announce(What::shortcut, "volumeUp");
    EXPECT_EQ(volumeUp->field()->text(), "key 65481");
    EXPECT_TRUE(volumeUp->clearButton()->isEnabled());
    controls.shortcuts.clear();
    // An announce with no key redraws all recorders, so the emptied map brings back the
    // placeholder.
    announce(What::shortcut);  // a reset names no key
    EXPECT_EQ(volumeUp->field()->text(), ShortcutRecorder::placeholder());
}

}  // namespace
}  // namespace fadewell
