/*
 * Tests the application's own windows under the offscreen platform: the Preferences frame, the
 * volume overlay and the alert dialog. The windows are driven through their public calls and
 * through QTest key clicks, and the results are checked against visibility, window flags, log
 * lines and the chosen button index. Log output is captured in lines so that logged events, such
 * as the Ctrl+W report, can be compared.
 */
#include <gtest/gtest.h>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "WidgetTestApp.h"
#include "common/TestSupport.h"
#include "support/Log.h"
#include "ui/DialogAlertPresenter.h"
#include "ui/OverlayWindow.h"
#include "ui/PreferencesWindow.h"

namespace fadewell {
namespace {

class WindowsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensureWidgetApplication("ui_shell_tests"); }

    std::vector<std::string> lines;
    Log log{[this](std::string_view line) { lines.emplace_back(line); }};
};

TEST_F(WindowsTest, PreferencesFrameTitleSizeAndContent) {
    auto* content = new QLabel(QStringLiteral("pages"));
    PreferencesWindow window(log, content);
    EXPECT_EQ(window.windowTitle(), "Fadewell Preferences");
    EXPECT_EQ(window.content(), content);
    window.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The content is laid out to at least 580×300 once the window is shown.
    EXPECT_GE(content->width(), 580);
    EXPECT_GE(content->height(), 300);
    const QImage shot = window.grab().toImage();
    EXPECT_TRUE(shot.save(test::screenshotPath(QStringLiteral("preferences-frame.png"))));
    // Shrinking below the content's minimum must not squeeze the content. Growing beyond it is
    // allowed.
    window.resize(300, 100);
    EXPECT_GE(content->width(), 580) << "never smaller than its content";
    window.resize(800, 500);
    EXPECT_EQ(window.width(), 800) << "it may grow";
}

TEST_F(WindowsTest, ClosingHidesAndKeepsTheWindowAndItsState) {
    PreferencesWindow window(log, nullptr);
    window.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The probe is a child of the content, so it shows whether the same content object survives a
    // close and reopen.
    auto* probe = new QLabel(QStringLiteral("state"), window.content());
    // close() may return false if the window ignores the close event and hides itself. Either way,
    // the window must end up hidden.
    EXPECT_TRUE(window.close() == false || !window.isVisible());
    EXPECT_FALSE(window.isVisible());
    window.open();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(probe->parent(), window.content()) << "the same window, state and all";
}

TEST_F(WindowsTest, ControlWHidesEveryPreferencesWindowAndSaysCmdW) {
    PreferencesWindow window(log, nullptr);
    QWidget other;
    other.setWindowTitle(QStringLiteral("More Preferences"));
    QWidget unrelated;
    unrelated.setWindowTitle(QStringLiteral("Fadewell Volume"));
    // The other windows are shown first, so that Ctrl+W can be seen to hide "More Preferences"
    // while leaving "Fadewell Volume" open.
    for (QWidget* w : {static_cast<QWidget*>(&window), &other, &unrelated})
        w->show();
    window.open();
    // Makes the window active, so the key click is delivered to it.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(other.isVisible());
    EXPECT_TRUE(unrelated.isVisible());
    // Ctrl+W also writes "cmdW" to the log, and nothing else.
    EXPECT_EQ(lines, std::vector<std::string>{"cmdW"});

    lines.clear();
    window.open();
    QApplication::setActiveWindow(&window);
    // Ctrl+Q is not handled as a close: the window stays visible and nothing is logged.
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(window.isVisible()) << "other keys go on as usual";
    EXPECT_TRUE(lines.empty());
}

TEST_F(WindowsTest, OverlayIsNeverFocusedAndLetsTheMouseThrough) {
    OverlayWindow overlay(false);
    EXPECT_EQ(overlay.windowTitle(), "Fadewell Volume");
    const Qt::WindowFlags flags = overlay.windowFlags();
    // These flags and the NoFocus policy together stop the overlay from ever taking focus or mouse
    // clicks from the window underneath.
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(overlay.focusPolicy(), Qt::NoFocus);
}

TEST_F(WindowsTest, OverlayShowsCentredThenFadesAndANewRequestReplacesIt) {
    OverlayWindow overlay(false);
    OverlayRequest request;
    request.filledSegments = 50;
    request.totalSegments = 100;
    // The request fades after 300 ms. At 200 ms it is replaced, and 150 ms later (350 ms after the
    // first request) it must still be visible, which is only possible if the timer restarted with
    // the second request.
    request.msecUntilFade = 300;
    overlay.showImage(request);
    EXPECT_TRUE(overlay.isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(overlay.geometry().center(), screen.center());

    // Replaced before it fades: the new request shows at once and gets its own time.
    QTest::qWait(200);
    request.image = OverlayRequest::mutedSpeakerImage;
    request.filledSegments = 0;
    overlay.showImage(request);
    EXPECT_EQ(overlay.request().image, OverlayRequest::mutedSpeakerImage);
    QTest::qWait(150);
    EXPECT_TRUE(overlay.isVisible()) << "the newer request's time counts from its own start";
    // The long limit covers the fade itself, not just its 300 ms wait.
    ASSERT_TRUE(
        test::eventually([&] { return !overlay.isVisible(); }, std::chrono::milliseconds(2000)));
}

TEST_F(WindowsTest, OverlayScreenshots) {
    struct Case {
        const char* file;
        int image;
        std::uint32_t filled;
    };
    // Renders a partly filled level and the muted image, saving both pictures under the screenshot
    // directory.
    for (const Case& c : {Case{"overlay-level.png", OverlayRequest::speakerImage, 62},
                          Case{"overlay-muted.png", OverlayRequest::mutedSpeakerImage, 0}}) {
        OverlayWindow overlay(false);
        OverlayRequest request;
        request.image = c.image;
        request.filledSegments = c.filled;
        request.totalSegments = 100;
        overlay.showImage(request);
        EXPECT_TRUE(overlay.grab().toImage().save(test::screenshotPath(c.file)));
    }
}

TEST_F(WindowsTest, AlertDialogTextsButtonsAndKeyboardAnswers) {
    Alert alert{"Alt Monitors Found",
                "Please change Alt Count to 0 in your UA Console to enable surround.",
                {"Continue", "Cancel"},
                Alert::Style::critical};
    struct Case {
        const char* what;
        std::function<void(QMessageBox&)> answer;
        std::size_t chosen;
    };
    // present() returns the index of the chosen button. Return picks index 0; Escape and
    // Tab-then-Space both pick index 1, "Cancel".
    const Case cases[] = {
        {"Enter: the first button", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); },
         0},
        {"Esc: Cancel", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, 1},
        {"Tab then Space: the second button",
         [](QMessageBox& box) {
             // Tab needs an active dialog and a focused widget to move focus from the first button
             // to the second. The fallback to the box covers the case where nothing has focus yet.
             QApplication::setActiveWindow(&box);
             QWidget* focused = QApplication::focusWidget();
             QTest::keyClick(focused != nullptr ? focused : &box, Qt::Key_Tab);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogAlertPresenter presenter;
        bool checked = false;
        // The callback runs while the dialog is showing, so the checks and the key answer happen
        // before present() returns. checked proves that the callback actually ran.
        presenter.setOnShown([&](QWidget& dialog) {
            // DialogAlertPresenter hands over its dialog as a QWidget. The test treats it as the
            // QMessageBox it expects.
            auto& box = static_cast<QMessageBox&>(dialog);
            EXPECT_EQ(box.text(), QString::fromStdString(alert.messageText));
            EXPECT_EQ(box.informativeText(), QString::fromStdString(alert.informativeText));
            EXPECT_EQ(box.icon(), QMessageBox::Critical);
            QStringList texts;
            for (auto* button : box.buttons())
                texts << button->text();
            // Sorted, because the button order in the box depends on button roles rather than on
            // the order in the Alert.
            texts.sort();
            EXPECT_EQ(texts, (QStringList{"Cancel", "Continue"}));
            checked = true;
            if (!QTest::qWaitForWindowExposed(&box))
                ADD_FAILURE() << "dialog not shown";
            c.answer(box);
        });
        EXPECT_EQ(presenter.present(alert), c.chosen);
        EXPECT_TRUE(checked);
    }
}

TEST_F(WindowsTest, AlertWithOneButton) {
    DialogAlertPresenter presenter;
    presenter.setOnShown([](QWidget& dialog) {
        auto& box = static_cast<QMessageBox&>(dialog);
        EXPECT_EQ(box.icon(), QMessageBox::Warning);
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    // With only one button, Escape still returns index 0. The default style, with no style given,
    // shows a warning icon.
    EXPECT_EQ(presenter.present(Alert{"Alt Monitors Found", "text", {"Cancel"}}), 0U);
}

}  // namespace
}  // namespace fadewell
