#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>

#include "app/Controls.h"
#include "support/MainQueue.h"

namespace fadewell {

// The object behind the D-Bus interface (dbus/org.fadewell.Fadewell1.xml). Its slots check the
// words a script sends and forward to Controls; nothing else. Requests that may ask a question
// (a modal dialog on the desktop can outwait any D-Bus timeout) reply at once and run on the next
// turn of the main queue; their outcome comes as StateChanged and the status's "lastOutcome".
class DBusService final : public QObject, protected QDBusContext {
    Q_OBJECT
  public:
    static constexpr const char* serviceName = "org.fadewell.Fadewell1";
    static constexpr const char* objectPath = "/org/fadewell/Fadewell1";
    static constexpr const char* interfaceName = "org.fadewell.Fadewell1";

    DBusService(Controls& controls, MainQueue& mainQueue, QObject* parent = nullptr);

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
    void ResetAllShortcuts();
    void SetFunctionKeys(bool on);
    void SetVolumeIncrement(const QString& increment);
    void SetOnScreenDisplay(bool on);
    void TogglePopover();
    void OpenPreferences();
    bool SetLaunchAtLogin(bool on);
    void Quit();

  signals:
    void StateChanged();

  private:
    // The preset a script names, or nullopt after replying with an error.
    std::optional<VolumePresetKind> presetNamed(const QString& name);

    Controls& controls_;
    MainQueue& mainQueue_;
};

}  // namespace fadewell
