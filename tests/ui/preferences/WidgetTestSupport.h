#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/preferences/ShortcutRecorder.h"

#include "ui/Eventually.h"

namespace fadewell::test {

// One QApplication for the whole test program, on the offscreen platform unless the test
// gave it a display of its own (a private Xvfb).
inline QApplication& widgetApplication(const char* platform = "offscreen") {
    static int argc = 1;
    static char name[] = "preferences_tests";
    static char* argv[] = {name, nullptr};
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *app;
    ::setenv("QT_QPA_PLATFORM", platform, 1);
    ::setenv("QT_ACCESSIBILITY", "1", 1);
    static auto* app = new QApplication(argc, argv);
    return *app;
}

template <class T = QWidget>
T* find(const QObject* root, const QString& name) {
    return root->findChild<T*>(name);
}

// The recorder labelled `label`.
inline ShortcutRecorder* recorder(const QObject* root, const QString& label) {
    return root->findChild<ShortcutRecorder*>("recorder:" + label.trimmed());
}

// A click on the box of a check box (its centre may lie beyond its text in a wide row).
inline void clickCheckBox(QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

// What assistive tools read as the widget's name.
inline QString accessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face != nullptr ? face->text(QAccessible::Name) : QString();
}

// A key press as the xcb platform delivers it: the X keysym and the X modifier state.
inline void sendNativeKey(QWidget* to, int qtKey, std::uint32_t keysym, std::uint32_t xState,
                          Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, 0, keysym, xState);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, 0, keysym, xState);
    QApplication::sendEvent(to, &release);
}

// Saves `widget` as build/screenshots/<file>.png.
inline bool saveScreenshot(QWidget* widget, const QString& file) {
    // A changed text resizes its layout, which asks its parent's layout in turn, one posted
    // event per level: let them all run first.
    for (int level = 0; level < 8; ++level)
        QCoreApplication::processEvents();
    QDir().mkpath(FADEWELL_SCREENSHOT_DIR);
    return widget->grab().save(QString(FADEWELL_SCREENSHOT_DIR) + "/" + file + ".png");
}

}  // namespace fadewell::test
