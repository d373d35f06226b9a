// The recorder on a real X server: keys typed through XTest arrive with the X keysym and
// modifier state, which is what the recorder must take.

#include <gtest/gtest.h>
#include <QTest>
#include <algorithm>
#include <memory>

#include "WidgetTestSupport.h"
#include "common/ChildProcess.h"
#include "common/FakeControls.h"
#include "common/PrivateXvfb.h"
#include "ui/preferences/PreferencesView.h"

namespace fadewell {
namespace {

// Fixture sharing one private X server and one QApplication across the suite; each test gets a
// fresh PreferencesView wired to fake controls through a bridge, with the Volume Up recorder
// looked up by its label.
class ShortcutRecorderX11 : public ::testing::Test {
  protected:
    // Order matters: the Xvfb must be running and DISPLAY set before widgetApplication builds the
    // QApplication on xcb, because the xcb platform connects to the display when the application
    // is constructed.
    static void SetUpTestSuite() {
        xvfb = std::make_unique<test::PrivateXvfb>();
        ASSERT_EQ(xvfb->problem(), "");
        ::setenv("DISPLAY", xvfb->display().c_str(), 1);
        test::widgetApplication("xcb");
    }
    static void TearDownTestSuite() {
        // The application goes before the server, so its xcb connection closes while the display
        // still exists.
        delete QCoreApplication::instance();
        xvfb.reset();
    }

    void SetUp() override {
        xdotoolProgram = test::findProgram("xdotool");
        ASSERT_FALSE(xdotoolProgram.empty()) << "xdotool is not installed";
        view = std::make_unique<PreferencesView>(bridge);
        view->resize(580, 300);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // Keys typed through xdotool go to the focused window, so the view must be active before
        // any test types. Activation is asynchronous, which is why the next line waits for it.
        view->activateWindow();
        ASSERT_TRUE(test::eventually([&] { return QApplication::activeWindow() == view.get(); }));
        volumeUp = test::recorder(view.get(), "Volume Up:");
        ASSERT_NE(volumeUp, nullptr);
        // Drops the calls made while building and showing the view, so each test sees only the
        // calls it caused.
        controls.calls.clear();
    }

    void TearDown() override {
        // Releases the keys even if a test stopped partway, so no key stays held on the shared
        // server for the next test.
        xdotool({"keyup", "ctrl", "shift", "F5"});
        view.reset();
    }

    // Passes the private display explicitly to the child process and returns its exit code for the
    // callers to assert on.
    int xdotool(std::vector<std::string> arguments) const {
        return test::ChildProcess::run(xdotoolProgram, std::move(arguments),
                                       {{"DISPLAY", xvfb->display()}})
            .exitCode;
    }
    bool called(const std::string& call) const {
        return std::find(controls.calls.begin(), controls.calls.end(), call) !=
               controls.calls.end();
    }

    static inline std::unique_ptr<test::PrivateXvfb> xvfb;
    std::string xdotoolProgram;
    test::FakeControls controls;
    // Declared after controls, so the bridge is built from controls that already exist; reordering
    // these members would change that.
    ControlsBridge bridge{controls};
    std::unique_ptr<PreferencesView> view;
    ShortcutRecorder* volumeUp = nullptr;
};

TEST_F(ShortcutRecorderX11, TakesTheKeysymAndModifiersTheServerReports) {
    QTest::mouseClick(volumeUp->field(), Qt::LeftButton);
    ASSERT_TRUE(volumeUp->isRecording());
    ASSERT_EQ(xdotool({"key", "ctrl+shift+F5"}), 0);
    // F5 is keysym 0xffc2 (65474); Ctrl and Shift are ControlMask | ShiftMask (5).
    ASSERT_TRUE(test::eventually([&] { return called("bindShortcut volumeUp 65474 5"); }));
    EXPECT_FALSE(volumeUp->isRecording());
    // The click starts recording before any key arrives, so switching recording on is the first
    // call made.
    EXPECT_EQ(controls.calls.front(), "setRecordingShortcut true");
}

TEST_F(ShortcutRecorderX11, NumLockIsNotPartOfTheCombination) {
    ASSERT_EQ(xdotool({"key", "Num_Lock"}), 0);
    QTest::mouseClick(volumeUp->field(), Qt::LeftButton);
    ASSERT_EQ(xdotool({"key", "ctrl+alt+Home"}), 0);
    // Uses qWaitFor rather than an assertion so that Num Lock is still switched back off on the
    // next line when the binding never comes; otherwise the lock state would carry into later
    // tests on the same server.
    const bool bound = QTest::qWaitFor([&] { return called("bindShortcut volumeUp 65360 12"); });
    xdotool({"key", "Num_Lock"});
    // On failure, prints the last call made, which shows what was bound instead.
    EXPECT_TRUE(bound) << controls.calls.back();
}

TEST_F(ShortcutRecorderX11, EscCancels) {
    QTest::mouseClick(volumeUp->field(), Qt::LeftButton);
    ASSERT_EQ(xdotool({"key", "Escape"}), 0);
    ASSERT_TRUE(test::eventually([&] { return !volumeUp->isRecording(); }));
    // Escape ends recording without any bindShortcut call, so the only calls are recording being
    // switched on and then off.
    EXPECT_EQ(controls.calls, (std::vector<std::string>{"setRecordingShortcut true",
                                                        "setRecordingShortcut false"}));
}

}  // namespace
}  // namespace fadewell
