#pragma once

#include <QSystemTrayIcon>

#include "ui/TrayIcon.h"

namespace fadewell {

// Qt's tray icon, used where no StatusNotifierItem host runs (XEmbed trays such as trayer).
// Qt docks it as soon as a tray appears, also when none runs at start.
class XEmbedTray final : public TrayIcon {
    Q_OBJECT
  public:
    explicit XEmbedTray(QObject* parent = nullptr);

    void setImage(TrayImage image) override;
    void setToolTip(const QString& text) override;
    QString toolTip() const override { return icon_.toolTip(); }
    void show() override;
    QString kind() const override;
    QRect iconGeometry() const override;

  protected:
    // The wheel reaches the QSystemTrayIcon object as an event, not as a signal.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon icon_;
};

}  // namespace fadewell
