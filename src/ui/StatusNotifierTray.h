#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QString>

#include "ui/TrayIcon.h"

namespace fadewell {

class StatusNotifierItemObject;

// Our own StatusNotifierItem over QtDBus, for panels that host such items (KDE Plasma, GNOME
// with the AppIndicator extension, XFCE 4.18, waybar). Unlike Qt's, it keeps the wheel and the
// click position. Registers with the panel's watcher, again whenever the watcher restarts.
class StatusNotifierTray final : public TrayIcon {
    Q_OBJECT
  public:
    static constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";

    // True when a watcher runs on `bus` and a host has registered with it.
    static bool hostAvailable(const QDBusConnection& bus);

    explicit StatusNotifierTray(QDBusConnection bus, QObject* parent = nullptr);
    ~StatusNotifierTray() override;

    void setImage(TrayImage image) override;
    void setToolTip(const QString& text) override;
    QString toolTip() const override { return toolTip_; }
    void show() override;
    QString kind() const override { return QStringLiteral("StatusNotifierItem"); }
    QRect iconGeometry() const override { return {}; }

    // The bus name the item is published under ("org.kde.StatusNotifierItem-PID-1").
    QString serviceName() const { return serviceName_; }
    bool registeredWithWatcher() const { return registered_; }

  signals:
    void registeredChanged(bool registered);

  private:
    friend class StatusNotifierItemObject;
    void registerWithWatcher();

    QDBusConnection bus_;
    QString serviceName_;
    StatusNotifierItemObject* item_ = nullptr;
    QDBusServiceWatcher watcher_;
    QString toolTip_;
    bool shown_ = false;
    bool registered_ = false;
};

}  // namespace fadewell
