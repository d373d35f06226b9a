#include "ui/XEmbedTray.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWheelEvent>

namespace fadewell {

XEmbedTray::XEmbedTray(QObject* parent) : TrayIcon(parent) {
    icon_.setIcon(trayIcon(TrayImage::disabled));
    icon_.installEventFilter(this);
    connect(&icon_, &QSystemTrayIcon::activated, this, &XEmbedTray::onActivated);
}

void XEmbedTray::setImage(TrayImage image) {
    icon_.setIcon(trayIcon(image));
}

void XEmbedTray::setToolTip(const QString& text) {
    icon_.setToolTip(text);
}

void XEmbedTray::show() {
    icon_.show();
}

QString XEmbedTray::kind() const {
    return QSystemTrayIcon::isSystemTrayAvailable() ? QStringLiteral("XEmbed")
                                                    : QStringLiteral("none");
}

QRect XEmbedTray::iconGeometry() const {
    return icon_.geometry();
}

bool XEmbedTray::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &icon_ && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint angle = wheel->angleDelta();
        if (angle.y() != 0)
            emit scrolled(angle.y(), Qt::Vertical);
        else if (angle.x() != 0)
            emit scrolled(angle.x(), Qt::Horizontal);
        return true;
    }
    return TrayIcon::eventFilter(watched, event);
}

void XEmbedTray::onActivated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            // The signal carries no modifiers, but it is sent while the press is handled, so the
            // application's modifier state is the press's own (asking the display instead
            // would see the keys as they are now, possibly released since).
            emit clicked(QCursor::pos(), true, QGuiApplication::keyboardModifiers());
            break;
        case QSystemTrayIcon::MiddleClick:
            emit middleClicked();
            break;
        case QSystemTrayIcon::Context:
        case QSystemTrayIcon::DoubleClick:
        case QSystemTrayIcon::Unknown:
            // A right click does nothing; a double click is already two clicks.
            break;
    }
}

}  // namespace fadewell
