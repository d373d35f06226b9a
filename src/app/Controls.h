#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ContentViewModel.h"
#include "model/FadewellState.h"
#include "model/VolumeIncrement.h"
#include "support/Announcer.h"
#include "support/Result.h"
#include "triggers/Shortcut.h"

namespace fadewell {

// What changed, for listeners of Controls (tray, popover, preference pages, D-Bus). One event per
// change, on the main thread, in order. `key` names the settings key or shortcut name when the
// change is about one.
struct ControlsChange {
    enum class What {
        level,         // CRMonitorLevelTapered or CRMonitorLevel
        switches,      // mute, mono, talkback, alternate monitors
        devices,       // device list, selection, no-device text, inputs/cues found
        presets,       // default or secondary volume
        surround,      // surroundSupport
        connection,    // connectedToServer
        icon,          // the tray icon state
        setting,       // a settings key (in `key`) changed
        shortcut,      // a shortcut binding (name in `key`) changed, or the recording flag
        audioDevices,  // the host output device list or its ticks
        plugins,       // plug-in scan status, counts or availability
        update,        // the update offer
        windows,       // popover or preferences visibility, launch at login
        outcome,       // an asynchronous request finished: see lastOutcome()
    };
    What what = What::level;
    std::string key;
};

enum class VolumePresetKind { defaultVolume, secondaryVolume };

// Why a shortcut binding was refused; shown by the recorder and returned over D-Bus.
enum class BindRefusal {
    unknownName,  // not one of the 76 shortcut names
    notAKey,      // the keysym has no keycode on this keyboard, or is a modifier alone
    takenByAnotherProgram,
    unavailable,  // no X display: global shortcuts cannot be grabbed here
};

struct BindOutcome {
    bool bound = false;
    std::optional<BindRefusal> refusal;
    std::string message;  // readable reason when refused, else the combination as written
};

// One row of the "Advanced" page's device list.
struct AudioDeviceRow {
    std::string uid;
    std::string name;
    bool checked = false;
    bool enabled = true;  // the interface's own device cannot be unticked
};

// The Plugins page's state.
struct PluginsView {
    bool hardwareAvailable = false;  // UADMostLikelyAvailable
    std::string statusText;          // "Scanning...", "Ready", "Error:", ...
    std::string statusColour;        // "red", "orange", "green"
    std::string errorDescription;
    std::vector<std::pair<std::string, std::int64_t>> counts;  // label, number
    bool canArrange = false;  // arrange/put back allowed now (scan ready, nothing running)
};

// The outcome of a request that may ask a question (reset shortcuts, surround on, arranging).
struct RequestOutcome {
    std::string request;  // "resetAllShortcuts", "surround", "arrangeAAX", "arrangeLogic", ...
    bool done = false;    // false when refused or answered Cancel
    std::string message;
    std::uint64_t serial = 0;  // counts outcomes from 1, so a waiting client knows a new one
    bool refused = false;      // not allowed at all (the message says why); nothing was asked
};

// One script example row ("Advanced" page): title, AppleScript text, and the same command as a
// fadewell-ctl line, since AppleScript does not exist here.
struct ScriptExampleRow {
    std::string title;
    std::string script;
    std::string ctlCommand;
};

// Every action a person or a script can start, and the state they are drawn from. The D-Bus
// adaptor, fadewell-ctl (through D-Bus) and the widgets call it; none re-implements a check or a
// step. Main thread only. Each call does its whole step (model, store, announcement) once.
class Controls {
  public:
    virtual ~Controls() = default;

    // ---- state ----
    virtual const DeviceState& deviceState() const = 0;
    virtual FadewellState iconState() const = 0;
    // The device's name when one is selected.
    virtual std::optional<std::string> deviceName() const = 0;
    virtual bool onScreenVolumeDisplay() const = 0;
    virtual VolumeIncrement volumeIncrement() const = 0;
    virtual bool functionKeysAssigned() const = 0;
    virtual bool launchAtLogin() const = 0;
    // The binding of a shortcut name in the desktop's notation ("Ctrl+Alt+Up"), nullopt unbound.
    virtual std::optional<std::string> shortcutText(std::string_view name) const = 0;
    virtual std::optional<Shortcut> shortcut(std::string_view name) const = 0;
    // Other shortcut names bound to `shortcut` (to warn before taking it).
    virtual std::vector<std::string> namesBoundTo(const Shortcut& shortcut) const = 0;
    virtual std::vector<AudioDeviceRow> audioDevices() const = 0;
    virtual std::vector<ScriptExampleRow> scriptExamples() const = 0;
    virtual PluginsView plugins() const = 0;
    // The offered update's download link is shown ("Click to Download Update").
    virtual bool updateOffered() const = 0;
    virtual std::optional<RequestOutcome> lastOutcome() const = 0;
    virtual std::string version() const = 0;
    // The whole state as one JSON object (what scripts read over D-Bus).
    virtual std::string statusJSON() const = 0;
    // Every shortcut name with its binding and whether its hot key is active, as a JSON array.
    virtual std::string shortcutListJSON() const = 0;
    // A combination as people write it ("ctrl+alt+Up"), or why it is not one.
    virtual Result<Shortcut> parseShortcutText(std::string_view text) const = 0;

    // Change notifications for any number of listeners.
    [[nodiscard]] virtual Subscription subscribe(std::function<void(const ControlsChange&)>) = 0;

    // ---- popover ----
    virtual void sliderMoved(float position) = 0;         // 0 ... 1 taper
    virtual void sliderEditingChanged(bool editing) = 0;  // drag start / end
    virtual void sliderTapped(double x, double width) = 0;
    // -96 ... 0 dB; false (nothing changed) outside it or not finite.
    virtual bool setPresetVolume(VolumePresetKind which, double decibels) = 0;
    virtual void recallVolume(VolumePresetKind which) = 0;
    virtual void toggleMute() = 0;  // mute button, control-click
    // Asks first when turning on; the outcome arrives as a `surround` change / lastOutcome().
    virtual void setSurround(bool on) = 0;
    virtual bool openUpdateDownload() = 0;
    virtual void checkForUpdate() = 0;
    virtual void openPreferences() = 0;  // logs, revalidates the function keys, shows the window
    virtual void togglePopover() = 0;    // as a click on the tray icon would
    virtual void quit() = 0;             // "Closing app", unsubscribes, then ends the process

    // ---- tray ----
    // One volume step up or down through the same path as the volume keys (routing, overlay).
    virtual void stepVolume(bool up) = 0;

    // ---- preferences ----
    virtual void setLaunchAtLogin(bool on) = 0;
    virtual void setOnScreenVolumeDisplay(bool on) = 0;
    virtual void setVolumeIncrement(VolumeIncrement increment) = 0;
    virtual void setFunctionKeys(bool on) = 0;
    virtual BindOutcome bindShortcut(std::string_view name, const Shortcut& shortcut) = 0;
    virtual void unbindShortcut(std::string_view name) = 0;
    // Asks first; outcome as a `shortcut` change and lastOutcome(); on success the function-key
    // switch is off.
    virtual void resetAllShortcuts() = 0;
    // While a recorder records: hot keys do nothing and Fadewell's own grabs are lifted, so the
    // recorder's window receives every combination; false grabs every binding again as it then
    // stands. Saying the same twice is harmless.
    virtual void setRecordingShortcut(bool recording) = 0;
    virtual void setAudioDeviceChecked(std::string_view uid, bool checked) = 0;
    virtual void refreshAllAudioDevices() = 0;

    // ---- plug-ins ----
    virtual void scanPlugins() = 0;
    // Refused with a reason unless plugins().canArrange; the result comes as lastOutcome().
    virtual Result<bool> arrangeAAXPlugins(bool arrange) = 0;
    virtual Result<bool> arrangeLogicPlugins(bool arrange) = 0;

    // ---- scripting ----
    // Runs one of the script phrases; the command's case name or why it is not one.
    virtual Result<std::string> runScript(std::string_view phrase) = 0;
};

}  // namespace fadewell
