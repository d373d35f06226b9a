#include "app/DBusService.h"

namespace fadewell {

DBusService::DBusService(Handlers handlers, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)) {}

QString DBusService::GetStatus() const {
    return QString::fromStdString(handlers_.status());
}

void DBusService::ScanPlugins() {
    handlers_.scanPlugins();
}

void DBusService::refuseUnless(const Result<void>& result) {
    if (!result) {
        sendErrorReply(QStringLiteral("org.fadewell.Fadewell1.Error.Refused"),
                       QString::fromStdString(result.error()));
    }
}

void DBusService::ArrangeAAXPlugins(bool arrange) {
    refuseUnless(handlers_.arrangeAAXPlugins(arrange));
}

void DBusService::ArrangeLogicPlugins(bool arrange) {
    refuseUnless(handlers_.arrangeLogicPlugins(arrange));
}

void DBusService::CheckForUpdate() {
    handlers_.checkForUpdate();
}

bool DBusService::OpenUpdateDownload() {
    return handlers_.openUpdateDownload();
}

QString DBusService::RunScript(const QString& phrase) {
    const auto result = handlers_.runScript(phrase.toStdString());
    if (!result) {
        sendErrorReply(QStringLiteral("org.fadewell.Fadewell1.Error.NotACommand"),
                       QString::fromStdString(result.error()));
        return {};
    }
    return QString::fromStdString(result.value());
}

void DBusService::SetSliderPosition(double position) {
    if (!(position >= 0.0 && position <= 1.0)) {
        sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("the slider position must be between 0 and 1"));
        return;
    }
    handlers_.setSliderPosition(position);
}

std::optional<VolumePreset> DBusService::presetNamed(const QString& name) {
    if (name == QStringLiteral("default")) {
        return VolumePreset::defaultVolume;
    }
    if (name == QStringLiteral("secondary")) {
        return VolumePreset::secondaryVolume;
    }
    sendErrorReply(
        QDBusError::InvalidArgs,
        QStringLiteral("the preset is \"default\" or \"secondary\", not \"%1\"").arg(name));
    return std::nullopt;
}

bool DBusService::SetPresetVolume(const QString& preset, double decibels) {
    const auto which = presetNamed(preset);
    return which && handlers_.setPresetVolume(*which, decibels);
}

void DBusService::RecallVolume(const QString& preset) {
    if (const auto which = presetNamed(preset)) {
        handlers_.recallVolume(*which);
    }
}

void DBusService::ToggleMute() {
    handlers_.toggleMute();
}

void DBusService::SetSurround(bool on) {
    handlers_.setSurround(on);
}

QString DBusService::replyWith(const Result<std::string>& result) {
    if (!result) {
        sendErrorReply(QDBusError::InvalidArgs, QString::fromStdString(result.error()));
        return {};
    }
    return QString::fromStdString(result.value());
}

QString DBusService::BindShortcut(const QString& name, const QString& combination) {
    return replyWith(handlers_.bindShortcut(name.toStdString(), combination.toStdString()));
}

void DBusService::UnbindShortcut(const QString& name) {
    replyWith(handlers_.unbindShortcut(name.toStdString()));
}

QString DBusService::ListShortcuts() const {
    return QString::fromStdString(handlers_.listShortcuts());
}

bool DBusService::ResetAllShortcuts() {
    return handlers_.resetAllShortcuts();
}

void DBusService::SetFunctionKeys(bool on) {
    handlers_.setFunctionKeys(on);
}

void DBusService::SetVolumeIncrement(const QString& increment) {
    if (!handlers_.setVolumeIncrement(increment.toStdString())) {
        sendErrorReply(
            QDBusError::InvalidArgs,
            QStringLiteral("the increment is small, medium or large, not \"%1\"").arg(increment));
    }
}

void DBusService::SetOnScreenDisplay(bool on) {
    handlers_.setOnScreenDisplay(on);
}

}  // namespace fadewell
