#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "support/Result.h"

namespace fadewell {

// The object behind the D-Bus interface (dbus/org.fadewell.Fadewell1.xml). Its slots only
// forward to the core through the functions it is given.
enum class VolumePreset { defaultVolume, secondaryVolume };

class DBusService final : public QObject, protected QDBusContext {
    Q_OBJECT
  public:
    struct Handlers {
        std::function<std::string()> status;
        std::function<void()> scanPlugins;
        // Refused with a reason unless the plug-in scan is ready and nothing has been arranged
        // from it yet.
        std::function<Result<void>(bool arrange)> arrangeAAXPlugins;
        std::function<Result<void>(bool arrange)> arrangeLogicPlugins;
        std::function<void()> checkForUpdate;
        std::function<bool()> openUpdateDownload;
        // Runs a script command; returns the command's case name, or the reason it is not one.
        std::function<Result<std::string>(const std::string& phrase)> runScript;
        std::function<void(double position)> setSliderPosition;
        // "default" or "secondary"; false when the level is outside -96 ... 0.
        std::function<bool(VolumePreset which, double decibels)> setPresetVolume;
        std::function<void(VolumePreset which)> recallVolume;
        std::function<void()> toggleMute;
        std::function<void(bool on)> setSurround;
        // Returns the combination as Fadewell writes it, or why it was refused.
        std::function<Result<std::string>(const std::string& name, const std::string& combination)>
            bindShortcut;
        std::function<Result<std::string>(const std::string& name)> unbindShortcut;
        std::function<std::string()> listShortcuts;
        std::function<bool()> resetAllShortcuts;
        std::function<void(bool on)> setFunctionKeys;
        std::function<bool(const std::string& increment)> setVolumeIncrement;
        std::function<void(bool on)> setOnScreenDisplay;
    };

    static constexpr const char* serviceName = "org.fadewell.Fadewell1";
    static constexpr const char* objectPath = "/org/fadewell/Fadewell1";
    static constexpr const char* interfaceName = "org.fadewell.Fadewell1";

    explicit DBusService(Handlers handlers, QObject* parent = nullptr);

  public slots:
    QString GetStatus() const;
    void ScanPlugins();
    void ArrangeAAXPlugins(bool arrange);
    void ArrangeLogicPlugins(bool arrange);
    void CheckForUpdate();
    bool OpenUpdateDownload();
    QString RunScript(const QString& phrase);
    void SetSliderPosition(double position);
    bool SetPresetVolume(const QString& preset, double decibels);
    void RecallVolume(const QString& preset);
    void ToggleMute();
    void SetSurround(bool on);
    QString BindShortcut(const QString& name, const QString& combination);
    void UnbindShortcut(const QString& name);
    QString ListShortcuts() const;
    bool ResetAllShortcuts();
    void SetFunctionKeys(bool on);
    void SetVolumeIncrement(const QString& increment);
    void SetOnScreenDisplay(bool on);

  signals:
    void StateChanged();

  private:
    // The preset a script names, or nullopt after replying with an error.
    std::optional<VolumePreset> presetNamed(const QString& name);
    // The text of a successful result, or an error reply with its reason.
    QString replyWith(const Result<std::string>& result);
    void refuseUnless(const Result<void>& result);

    Handlers handlers_;
};

}  // namespace fadewell
