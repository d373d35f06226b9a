#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPoint>
#include <functional>
#include <memory>

#include "app/Controls.h"
#include "app/Shell.h"
#include "app/VolumeOverlay.h"
#include "ui/DialogAlertPresenter.h"
#include "ui/PopoverPlacement.h"
#include "ui/TrayIcon.h"

class QWidget;

namespace fadewell {

class ControlsBridge;
class Log;
class NotificationOverlay;
class OverlayWindow;
class PopoverWindow;
class PreferencesWindow;
class TrayGestures;

// The desktop front end: owns the tray icon, the popover, the preferences window, the overlay
// and the alert dialogs, and is the core's view of them (ShellWindows, VolumeOverlay).
// Built in two steps: the overlay and the dialogs exist before the core does (the core is given
// them), the windows that draw the core's state once its Controls exist (attach).
class GuiShell final : public QObject, public ShellWindows, public VolumeOverlay {
    Q_OBJECT
  public:
    struct Options {
        // Whether overlay requests go to desktop notifications instead of our own window.
        std::function<bool()> overlayAsNotification;
        // A compositor runs: the overlay may be translucent.
        bool translucentOverlay = false;
        // Which tray to use: true for our StatusNotifierItem, false for Qt's XEmbed icon,
        // unset to ask the session bus whether a StatusNotifierItem host runs.
        std::optional<bool> statusNotifierItem;
    };
    using ContentFactory = std::function<QWidget*(ControlsBridge&)>;

    GuiShell(Log& log, QDBusConnection bus, Options options, QObject* parent = nullptr);
    ~GuiShell() override;

    AlertPresenter& alerts() { return alerts_; }
    VolumeOverlay& overlay() { return *this; }

    // Builds the preferences window (with the content `preferencesContent` makes), the popover
    // and the tray icon (gray until the core says otherwise), and shows the icon.
    void attach(Controls& controls, const ContentFactory& preferencesContent = {});

    // ShellWindows
    void togglePopover() override;
    bool popoverVisible() const override;
    void showPreferences() override;
    bool preferencesVisible() const override;
    void quitApplication(int exitCode) override;
    std::string trayKind() const override;

    // VolumeOverlay
    void showImage(const OverlayRequest& request) override;

    PopoverWindow* popover() const { return popover_; }
    PreferencesWindow* preferences() const { return preferences_; }
    OverlayWindow* overlayWindow() const { return overlayWindow_.get(); }
    TrayIcon* tray() const { return tray_; }

  private:
    void refreshTray();
    QWidget* alertParent() const;

    Log& log_;
    QDBusConnection bus_;
    Options options_;
    DialogAlertPresenter alerts_;
    std::unique_ptr<OverlayWindow> overlayWindow_;
    NotificationOverlay* notifications_ = nullptr;

    Controls* controls_ = nullptr;
    ControlsBridge* bridge_ = nullptr;
    PopoverWindow* popover_ = nullptr;
    PreferencesWindow* preferences_ = nullptr;
    TrayIcon* tray_ = nullptr;
    TrayGestures* gestures_ = nullptr;
    bool clickKnown_ = false;
    QPoint click_;
};

// What the tray shows for the core's state, and its tooltip.
TrayImage trayImageFor(const Controls& controls);
QString trayToolTipFor(const Controls& controls);

}  // namespace fadewell
