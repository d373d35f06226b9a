#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CommandSink.h"
#include "model/FadewellState.h"
#include "model/Records.h"
#include "model/UADevice.h"
#include "model/VolumeIncrement.h"
#include "settings/SettingsStore.h"
#include "support/Announcer.h"
#include "support/Log.h"

namespace fadewell {

// Which published fields a `stateChanged` event is about.
enum class ModelField {
    other,            // several fields at once (a discovery pass starts, a device is selected)
    level,            // CRMonitorLevel, CRMonitorLevelTapered
    switches,         // deviceMute, deviceMono, talkbackOn, alternate monitors, channel switches
    devices,          // uaDevices, uaDevice, numberOfDevices, noDeviceLabel, inputs and cues
    presets,          // defaultVolume, secondaryVolume
    surround,         // surroundSupport
    connection,       // connectedToServer
    version,          // uaVersion
    slider,           // holdingVolumeSlider
    volumeIncrement,  // the selected volume increment
    functionKeys      // the function-key assignment
};

// Something listeners of the model hear about. `stateChanged` covers the published fields named
// by `field`; `appIcon` carries the icon state the tray should show; `overlayRequested` asks the
// on-screen display to show a change (`level` and `mute` are the new values when the caller has
// them, the model's state holds the current ones).
struct ModelEvent {
    enum class Kind { stateChanged, appIcon, overlayRequested };
    Kind kind = Kind::stateChanged;
    FadewellState icon = FadewellState::disabled;
    ModelField field = ModelField::other;
    std::optional<float> level;
    std::optional<bool> mute;
};

// The published device state. Written on the main thread only.
struct DeviceState {
    std::vector<UADevice> uaDevices;
    std::optional<UADevice> uaDevice;
    long long numberOfDevices = 0;
    bool unSupportedUADeviceFound = false;
    std::optional<std::string> uaVersion;
    std::optional<double> CRMonitorLevel;
    std::optional<float> CRMonitorLevelTapered;
    std::optional<bool> deviceMute;
    std::optional<bool> deviceMono;
    std::optional<bool> talkbackOn;
    double defaultVolume = -20.0;
    double secondaryVolume = -37.0;
    bool surroundSupport = false;
    std::string noDeviceLabel = "Scanning";
    bool holdingVolumeSlider = false;
    bool connectedToServer = false;
};

// What the engine's reading thread may read: an immutable copy that the main thread publishes
// whenever the controlled device or the surround switch changes.
struct ReaderSnapshot {
    std::optional<UADevice> uaDevice;
    bool surroundSupport = false;
    std::uint64_t discoveryPass = 0;
};

// Steps that other rooms provide; each may be empty.
struct ModelHooks {
    // Runs at the end of monitorOutputFound (the surround set-up's first step).
    std::function<void()> surroundMaxSpansStep{};
    // Runs as each discovery pass starts (the plug-in hardware guess is reset then).
    std::function<void()> discoveryStarted{};
};

// The one model object: the controlled interface's state, device discovery and the main-thread
// handlers of engine reports.
class ContentViewModel {
  public:
    using Hooks = ModelHooks;

    ContentViewModel(Log& log, CommandSink& engine, SettingsStore& defaults, Hooks hooks = {});

    ContentViewModel(const ContentViewModel&) = delete;
    ContentViewModel& operator=(const ContentViewModel&) = delete;

    using Observer = std::function<void(const ModelEvent&)>;
    // Listeners hear every event on the main thread, in order, in subscription order; the model
    // never waits for them. A listener ends its subscription by dropping it.
    [[nodiscard]] Subscription subscribe(Observer observer);
    // A listener for the model's whole life.
    void addObserver(Observer observer);

    const DeviceState& state() const { return state_; }
    // Safe from any thread: the key-repeat loops read it at every step.
    VolumeIncrement selectedVolumeIncrement() const { return selectedVolumeIncrement_.load(); }
    void setSelectedVolumeIncrement(VolumeIncrement increment);
    bool assignFunctionToSystem() const { return assignFunctionToSystem_; }

    // Safe from any thread.
    std::shared_ptr<const ReaderSnapshot> snapshot() const;

    // Discovery (main thread).
    void refreshDevices();
    void setNumberOfDevices(long long count, std::uint64_t pass);
    void addDevice(UADevice device, std::uint64_t pass);
    void selectDevice(UADevice device);
    void monitorOutputFound(const std::vector<std::string>& pathComponents);
    void cueFound(Output output);
    void virtualTrackFound(Input input);
    void analogInputFound(Input input);
    void unsubscribeAll();

    // Engine reports (main thread).
    void taperedLevelReceived(float level);
    void outputMuteReceived(bool mute);
    void monitorLevelReceived(double level);
    void monoReceived(bool mono);
    void talkbackReceived(bool on);
    void versionReceived(std::string version);
    void altMonSelectionReceived(long long value);
    // Input mute by position in `inputs` (found on the reading thread by input number).
    void inputMuteReceived(std::size_t position, bool mute);
    void cueSourceReceived(std::size_t position, std::string source);
    void auxMuteReceived(long long aux, bool mute);
    enum class InputProperty { ioTypeEnabled, ioTypeValue, phantomEnabled, phantomValue };
    // Input property by input number used as the position in `inputs`.
    void inputPropertyReceived(long long input, InputProperty property, bool flag,
                               std::string text = {});

    // Connection (main thread).
    void connectionChanged(bool connected);

    // Popover slider drag in progress.
    void setHoldingVolumeSlider(bool holding);

    // The preference "Assign Function Keys as Media Keys" (main thread; the store is written by
    // the function-key assignment, not here).
    void setAssignFunctionToSystem(bool on);

    // Changes made by the monitor actions before the engine answers (main thread).
    void setDeviceMute(bool mute);
    void setDeviceMono(bool mono);
    void setCRMonitorLevelTapered(float level);
    void setDefaultVolume(double volume);
    void setSecondaryVolume(double volume);
    // Also republishes the reading thread's snapshot: the surround mirrors read it there.
    void setSurroundSupport(bool on);
    // Stores the presets and the surround switch under the selected device's hardware id.
    // Nothing without a selected device. Returns whether a record was written.
    bool saveDeviceSettings();

    // Asks the on-screen display to show the given change (or the current state with neither).
    void handleOSD(std::optional<float> level, std::optional<bool> mute);

    // Icon state of the tray: nothing while the mute state is unknown.
    void refreshAppIcon();

  private:
    void publishSnapshot();
    void notify(const ModelEvent& event);
    void changed(ModelField field = ModelField::other);
    void send(std::string_view command);
    void sendAll(const std::vector<std::string>& commands);
    // A cue or input found during discovery: inserted into the controlled device, then its
    // values subscribed when it has a number.
    void channelFound(const std::function<void(UADevice&)>& insert, std::optional<long long> number,
                      std::vector<std::string> (*subscriptions)(long long, long long));

    Log& log_;
    CommandSink& engine_;
    SettingsStore& defaults_;
    Hooks hooks_;
    Announcer<ModelEvent> events_;
    std::vector<Subscription> permanentObservers_;

    DeviceState state_;
    std::atomic<VolumeIncrement> selectedVolumeIncrement_;
    bool assignFunctionToSystem_ = false;
    std::uint64_t discoveryPass_ = 0;
    bool passComplete_ = false;

    mutable std::mutex snapshotMutex_;
    std::shared_ptr<const ReaderSnapshot> snapshot_;
};

}  // namespace fadewell
