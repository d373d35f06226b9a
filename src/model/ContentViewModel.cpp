/*
 * Holds the state of the mixer and the selected device, turns engine reports into state changes
 * and observer events, and issues the commands that discover a device and subscribe to it.
 * Discovery runs in passes. refreshDevices() clears the state and asks for the device list, and
 * setNumberOfDevices() and addDevice() collect answers tagged with the pass number. Once the
 * expected count arrives, one device is picked and selectDevice() queries its outputs and inputs;
 * monitorOutputFound() and the channel handlers then add channels and subscribe to them. Observers
 * hear each change through events_, while snapshot() hands out an immutable copy built by
 * publishSnapshot() under snapshotMutex_. Only uaDevice, surroundSupport and the pass number go
 * into that copy, so every change to them must republish it.
 */
#include "model/ContentViewModel.h"

#include <algorithm>
#include <utility>

#include "engine/Commands.h"
#include "settings/SettingsOperations.h"
#include "support/Text.h"

namespace fadewell {

namespace {

// The models Fadewell can control, compared exactly.
constexpr std::string_view supportedDeviceTypes[] = {
    "Apollo x16",       "Apollo 16 MkII", "Apollo",      "Apollo 8",  "Apollo 8p",
    "Apollo x8p",       "Apollo x8",      "Apollo x6",   "Apollo x4", "Apollo Twin",
    "Apollo Twin MkII", "Apollo Twin X",  "Apollo Solo", "Arrow",
};

bool isSupported(const UADevice& device) {
    return std::find(std::begin(supportedDeviceTypes), std::end(supportedDeviceTypes),
                     device.deviceTypeID) != std::end(supportedDeviceTypes);
}

// Returns nullopt when the path has no component at `at`; otherwise whatever parsePathNumber makes
// of it.
std::optional<long long> pathNumber(const std::vector<std::string>& components, std::size_t at) {
    return components.size() > at ? parsePathNumber(components[at]) : std::nullopt;
}

// Renders the list as "[a, b, c]", using dump() for each device.
std::string dumpList(const std::vector<UADevice>& devices) {
    std::string out = "[";
    for (std::size_t i = 0; i < devices.size(); ++i) {
        out += (i == 0 ? "" : ", ") + dump(devices[i]);
    }
    return out + "]";
}

}  // namespace

ContentViewModel::ContentViewModel(Log& log, CommandSink& engine, SettingsStore& defaults,
                                   Hooks hooks)
    : log_(log),
      engine_(engine),
      defaults_(defaults),
      hooks_(std::move(hooks)),
      selectedVolumeIncrement_(loadVolumeIncrement(defaults_, log_)),
      assignFunctionToSystem_(loadFunctionKeyAssignment(defaults_)) {
    // Publishing here means snapshot() returns a non-null snapshot even before any discovery.
    publishSnapshot();
}

Subscription ContentViewModel::subscribe(Observer observer) {
    return events_.subscribe(std::move(observer));
}

void ContentViewModel::addObserver(Observer observer) {
    // The Subscription is stored in permanentObservers_ rather than returned, so the caller holds
    // nothing and the model keeps it until the model is destroyed.
    permanentObservers_.push_back(events_.subscribe(std::move(observer)));
}

std::shared_ptr<const ReaderSnapshot> ContentViewModel::snapshot() const {
    std::lock_guard lock(snapshotMutex_);
    return snapshot_;
}

void ContentViewModel::publishSnapshot() {
    // The new snapshot is built outside the lock and swapped in whole. Readers still holding the
    // previous shared_ptr keep an unchanged copy.
    auto next = std::make_shared<ReaderSnapshot>();
    next->uaDevice = state_.uaDevice;
    next->surroundSupport = state_.surroundSupport;
    next->discoveryPass = discoveryPass_;
    std::lock_guard lock(snapshotMutex_);
    snapshot_ = std::move(next);
}

void ContentViewModel::notify(const ModelEvent& event) {
    events_.announce(event);
}

void ContentViewModel::changed(ModelField field) {
    ModelEvent event;
    event.field = field;
    notify(event);
}

void ContentViewModel::send(std::string_view command) {
    engine_.sendCommand(command);
}

void ContentViewModel::sendAll(const std::vector<std::string>& commands) {
    for (const auto& command : commands) {
        send(command);
    }
}

// Discovery ---------------------------------------------------------------------------------

void ContentViewModel::refreshDevices() {
    // This must run before uaDevice is reset below, because the unsubscription commands are built
    // from the currently selected device.
    unsubscribeAll();

    state_.uaDevices.clear();
    state_.uaDevice.reset();
    state_.unSupportedUADeviceFound = false;
    state_.CRMonitorLevel.reset();
    state_.CRMonitorLevelTapered.reset();
    state_.deviceMute = false;
    state_.noDeviceLabel = "Scanning...";
    state_.numberOfDevices = 0;
    // The preset volumes keep these values unless selectDevice() finds saved settings for the
    // newly selected device.
    state_.defaultVolume = -20.0;
    state_.secondaryVolume = -37.0;
    state_.surroundSupport = false;
    state_.talkbackOn.reset();
    // Answers to an older pass's requests must not count into this one.
    ++discoveryPass_;
    passComplete_ = false;
    if (hooks_.discoveryStarted) {
        hooks_.discoveryStarted();
    }
    publishSnapshot();
    changed();

    log_.emptyLine();
    log_.line("Refreshing devices:");
    // The answer to the device list request drives setNumberOfDevices() and addDevice(). The
    // talkback subscription is sent without a device number.
    send(commands::getDevices());
    send(commands::subscribeTalkbackOn());
}

void ContentViewModel::setNumberOfDevices(long long count, std::uint64_t pass) {
    // Stale answers from an earlier pass, and any count that arrives after this pass finished, are
    // ignored.
    if (pass != discoveryPass_ || passComplete_) {
        return;
    }
    state_.numberOfDevices = count;
}

void ContentViewModel::addDevice(UADevice device, std::uint64_t pass) {
    if (pass != discoveryPass_ || passComplete_) {
        log_.line(
            cat("Ignoring a device answer from an earlier discovery pass: ", device.deviceName));
        return;
    }
    log_.emptyLine();
    log_.line("Got a UA Device");
    log_.line(cat("Total devices is ", state_.numberOfDevices));
    state_.uaDevices.push_back(std::move(device));

    // The pass ends only when the number of devices collected equals the announced count; until
    // then each device is just added to the list. Example: with numberOfDevices 2, the first
    // addDevice() only notifies and the second one selects.
    if (static_cast<long long>(state_.uaDevices.size()) != state_.numberOfDevices) {
        changed(ModelField::devices);
        refreshAppIcon();
        return;
    }
    // Set before selection, so any later answer tagged with this pass is dropped.
    passComplete_ = true;

    log_.emptyLine();
    log_.line(cat("Got all Devices! Here are the ", state_.uaDevices.size(), " device/s we have:"));
    log_.line(dumpList(state_.uaDevices));
    state_.noDeviceLabel = "No Devices Found";

    // The first online device with multiUnitOrder 0 and a supported type is selected. Failing
    // that, the first online device with multiUnitOrder 0 is named as unsupported. If there is
    // none, no device is selected.
    for (const auto& candidate : state_.uaDevices) {
        if (candidate.deviceOnline && candidate.multiUnitOrder == 0 && isSupported(candidate)) {
            // selectDevice takes its argument by value, so state_.uaDevice becomes a copy.
            // Channels added later go into that copy, not into the entry in uaDevices.
            selectDevice(candidate);
            changed(ModelField::devices);
            refreshAppIcon();
            return;
        }
    }
    for (const auto& candidate : state_.uaDevices) {
        if (candidate.deviceOnline && candidate.multiUnitOrder == 0) {
            state_.noDeviceLabel = cat("Unsupported Device (", candidate.deviceName, ")");
            state_.unSupportedUADeviceFound = true;
            changed(ModelField::devices);
            refreshAppIcon();
            return;
        }
    }
    log_.line("No online devices found");
    state_.CRMonitorLevel.reset();
    state_.CRMonitorLevelTapered.reset();
    changed(ModelField::devices);
    refreshAppIcon();
}

void ContentViewModel::selectDevice(UADevice device) {
    state_.uaDevice = std::move(device);
    UADevice& selected = *state_.uaDevice;
    const auto online = std::count_if(state_.uaDevices.begin(), state_.uaDevices.end(),
                                      [](const UADevice& d) { return d.deviceOnline; });
    // The count covers every listed device, so a second online unit marks the selected one as a
    // multi-unit monitor.
    if (online > 1) {
        selected.isMultiUnitMonitor = true;
    }
    log_.emptyLine();
    log_.line(cat("Found ", static_cast<long long>(online), " online devices"));

    // Saved settings are looked up by name and hardware ID. If there are none, the defaults set in
    // refreshDevices() stay.
    if (auto saved =
            loadDeviceSettings(defaults_, log_, selected.deviceName, selected.deviceHwID)) {
        state_.defaultVolume = saved->defaultVolume;
        state_.secondaryVolume = saved->secondaryVolume;
        state_.surroundSupport = saved->surroundSupport;
    }
    publishSnapshot();
    changed();

    // multiUnitOrder is the device number used in every command for this device.
    const long long d = selected.multiUnitOrder;
    send(commands::getOutputs(d));
    send(commands::getInputs(d));
    sendAll(commands::deviceSelectedSubscriptions(d));
}

void ContentViewModel::monitorOutputFound(const std::vector<std::string>& pathComponents) {
    if (!state_.uaDevice) {
        return;
    }
    UADevice& device = *state_.uaDevice;
    // The fourth path component holds the output number. When it is absent, the monitor output is
    // cleared and nothing is subscribed.
    device.monitorOutput = pathNumber(pathComponents, 3);
    publishSnapshot();
    changed(ModelField::devices);
    if (device.monitorOutput) {
        sendAll(commands::monitorOutputSubscriptions(device.multiUnitOrder, *device.monitorOutput));
        if (hooks_.surroundMaxSpansStep) {
            hooks_.surroundMaxSpansStep();
        }
    }
}

// Shared by the three channel handlers. It inserts the channel into the selected device,
// republishes the snapshot because the device is part of it, notifies observers, and subscribes
// with the device number and the channel number when there is one.
void ContentViewModel::channelFound(const std::function<void(UADevice&)>& insert,
                                    std::optional<long long> number,
                                    std::vector<std::string> (*subscriptions)(long long,
                                                                              long long)) {
    if (!state_.uaDevice) {
        return;
    }
    insert(*state_.uaDevice);
    publishSnapshot();
    changed(ModelField::devices);
    if (number) {
        sendAll(subscriptions(state_.uaDevice->multiUnitOrder, *number));
    }
}

void ContentViewModel::cueFound(Output output) {
    // The number is read before the lambda moves `output` into the device.
    const auto number = output.OutputPath;
    channelFound([&](UADevice& device) { device.insertCue(std::move(output)); }, number,
                 commands::cueSubscriptions);
}

void ContentViewModel::virtualTrackFound(Input input) {
    const auto number = input.InputPath;
    channelFound([&](UADevice& device) { device.insertInput(std::move(input)); }, number,
                 commands::virtualInputSubscriptions);
}

void ContentViewModel::analogInputFound(Input input) {
    const auto number = input.InputPath;
    channelFound([&](UADevice& device) { device.insertInput(std::move(input)); }, number,
                 commands::analogInputSubscriptions);
}

void ContentViewModel::unsubscribeAll() {
    if (state_.uaDevice) {
        sendAll(unsubscriptionCommands(*state_.uaDevice));
    }
}

// Engine reports ------------------------------------------------------------------------------

void ContentViewModel::taperedLevelReceived(float level) {
    // While the user holds the slider, engine level reports are dropped so they do not override
    // the slider position.
    if (state_.holdingVolumeSlider) {
        log_.line("it worked");
        return;
    }
    // Only a real change triggers the overlay and the notification. The first report always does,
    // since no level is known yet. Example: 0.5 followed by 0.5 again gives one overlay.
    if (!state_.CRMonitorLevelTapered || *state_.CRMonitorLevelTapered != level) {
        handleOSD(level, std::nullopt);
        state_.CRMonitorLevelTapered = level;
        changed(ModelField::level);
    }
}

void ContentViewModel::outputMuteReceived(bool mute) {
    // The overlay shows only when the mute state changes, but the state, the notification and the
    // icon are refreshed on every report.
    if (!state_.deviceMute || *state_.deviceMute != mute) {
        handleOSD(std::nullopt, mute);
    }
    state_.deviceMute = mute;
    changed(ModelField::switches);
    refreshAppIcon();
}

void ContentViewModel::monitorLevelReceived(double level) {
    // The level is not in the snapshot, so no republish is needed; the same holds for mono,
    // talkback, version and the connection flag.
    state_.CRMonitorLevel = level;
    changed(ModelField::level);
}

void ContentViewModel::monoReceived(bool mono) {
    state_.deviceMono = mono;
    changed(ModelField::switches);
}

void ContentViewModel::talkbackReceived(bool on) {
    state_.talkbackOn = on;
    changed(ModelField::switches);
}

void ContentViewModel::versionReceived(std::string version) {
    state_.uaVersion = std::move(version);
    changed(ModelField::version);
}

void ContentViewModel::altMonSelectionReceived(long long value) {
    // Ignored until the selected device has an alt-monitor selection to update.
    if (!state_.uaDevice || !state_.uaDevice->altMonSelection) {
        return;
    }
    state_.uaDevice->altMonSelection->value = value;
    publishSnapshot();
    changed(ModelField::switches);
}

void ContentViewModel::inputMuteReceived(std::size_t position, bool mute) {
    // `position` indexes the device's inputs; reports for channels not yet added are ignored.
    if (!state_.uaDevice || position >= state_.uaDevice->inputs.size()) {
        return;
    }
    state_.uaDevice->inputs[position].Mute = mute;
    publishSnapshot();
    changed(ModelField::switches);
}

void ContentViewModel::cueSourceReceived(std::size_t position, std::string source) {
    if (!state_.uaDevice || position >= state_.uaDevice->cues.size()) {
        return;
    }
    state_.uaDevice->cues[position].MixInSourceValue = std::move(source);
    publishSnapshot();
    changed(ModelField::switches);
}

void ContentViewModel::auxMuteReceived(long long aux, bool mute) {
    // The aux number arrives signed, so negative values are rejected before it becomes an index.
    if (!state_.uaDevice || aux < 0 ||
        aux >= static_cast<long long>(state_.uaDevice->auxs.size())) {
        return;
    }
    state_.uaDevice->auxs[static_cast<std::size_t>(aux)].Mute = mute;
    publishSnapshot();
    changed(ModelField::switches);
}

void ContentViewModel::inputPropertyReceived(long long input, InputProperty property, bool flag,
                                             std::string text) {
    if (!state_.uaDevice || input < 0 ||
        input >= static_cast<long long>(state_.uaDevice->inputs.size())) {
        return;
    }
    Input& target = state_.uaDevice->inputs[static_cast<std::size_t>(input)];
    // Only ioTypeValue uses `text`; the other properties use `flag`.
    switch (property) {
        case InputProperty::ioTypeEnabled:
            target.IOTypeEnabled = flag;
            break;
        case InputProperty::ioTypeValue:
            target.IOTypeValue = std::move(text);
            break;
        case InputProperty::phantomEnabled:
            target.phantomEnabled = flag;
            break;
        case InputProperty::phantomValue:
            target.phantomValue = flag;
            break;
    }
    publishSnapshot();
    changed(ModelField::switches);
}

void ContentViewModel::connectionChanged(bool connected) {
    state_.connectedToServer = connected;
    changed(ModelField::connection);
}

void ContentViewModel::setSelectedVolumeIncrement(VolumeIncrement increment) {
    selectedVolumeIncrement_ = increment;
    changed(ModelField::volumeIncrement);
}

void ContentViewModel::setHoldingVolumeSlider(bool holding) {
    state_.holdingVolumeSlider = holding;
    changed(ModelField::slider);
}

void ContentViewModel::setAssignFunctionToSystem(bool on) {
    assignFunctionToSystem_ = on;
    changed(ModelField::functionKeys);
}

void ContentViewModel::setDeviceMute(bool mute) {
    // These setters only change state and notify observers; they send nothing to the engine.
    state_.deviceMute = mute;
    changed(ModelField::switches);
}

void ContentViewModel::setDeviceMono(bool mono) {
    state_.deviceMono = mono;
    changed(ModelField::switches);
}

void ContentViewModel::setCRMonitorLevelTapered(float level) {
    state_.CRMonitorLevelTapered = level;
    changed(ModelField::level);
}

void ContentViewModel::setDefaultVolume(double volume) {
    state_.defaultVolume = volume;
    changed(ModelField::presets);
}

void ContentViewModel::setSecondaryVolume(double volume) {
    state_.secondaryVolume = volume;
    changed(ModelField::presets);
}

void ContentViewModel::setSurroundSupport(bool on) {
    // Surround support is part of the snapshot, unlike the volumes, so this setter republishes it.
    state_.surroundSupport = on;
    publishSnapshot();
    changed(ModelField::surround);
}

bool ContentViewModel::saveDeviceSettings() {
    if (!state_.uaDevice) {
        return false;
    }
    // Only the three preset values are saved, keyed by hardware ID, and the store's result is
    // returned.
    return fadewell::saveDeviceSettings(
        defaults_, log_, state_.uaDevice->deviceHwID,
        SavedUASettings{state_.defaultVolume, state_.secondaryVolume, state_.surroundSupport});
}

// Callers set just one of the two values: either a level change or a mute change.
void ContentViewModel::handleOSD(std::optional<float> level, std::optional<bool> mute) {
    ModelEvent event;
    event.kind = ModelEvent::Kind::overlayRequested;
    event.level = level;
    event.mute = mute;
    notify(event);
}

void ContentViewModel::refreshAppIcon() {
    // No icon event is sent until a mute state is known. After that the icon is disabled when no
    // device is selected, and otherwise muted or enabled according to the mute state.
    if (!state_.deviceMute) {
        return;
    }
    FadewellState icon = FadewellState::disabled;
    if (state_.uaDevice) {
        icon = *state_.deviceMute ? FadewellState::muted : FadewellState::enabled;
    }
    ModelEvent event;
    event.kind = ModelEvent::Kind::appIcon;
    event.icon = icon;
    notify(event);
}

}  // namespace fadewell
