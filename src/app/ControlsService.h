/*
 * Declares the single concrete Controls implementation that the popover, tray, preferences,
 * plug-in and scripting entry points act through. It is built from a ControlsParts bundle of
 * references to the collaborators it drives, which the constructor takes by value and keeps in
 * parts_. Read-only queries are const overrides, and actions are non-const overrides grouped by
 * where they come from. Besides the parts, it holds its own announcer for subscribers and one
 * subscription for each source it listens to, so changes in those sources can be passed on as
 * ControlsChange values.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "actions/SurroundSetup.h"
#include "actions/SwitchActions.h"
#include "actions/VolumeControl.h"
#include "app/Controls.h"
#include "app/Shell.h"
#include "audio_devices/OutputDeviceTracker.h"
#include "model/ContentViewModel.h"
#include "plugins/AAXArranger.h"
#include "plugins/LogicArranger.h"
#include "plugins/PluginInventory.h"
#include "settings/SettingsStore.h"
#include "support/Log.h"
#include "support/MainQueue.h"
#include "triggers/FunctionKeys.h"
#include "triggers/ScriptCommandRunner.h"
#include "triggers/ShortcutRegistry.h"
#include "triggers/ShortcutText.h"
#include "update/UpdateService.h"

namespace fadewell {

// The pieces Controls works on; every reference outlives the service.
struct ControlsParts {
    // Reference members make ControlsParts non-assignable and require every field to be supplied
    // at construction, but copying the bundle only copies the references, not the objects behind
    // them.
    Log& log;
    MainQueue& mainQueue;
    CommandSink& engine;
    SettingsStore& settings;
    ContentViewModel& model;
    VolumeControl& volume;
    SwitchActions& switches;
    SurroundSetup& surround;
    ScriptCommandRunner& scripts;
    ShortcutRegistry& shortcuts;
    FunctionKeys& functionKeys;
    const KeysymNames& keysymNames;
    OutputDeviceTracker& outputDevices;
    PluginInventory& plugins;
    AAXArranger& aaxArranger;
    LogicArranger& logicArranger;
    UpdateService& update;
    ShellWindows& windows;
    LoginItem& loginItem;
    // Whether global shortcuts can be grabbed on this desktop.
    std::function<bool()> globalShortcutsAvailable;
    // Kept by value, unlike the other parts, so it lives as long as this bundle does.
    std::string engineAddress;
};

// The one implementation of Controls: each call does its whole step once (model, store,
// engine, announcement). Listens to the model, the settings store, the shortcut registry, the
// plug-in inventory, the update service and the host output devices, and re-announces their
// changes.
class ControlsService final : public Controls {
  public:
    // Takes the parts by value; the referenced objects must already exist and must outlive the
    // service.
    explicit ControlsService(ControlsParts parts);
    // Copy construction and assignment are deleted, and because no move operations are declared
    // either, a ControlsService can be neither copied nor moved. It therefore stays the only
    // holder of its announcer and subscriptions.
    ControlsService(const ControlsService&) = delete;
    ControlsService& operator=(const ControlsService&) = delete;

    // ---- state ----
    const DeviceState& deviceState() const override;
    FadewellState iconState() const override;
    std::optional<std::string> deviceName() const override;
    bool onScreenVolumeDisplay() const override;
    VolumeIncrement volumeIncrement() const override;
    bool functionKeysAssigned() const override;
    bool launchAtLogin() const override;
    std::optional<std::string> shortcutText(std::string_view name) const override;
    std::optional<Shortcut> shortcut(std::string_view name) const override;
    std::vector<std::string> namesBoundTo(const Shortcut& shortcut) const override;
    std::vector<AudioDeviceRow> audioDevices() const override;
    std::vector<ScriptExampleRow> scriptExamples() const override;
    PluginsView plugins() const override;
    bool updateOffered() const override;
    std::optional<RequestOutcome> lastOutcome() const override;
    std::string version() const override;
    std::string statusJSON() const override;
    std::string shortcutListJSON() const override;
    Result<Shortcut> parseShortcutText(std::string_view text) const override;

    // Listeners receive ControlsChange values, the same element type changes_ announces. The
    // returned Subscription is the caller's handle for that registration.
    Subscription subscribe(std::function<void(const ControlsChange&)> listener) override;

    // ---- popover ----
    void sliderMoved(float position) override;
    void sliderEditingChanged(bool editing) override;
    void sliderTapped(double x, double width) override;
    bool setPresetVolume(VolumePresetKind which, double decibels) override;
    void recallVolume(VolumePresetKind which) override;
    void toggleMute() override;
    void setSurround(bool on) override;
    bool openUpdateDownload() override;
    void checkForUpdate() override;
    void openPreferences() override;
    void togglePopover() override;
    void quit() override;

    // ---- tray ----
    void stepVolume(bool up) override;

    // ---- preferences ----
    void setLaunchAtLogin(bool on) override;
    void setOnScreenVolumeDisplay(bool on) override;
    void setVolumeIncrement(VolumeIncrement increment) override;
    void setFunctionKeys(bool on) override;
    BindOutcome bindShortcut(std::string_view name, const Shortcut& shortcut) override;
    void unbindShortcut(std::string_view name) override;
    void resetAllShortcuts() override;
    void setRecordingShortcut(bool recording) override;
    void setAudioDeviceChecked(std::string_view uid, bool checked) override;
    void refreshAllAudioDevices() override;

    // ---- plug-ins ----
    void scanPlugins() override;
    // Both arrange calls return the same Result<bool> that the private arranged helper takes and
    // returns, so each can pass its arranger's result through that helper.
    Result<bool> arrangeAAXPlugins(bool arrange) override;
    Result<bool> arrangeLogicPlugins(bool arrange) override;

    // ---- scripting ----
    Result<std::string> runScript(std::string_view phrase) override;

  private:
    // key defaults to an empty string for changes that concern no particular named item.
    void announce(ControlsChange::What what, std::string key = {});
    void onModelEvent(const ModelEvent& event);
    // refused defaults to false, so only callers that pass it explicitly mark an outcome as
    // refused.
    void finish(std::string request, bool done, std::string message, bool refused = false);
    // Takes the request name and the arranger's result, and returns a Result<bool> of the same
    // type as its input.
    Result<bool> arranged(std::string request, const Result<bool>& result);

    ControlsParts parts_;
    // The announcer behind subscribe; its element type matches the listener type subscribe
    // accepts.
    Announcer<ControlsChange> changes_;
    // Six subscriptions, one for each source the class comment lists: model, settings store,
    // shortcut registry, plug-in inventory, update service and output devices.
    Subscription modelEvents_;
    Subscription settingsEvents_;
    Subscription shortcutEvents_;
    Subscription pluginEvents_;
    Subscription updateEvents_;
    Subscription audioDeviceEvents_;
    // Initialised to FadewellState::disabled, so a newly built service has a defined value before
    // any event arrives.
    FadewellState icon_ = FadewellState::disabled;
    std::optional<RequestOutcome> lastOutcome_;
    // An unsigned 64-bit counter that starts at 0.
    std::uint64_t outcomeSerial_ = 0;
};

}  // namespace fadewell
