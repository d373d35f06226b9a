/*
 * Hosts the preference content in a top-level window that is created once and hidden, not
 * destroyed, when closed. open centres it on the screen under the cursor, falling back to the
 * primary screen, and brings it forward. Show and hide events are re-emitted as visibilityChanged.
 * Ctrl+W, logged as "cmdW", hides each visible top-level window whose title contains
 * "Preferences", this one included.
 */
#include "ui/PreferencesWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include "support/Log.h"
#include "ui/TrayIcon.h"

namespace fadewell {

PreferencesWindow::PreferencesWindow(Log& log, QWidget* content, QWidget* parent)
    : QWidget(parent, Qt::Window), log_(log), content_(content) {
    setObjectName(QStringLiteral("preferences"));
    setWindowTitle(QStringLiteral("Fadewell Preferences"));
    setWindowIcon(applicationIcon());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content_ == nullptr)
        content_ = new QWidget;
    // The minimum is set on the content; with zero margins the window cannot shrink below 580 ×
    // 300 either.
    content_->setMinimumSize(contentWidth, contentHeight);
    layout->addWidget(content_);
    resize(contentWidth, contentHeight);

    auto* closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    // The shortcut fires only while this window is the active one.
    closeKey->setContext(Qt::WindowShortcut);
    connect(closeKey, &QShortcut::activated, this, [this] {
        log_.line("cmdW");
        hidePreferenceWindows();
    });
}

void PreferencesWindow::open() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        // frameGeometry includes the title bar, so the whole window, not just its inside, is
        // centred in the work area.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
    activateWindow();
}

void PreferencesWindow::hidePreferenceWindows() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowTitle().contains(QStringLiteral("Preferences")))
            window->hide();
    }
}

void PreferencesWindow::closeEvent(QCloseEvent* event) {
    // The window lives as long as the program: closing only hides it.
    event->ignore();
    hide();
}

void PreferencesWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    emit visibilityChanged(true);
}

void PreferencesWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit visibilityChanged(false);
}

}  // namespace fadewell
