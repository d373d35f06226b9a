#pragma once

#include <QDBusConnection>
#include <QObject>

#include "app/VolumeOverlay.h"

namespace fadewell {

// Overlay requests as desktop notifications (org.freedesktop.Notifications) with a value hint,
// for desktops whose own volume bubble users prefer. Each one replaces the previous one.
class NotificationOverlay final : public QObject, public VolumeOverlay {
    Q_OBJECT
  public:
    explicit NotificationOverlay(QDBusConnection bus, QObject* parent = nullptr);

    void showImage(const OverlayRequest& request) override;

    quint32 lastId() const { return lastId_; }

  private:
    QDBusConnection bus_;
    quint32 lastId_ = 0;
};

}  // namespace fadewell
