/*
 * Builds and drives the desktop side: tray icon, popover, preferences window, overlay images and
 * alert dialogs. The constructor creates only the alert presenter, overlay window and notification
 * overlay; attach must run once before the tray, popover and preferences exist, and the other
 * methods do nothing on their null pointers until then. Changes reach the shell through a
 * ControlsBridge, and five kinds of change recompute the tray image and tooltip with trayImageFor
 * and trayToolTipFor. TrayGestures records where the tray was clicked, and togglePopover uses that
 * position only once.
 */
#include "ui/GuiShell.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QSystemTrayIcon>
#include <QTimer>

#include "support/Log.h"
#include "ui/ControlsBridge.h"
#include "ui/NotificationOverlay.h"
#include "ui/OverlayWindow.h"
#include "ui/PopoverWindow.h"
#include "ui/PreferencesWindow.h"
#include "ui/StatusNotifierTray.h"
#include "ui/TrayGestures.h"
#include "ui/TrayIcon.h"
#include "ui/XEmbedTray.h"

namespace fadewell {

// The server connection is checked first, so while it is down the icon shows disconnected whatever
// the icon state.
TrayImage trayImageFor(const Controls& controls) {
    if (!controls.deviceState().connectedToServer)
        return TrayImage::disconnected;
    switch (controls.iconState()) {
        case FadewellState::enabled:
            return TrayImage::enabled;
        case FadewellState::muted:
            return TrayImage::muted;
        case FadewellState::disabled:
            return TrayImage::disabled;
    }
    return TrayImage::disabled;
}

// Checks run in order server, device, mute, level: an unmuted device at -12.34 dB reads "name:
// -12.3 dB"; a missing device name leaves the text starting with ": ".
QString trayToolTipFor(const Controls& controls) {
    const DeviceState& state = controls.deviceState();
    if (!state.connectedToServer)
        return QStringLiteral("Mixer engine not running");
    if (!state.uaDevice)
        return QStringLiteral("No device");
    const QString name = QString::fromStdString(controls.deviceName().value_or(""));
    if (state.deviceMute.value_or(false))
        return name + QStringLiteral(": muted");
    if (state.CRMonitorLevel)
        return name + QStringLiteral(": %1 dB").arg(*state.CRMonitorLevel, 0, 'f', 1);
    return name;
}

GuiShell::GuiShell(Log& log, QDBusConnection bus, Options options, QObject* parent)
    : QObject(parent),
      log_(log),
      bus_(std::move(bus)),
      options_(std::move(options)),
      alerts_([this] { return alertParent(); }),
      overlayWindow_(std::make_unique<OverlayWindow>(options_.translucentOverlay)) {
    notifications_ = new NotificationOverlay(bus_, this);
}

// Popover and preferences are created without a parent in attach, so they are deleted here; before
// attach both are null and delete does nothing.
GuiShell::~GuiShell() {
    delete popover_;
    delete preferences_;
}

void GuiShell::attach(Controls& controls, const ContentFactory& preferencesContent) {
    controls_ = &controls;
    bridge_ = new ControlsBridge(controls, this);

    // An empty content factory gives the window null content.
    preferences_ =
        new PreferencesWindow(log_, preferencesContent ? preferencesContent(*bridge_) : nullptr);
    popover_ = new PopoverWindow(*bridge_);

    // An explicit option wins; otherwise StatusNotifierItem is used only when a host is on the
    // bus, and XEmbed otherwise.
    const bool statusNotifierItem =
        options_.statusNotifierItem.value_or(StatusNotifierTray::hostAvailable(bus_));
    if (statusNotifierItem)
        tray_ = new StatusNotifierTray(bus_, this);
    else
        tray_ = new XEmbedTray(this);
    gestures_ = new TrayGestures(
        controls,
        [this](QPoint position, bool known) {
            click_ = position;
            clickKnown_ = known;
        },
        this);
    gestures_->watch(*tray_);
    // The slot takes only the kind, so setting and shortcut changes, with their keys, never touch
    // the tray.
    connect(bridge_, &ControlsBridge::changed, this, [this](ControlsChange::What what) {
        switch (what) {
            case ControlsChange::What::icon:
            case ControlsChange::What::connection:
            case ControlsChange::What::level:
            case ControlsChange::What::switches:
            case ControlsChange::What::devices:
                refreshTray();
                break;
            default:
                break;
        }
    });

    // The icon starts gray (nothing is connected yet); the core's changes follow.
    tray_->setImage(TrayImage::disabled);
    log_.emptyLine();
    log_.line("Changing icon image to disabled");
    // The tooltip already reflects the current state while the image stays gray until the first
    // change arrives.
    tray_->setToolTip(trayToolTipFor(controls));
    tray_->show();
    if (tray_->kind() == QStringLiteral("none"))
        log_.line("No system tray found; the icon will appear when a tray starts.");
    else
        log_.line("Tray icon: " + tray_->kind().toStdString());
}

void GuiShell::refreshTray() {
    if (tray_ == nullptr || controls_ == nullptr)
        return;
    tray_->setImage(trayImageFor(*controls_));
    tray_->setToolTip(trayToolTipFor(*controls_));
}

void GuiShell::togglePopover() {
    if (popover_ == nullptr)
        return;
    PopoverAnchor anchor;
    anchor.iconGeometry = tray_ != nullptr ? tray_->iconGeometry() : QRect();
    // Clearing the flag means a later toggle not started by a tray click does not reuse an old
    // click position.
    anchor.clickKnown = std::exchange(clickKnown_, false);
    anchor.click = click_;
    anchor.cursor = QCursor::pos();
    popover_->toggle(anchor);
}

bool GuiShell::popoverVisible() const {
    return popover_ != nullptr && popover_->isVisible();
}

void GuiShell::showPreferences() {
    if (preferences_ == nullptr)
        return;
    if (popover_ != nullptr)
        popover_->hide();
    preferences_->open();
}

bool GuiShell::preferencesVisible() const {
    return preferences_ != nullptr && preferences_->isVisible();
}

void GuiShell::quitApplication(int exitCode) {
    // After the current event: frames queued by the quit sequence are written first.
    QTimer::singleShot(0, qApp, [exitCode] { QCoreApplication::exit(exitCode); });
}

std::string GuiShell::trayKind() const {
    return tray_ != nullptr ? tray_->kind().toStdString() : std::string("none");
}

void GuiShell::showImage(const OverlayRequest& request) {
    // Without a session bus no notification can be shown; the overlay window stands in.
    if (bus_.isConnected() && options_.overlayAsNotification && options_.overlayAsNotification())
        notifications_->showImage(request);
    else
        overlayWindow_->showImage(request);
}

// Side effect: finding a parent hides a visible popover. Only a visible preferences window is
// returned; otherwise null, which makes the dialog application-modal.
QWidget* GuiShell::alertParent() const {
    // A popup cannot hold a dialog: questions asked from the popover stand on their own.
    if (popover_ != nullptr && popover_->isVisible())
        popover_->hide();
    if (preferences_ != nullptr && preferences_->isVisible())
        return preferences_;
    return nullptr;
}

}  // namespace fadewell
