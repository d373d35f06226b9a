/*
 * Turns each scripting call into a call on Controls. Each slot checks the arguments a script sends
 * and, when they are out of range or unknown, replies with a D-Bus error through the QDBusContext
 * base; otherwise it forwards them. Some requests are handed to MainQueue::post, so their slot
 * returns before the work starts; the rest run inside the call.
 */
#include "app/DBusService.h"

#include "app/ControlInputs.h"
#include "model/VolumeIncrement.h"
#include "triggers/ShortcutNames.h"

namespace fadewell {

// Both references are kept, not owned, so Controls and the queue must outlive the service; each
// posted lambda also captures this.
DBusService::DBusService(Controls& controls, MainQueue& mainQueue, QObject* parent)
    : QObject(parent), controls_(controls), mainQueue_(mainQueue) {}

QString DBusService::GetStatus() const {
    return QString::fromStdString(controls_.statusJSON());
}

void DBusService::ScanPlugins() {
    controls_.scanPlugins();
}

void DBusService::ArrangeAAXPlugins(bool arrange) {
    // The arranger's result is discarded, since the slot has already returned by the time the
    // posted work runs.
    mainQueue_.post([this, arrange] { (void)controls_.arrangeAAXPlugins(arrange); });
}

void DBusService::ArrangeLogicPlugins(bool arrange) {
    mainQueue_.post([this, arrange] { (void)controls_.arrangeLogicPlugins(arrange); });
}

void DBusService::CheckForUpdate() {
    controls_.checkForUpdate();
}

bool DBusService::OpenUpdateDownload() {
    return controls_.openUpdateDownload();
}

QString DBusService::RunScript(const QString& phrase) {
    const auto result = controls_.runScript(phrase.toStdString());
    if (!result) {
        // After sendErrorReply, Qt sends the error instead of the slot's return value, so the
        // empty string returned below never reaches the caller; the same holds for each early
        // return after an error reply in this file.
        sendErrorReply(QStringLiteral("org.fadewell.Fadewell1.Error.NotACommand"),
                       QString::fromStdString(result.error()));
        return {};
    }
    return QString::fromStdString(result.value());
}

void DBusService::SetSliderPosition(double position) {
    // Written as a negated range test so that NaN, for which every comparison is false, is refused
    // too: 1.5 and NaN both fail, while 0 and 1 pass.
    if (!(position >= 0.0 && position <= 1.0)) {
        sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("the slider position must be between 0 and 1"));
        return;
    }
    // A script's move is a whole drag: press, move, release.
    controls_.sliderEditingChanged(true);
    controls_.sliderMoved(static_cast<float>(position));
    controls_.sliderEditingChanged(false);
}

std::optional<VolumePresetKind> DBusService::presetNamed(const QString& name) {
    if (const auto which = volumePresetNamed(name.toStdString())) {
        return which;
    }
    sendErrorReply(
        QDBusError::InvalidArgs,
        QStringLiteral("the preset is \"default\" or \"secondary\", not \"%1\"").arg(name));
    return std::nullopt;
}

bool DBusService::SetPresetVolume(const QString& preset, double decibels) {
    const auto which = presetNamed(preset);
    // Short-circuits: an unknown preset returns false without touching Controls, and presetNamed
    // has already sent its error reply.
    return which && controls_.setPresetVolume(*which, decibels);
}

void DBusService::RecallVolume(const QString& preset) {
    if (const auto which = presetNamed(preset)) {
        controls_.recallVolume(*which);
    }
}

void DBusService::ToggleMute() {
    controls_.toggleMute();
}

void DBusService::SetSurround(bool on) {
    mainQueue_.post([this, on] { controls_.setSurround(on); });
}

QString DBusService::BindShortcut(const QString& name, const QString& combination) {
    const std::string shortcutName = name.toStdString();
    // The name is checked before the combination is parsed, so an unknown name is reported even
    // when the combination text is also invalid.
    if (!isShortcutName(shortcutName)) {
        sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("there is no shortcut named '%1'").arg(name));
        return {};
    }
    const auto parsed = controls_.parseShortcutText(combination.toStdString());
    if (!parsed) {
        sendErrorReply(QDBusError::InvalidArgs, QString::fromStdString(parsed.error()));
        return {};
    }
    const BindOutcome outcome = controls_.bindShortcut(shortcutName, parsed.value());
    // Controls can still answer unknownName after the check above; that case is reported as
    // invalid arguments rather than as a refusal.
    if (outcome.refusal == BindRefusal::unknownName) {
        sendErrorReply(QDBusError::InvalidArgs, QString::fromStdString(outcome.message));
        return {};
    }
    // Held by another program or not a key here: the old binding stays, and the caller learns
    // why rather than reading the old combination back as if it had been bound.
    if (outcome.refusal == BindRefusal::takenByAnotherProgram ||
        outcome.refusal == BindRefusal::notAKey) {
        sendErrorReply(QStringLiteral("org.fadewell.Fadewell1.Error.ShortcutRefused"),
                       QString::fromStdString(outcome.message));
        return {};
    }
    // Without a display the combination is stored, inactive, for a later session (the list
    // says so).
    return QString::fromStdString(controls_.shortcutText(shortcutName).value_or(""));
}

void DBusService::UnbindShortcut(const QString& name) {
    const std::string shortcutName = name.toStdString();
    if (!isShortcutName(shortcutName)) {
        sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("there is no shortcut named '%1'").arg(name));
        return;
    }
    controls_.unbindShortcut(shortcutName);
}

QString DBusService::ListShortcuts() const {
    return QString::fromStdString(controls_.shortcutListJSON());
}

void DBusService::ResetAllShortcuts() {
    mainQueue_.post([this] { controls_.resetAllShortcuts(); });
}

void DBusService::SetFunctionKeys(bool on) {
    controls_.setFunctionKeys(on);
}

void DBusService::SetVolumeIncrement(const QString& increment) {
    // An unknown name returns before Controls is called, so the increment in use stays unchanged.
    const auto chosen = volumeIncrementNamed(increment.toStdString());
    if (!chosen) {
        sendErrorReply(
            QDBusError::InvalidArgs,
            QStringLiteral("the increment is small, medium or large, not \"%1\"").arg(increment));
        return;
    }
    controls_.setVolumeIncrement(*chosen);
}

void DBusService::SetOnScreenDisplay(bool on) {
    controls_.setOnScreenVolumeDisplay(on);
}

void DBusService::TogglePopover() {
    controls_.togglePopover();
}

void DBusService::OpenPreferences() {
    controls_.openPreferences();
}

bool DBusService::SetLaunchAtLogin(bool on) {
    controls_.setLaunchAtLogin(on);
    // The result is read back rather than assumed: it is true only when the login state after the
    // call equals `on`, so a change the login item does not make comes back as false, not as a
    // D-Bus error.
    return controls_.launchAtLogin() == on;
}

void DBusService::Quit() {
    // After this reply is on its way.
    mainQueue_.post([this] { controls_.quit(); });
}

}  // namespace fadewell
