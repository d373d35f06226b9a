#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

namespace fadewell {

// What the tray shows: the three icon states, and the gray one with a mark while the mixer
// engine cannot be reached.
enum class TrayImage { enabled, muted, disabled, disconnected };

// The icon's theme name ("fadewell-tray-enabled", ...).
QString trayIconName(TrayImage image);
// The icon from the desktop's theme when installed there, else the one bundled with the program.
QIcon trayIcon(TrayImage image);
// The application icon ("org.fadewell.Fadewell"), themed or bundled.
QIcon applicationIcon();

// A tray icon in the desktop's panel. Two kinds exist (our own StatusNotifierItem, Qt's XEmbed
// icon); the shell picks one at start and only sees this interface.
class TrayIcon : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    ~TrayIcon() override = default;

    virtual void setImage(TrayImage image) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual QString toolTip() const = 0;
    virtual void show() = 0;
    // "StatusNotifierItem", "XEmbed" or "none" (no tray to dock into yet).
    virtual QString kind() const = 0;
    // Where the icon sits on the screen; empty when the panel does not tell.
    virtual QRect iconGeometry() const = 0;

  signals:
    // A left click; `position` is where the panel says it happened (valid only when
    // `positionKnown`), `modifiers` the keyboard modifiers held at that moment.
    void clicked(QPoint position, bool positionKnown, Qt::KeyboardModifiers modifiers);
    void middleClicked();
    // The wheel over the icon: 120 per notch, positive away from the user (up / right).
    void scrolled(int delta, Qt::Orientation orientation);
};

}  // namespace fadewell
