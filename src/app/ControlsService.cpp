/*
 * Implements Controls by passing each action to the part that owns it (volume control, switches,
 * shortcut registry, plug-in inventory, arrangers, update check, windows) and by reshaping their
 * state for the tray, popover, preference pages and D-Bus. The constructor subscribes to the
 * model, settings store, shortcut registry, plug-in inventory, update check and output devices,
 * and it turns their events into ControlsChange announcements. Requests that may ask a question
 * end in finish, which records a numbered RequestOutcome and announces it. The tray icon state is
 * cached from the model's appIcon events, because the model only reports it as an event.
 */
#include "app/ControlsService.h"

#include <cmath>

#include "app/ControlInputs.h"
#include "app/StatusReport.h"
#include "audio_devices/CheckView.h"
#include "engine/Commands.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsOperations.h"
#include "support/Text.h"
#include "triggers/ScriptableCommand.h"
#include "triggers/ShortcutNames.h"

namespace fadewell {

namespace {

// The two preset enums list the same cases in the same order; anything that is not the default
// maps to the secondary preset.
VolumeControl::Preset toPreset(VolumePresetKind which) {
    return which == VolumePresetKind::defaultVolume ? VolumeControl::Preset::defaultVolume
                                                    : VolumeControl::Preset::secondaryVolume;
}

// Maps a model field to its listener category: level and slider both report as level, and the two
// preferences report as setting.
ControlsChange::What whatChanged(ModelField field) {
    switch (field) {
        case ModelField::level:
        case ModelField::slider:
            return ControlsChange::What::level;
        case ModelField::switches:
            return ControlsChange::What::switches;
        case ModelField::presets:
            return ControlsChange::What::presets;
        case ModelField::surround:
            return ControlsChange::What::surround;
        case ModelField::connection:
            return ControlsChange::What::connection;
        case ModelField::volumeIncrement:
        case ModelField::functionKeys:
            return ControlsChange::What::setting;
        case ModelField::devices:
        case ModelField::version:
        case ModelField::other:
            break;
    }
    // devices, version and other end here, as would any value outside the listed cases.
    return ControlsChange::What::devices;
}

// The settings key a model change is about, if any.
std::string keyOf(ModelField field) {
    // Only the two preference fields carry a settings key; every other change is announced with an
    // empty key.
    switch (field) {
        case ModelField::volumeIncrement:
            return std::string(settings_keys::volumeIncrement.name);
        case ModelField::functionKeys:
            return std::string(settings_keys::assignFunctionToSystem.name);
        default:
            return {};
    }
}

// Preferences whose changes only the store reports; the others come with the model's,
// the shortcut registry's or the output devices' own announcements.
bool announcedOnlyByTheStore(std::string_view key) {
    return key == settings_keys::onScreenVolumeDisplay.name ||
           key == settings_keys::overlayAsNotification.name;
}

// invalid, and any kind not listed, becomes notAKey.
BindRefusal refusalOf(HotKeyRefusal::Kind kind) {
    switch (kind) {
        case HotKeyRefusal::Kind::unavailable:
            return BindRefusal::unavailable;
        case HotKeyRefusal::Kind::taken:
            return BindRefusal::takenByAnotherProgram;
        case HotKeyRefusal::Kind::invalid:
            break;
    }
    return BindRefusal::notAKey;
}

// JSON null rather than a missing field, so readers of the status always find a lastOutcome key.
nlohmann::json outcomeJSON(const std::optional<RequestOutcome>& outcome) {
    if (!outcome) {
        return nullptr;
    }
    return {{"request", outcome->request},
            {"done", outcome->done},
            {"message", outcome->message},
            {"serial", outcome->serial},
            {"refused", outcome->refused}};
}

}  // namespace

ControlsService::ControlsService(ControlsParts parts) : parts_(std::move(parts)) {
    // Each subscription is kept in a member, and every callback captures this.
    modelEvents_ = parts_.model.subscribe([this](const ModelEvent& event) { onModelEvent(event); });
    settingsEvents_ = parts_.settings.subscribe([this](const SettingsChange& change) {
        // The filter keeps keys that the model, registry or device list also report from being
        // announced twice.
        if (announcedOnlyByTheStore(change.key)) {
            announce(ControlsChange::What::setting, change.key);
        }
    });
    shortcutEvents_ = parts_.shortcuts.subscribe(
        [this](const std::string& name) { announce(ControlsChange::What::shortcut, name); });
    pluginEvents_ = parts_.plugins.subscribe(
        [this](const PluginInventory::Field&) { announce(ControlsChange::What::plugins); });
    updateEvents_ = parts_.update.subscribe(
        [this](const UpdateJSON&) { announce(ControlsChange::What::update); });
    audioDeviceEvents_ =
        parts_.outputDevices.subscribe([this](const std::vector<SimpleAudioDevice>&) {
            announce(ControlsChange::What::audioDevices);
        });
}

// ---- state ------------------------------------------------------------------------------------

const DeviceState& ControlsService::deviceState() const {
    return parts_.model.state();
}

FadewellState ControlsService::iconState() const {
    // Holds the last appIcon event's state, or the member's initial value before the first one.
    return icon_;
}

std::optional<std::string> ControlsService::deviceName() const {
    const auto& device = parts_.model.state().uaDevice;
    if (!device) {
        return std::nullopt;
    }
    return device->deviceName;
}

bool ControlsService::onScreenVolumeDisplay() const {
    return parts_.settings.boolValue(settings_keys::onScreenVolumeDisplay.name);
}

VolumeIncrement ControlsService::volumeIncrement() const {
    return parts_.model.selectedVolumeIncrement();
}

bool ControlsService::functionKeysAssigned() const {
    return parts_.model.assignFunctionToSystem();
}

bool ControlsService::launchAtLogin() const {
    return parts_.loginItem.enabled();
}

std::optional<std::string> ControlsService::shortcutText(std::string_view name) const {
    // Unknown names and unbound names both give nullopt.
    const auto bound = shortcut(name);
    if (!bound) {
        return std::nullopt;
    }
    return formatShortcut(*bound, parts_.keysymNames);
}

std::optional<Shortcut> ControlsService::shortcut(std::string_view name) const {
    // Names outside the fixed list return nullopt without asking the registry.
    if (!isShortcutName(name)) {
        return std::nullopt;
    }
    return parts_.shortcuts.storedShortcut(name);
}

std::vector<std::string> ControlsService::namesBoundTo(const Shortcut& bound) const {
    std::vector<std::string> names;
    // Walks every shortcut name in list order. The name being edited is included if it already
    // holds this combination.
    for (const std::string_view name : shortcutNames) {
        if (parts_.shortcuts.storedShortcut(name) == bound) {
            names.emplace_back(name);
        }
    }
    return names;
}

std::vector<AudioDeviceRow> ControlsService::audioDevices() const {
    std::vector<AudioDeviceRow> rows;
    for (const auto& device : parts_.outputDevices.allAudioDevices()) {
        // The row is disabled for the interface's own device, which is why setAudioDeviceChecked
        // leaves it alone.
        rows.push_back(
            {device.id, device.name, device.isChecked, !isInterfaceDeviceName(device.name)});
    }
    return rows;
}

std::vector<ScriptExampleRow> ControlsService::scriptExamples() const {
    std::vector<ScriptExampleRow> rows;
    for (const auto& example : asExamples()) {
        std::string command = example.example;
        // Examples without the tell prefix keep their whole text as the fadewell-ctl arguments.
        if (command.starts_with(scriptTellPrefix)) {
            command.erase(0, scriptTellPrefix.size());
        }
        rows.push_back({example.title, example.example, "fadewell-ctl " + command});
    }
    return rows;
}

PluginsView ControlsService::plugins() const {
    const PluginInventory& inventory = parts_.plugins;
    PluginsView view;
    view.hardwareAvailable = inventory.UADMostLikelyAvailable();
    const auto status = inventory.pluginsScanStatus();
    view.statusText = std::string(statusText(status));
    view.statusColour = std::string(colourName(statusColour(status)));
    view.errorDescription = inventory.scanErrorDescription();
    for (const auto& [label, count] : inventory.counts().labelledRows()) {
        view.counts.emplace_back(std::string(label), count);
    }
    view.canArrange = inventory.canArrange();
    return view;
}

bool ControlsService::updateOffered() const {
    return parts_.update.downloadLinkVisible();
}

std::optional<RequestOutcome> ControlsService::lastOutcome() const {
    return lastOutcome_;
}

std::string ControlsService::version() const {
    return FADEWELL_VERSION;
}

std::string ControlsService::statusJSON() const {
    StatusExtras extras;
    extras.engineAddress = parts_.engineAddress;
    extras.icon = icon_;
    extras.plugins = &parts_.plugins;
    extras.update = &parts_.update;
    extras.keyRouting = parts_.outputDevices.explainRouting();
    extras.preferences = {
        {"volumeIncrement", caseName(volumeIncrement())},
        {"onScreenVolumeDisplay", onScreenVolumeDisplay()},
        {"assignFunctionToSystem", functionKeysAssigned()},
        {"globalShortcutsAvailable",
         parts_.globalShortcutsAvailable && parts_.globalShortcutsAvailable()},
    };
    nlohmann::json report = statusReport(parts_.model, extras);
    // Window and login fields are added on top of the model's report before it is serialised.
    report["tray"] = parts_.windows.trayKind();
    report["popoverVisible"] = parts_.windows.popoverVisible();
    report["preferencesVisible"] = parts_.windows.preferencesVisible();
    report["launchAtLogin"] = launchAtLogin();
    report["lastOutcome"] = outcomeJSON(lastOutcome_);
    return report.dump();
}

std::string ControlsService::shortcutListJSON() const {
    // Fetched once and reused for every name below.
    const auto active = parts_.shortcuts.registeredHotKeys();
    nlohmann::json list = nlohmann::json::array();
    for (const std::string_view name : shortcutNames) {
        // Defaults are a null shortcut and inactive. active is copied from the registered hot key
        // with the same combination; if several match, the last one wins.
        nlohmann::json row = {{"name", name}, {"shortcut", nullptr}, {"active", false}};
        if (const auto bound = parts_.shortcuts.storedShortcut(name)) {
            row["shortcut"] = formatShortcut(*bound, parts_.keysymNames);
            for (const auto& hotKey : active) {
                if (hotKey.shortcut == *bound) {
                    row["active"] = hotKey.active;
                }
            }
        }
        list.push_back(row);
    }
    return list.dump();
}

Result<Shortcut> ControlsService::parseShortcutText(std::string_view text) const {
    return parseShortcut(text, parts_.keysymNames);
}

Subscription ControlsService::subscribe(std::function<void(const ControlsChange&)> listener) {
    return changes_.subscribe(std::move(listener));
}

// ---- popover ----------------------------------------------------------------------------------

void ControlsService::sliderMoved(float position) {
    parts_.volume.sliderMoved(position);
}

void ControlsService::sliderEditingChanged(bool editing) {
    parts_.volume.sliderEditingChanged(editing);
}

void ControlsService::sliderTapped(double x, double width) {
    parts_.volume.sliderTapped(x, width);
}

bool ControlsService::setPresetVolume(VolumePresetKind which, double decibels) {
    // Refused here before editPreset, so a NaN or out-of-range level returns false with no log
    // line and no save.
    if (!presetDecibelsAccepted(decibels)) {
        return false;
    }
    return parts_.volume.editPreset(toPreset(which), decibels);
}

void ControlsService::recallVolume(VolumePresetKind which) {
    parts_.volume.recallVolume(toPreset(which));
}

void ControlsService::toggleMute() {
    parts_.switches.setMonitorMute(std::nullopt);
}

void ControlsService::setSurround(bool on) {
    parts_.surround.surroundSwitchChanged(on);
    // Turning it on asks on the next turn of the main queue; the outcome is known after that.
    parts_.mainQueue.post([this, on] {
        const bool surround = parts_.model.state().surroundSupport;
        finish("surround", surround == on, surround ? "Surround is on." : "Surround is off.");
    });
}

bool ControlsService::openUpdateDownload() {
    // Without a visible link, nothing is opened and the caller gets false.
    if (!parts_.update.downloadLinkVisible()) {
        return false;
    }
    parts_.update.openDownloadLink(parts_.model.state().uaVersion);
    return true;
}

void ControlsService::checkForUpdate() {
    parts_.update.checkForUpdate(parts_.model.state().uaVersion);
}

void ControlsService::openPreferences() {
    // The function-key assignment is checked again before the window appears, so the page shows
    // its current state.
    parts_.functionKeys.revalidateFunctionKeyAssignment();
    parts_.windows.showPreferences();
    announce(ControlsChange::What::windows);
}

void ControlsService::togglePopover() {
    parts_.windows.togglePopover();
    announce(ControlsChange::What::windows);
}

void ControlsService::quit() {
    parts_.log.line("Closing app");
    // The engine stops sending once nothing is subscribed; each frame is written before the
    // send returns, so the process may end right after.
    parts_.engine.sendCommand(commands::unsubscribeTalkbackOn());
    parts_.model.unsubscribeAll();
    parts_.windows.quitApplication(0);
}

// ---- tray -------------------------------------------------------------------------------------

void ControlsService::stepVolume(bool up) {
    // The increment gives the step size; the direction only sets its sign.
    const float step = rawValue(volumeIncrement());
    parts_.volume.changeVolume(up ? step : -step);
}

// ---- preferences ------------------------------------------------------------------------------

void ControlsService::setLaunchAtLogin(bool on) {
    // A failed change is only logged. The announcement below goes out either way, so the switch
    // re-reads the real state.
    const auto changed = parts_.loginItem.setEnabled(on);
    if (!changed) {
        parts_.log.line(
            cat("Launch at login stays ", launchAtLogin() ? "on" : "off", ": ", changed.error()));
    }
    announce(ControlsChange::What::windows, "launchAtLogin");
}

void ControlsService::setOnScreenVolumeDisplay(bool on) {
    // The store announces the change.
    setOnScreenDisplay(parts_.settings, parts_.log, on);
}

void ControlsService::setVolumeIncrement(VolumeIncrement increment) {
    // The model announces the change.
    parts_.model.setSelectedVolumeIncrement(increment);
    // The model is updated first, then the store, so the model's announcement reflects the new
    // increment.
    fadewell::setVolumeIncrement(parts_.settings, parts_.log, increment);
}

void ControlsService::setFunctionKeys(bool on) {
    // The model announces a change; a refusal leaves it as it was, which the switch must show.
    parts_.functionKeys.assignFunctionToSystemChanged(on);
    if (parts_.model.assignFunctionToSystem() != on) {
        announce(ControlsChange::What::setting,
                 std::string(settings_keys::assignFunctionToSystem.name));
    }
}

BindOutcome ControlsService::bindShortcut(std::string_view name, const Shortcut& bound) {
    if (!isShortcutName(name)) {
        // Unknown names are refused before the registry is touched.
        return {false, BindRefusal::unknownName, cat("there is no shortcut named '", name, "'")};
    }
    // Read before binding so that a refused combination can be rolled back to it.
    const std::optional<Shortcut> previous = parts_.shortcuts.storedShortcut(name);
    const auto refusal = parts_.shortcuts.bindShortcut(name, bound);
    if (refusal) {
        // A combination that can never work here (held by another program, not a key) does not
        // replace the binding the user had; without a display the choice is kept for later.
        if (refusal->kind != HotKeyRefusal::Kind::unavailable && previous != bound) {
            // When the refused combination equals the old one, nothing is restored, because the
            // binding already matches.
            if (previous) {
                parts_.shortcuts.bindShortcut(name, *previous);
            } else {
                parts_.shortcuts.unbindShortcut(name);
            }
        }
        // The registry's own reason becomes the message the recorder and D-Bus show.
        return {false, refusalOf(refusal->kind), refusal->reason};
    }
    return {true, std::nullopt, formatShortcut(bound, parts_.keysymNames)};
}

void ControlsService::unbindShortcut(std::string_view name) {
    // Unknown names are ignored silently, unlike bindShortcut, which reports them.
    if (isShortcutName(name)) {
        parts_.shortcuts.unbindShortcut(name);
    }
}

void ControlsService::resetAllShortcuts() {
    // Returns false when the question was answered Cancel. The shortcut announcement below goes
    // out either way, with an empty key.
    const bool done = parts_.functionKeys.resetAllShortcuts();
    finish("resetAllShortcuts", done,
           done ? "All shortcuts were reset."
                : "Nothing was reset (the question was answered Cancel).");
    announce(ControlsChange::What::shortcut);
}

void ControlsService::setRecordingShortcut(bool recording) {
    // The recording flag is set first, then the grabs are lifted or restored. The announcement
    // carries "recording" as its key.
    parts_.shortcuts.setRecording(recording);
    // Our own grabs would take the combination before the recorder's window sees it.
    if (recording) {
        parts_.shortcuts.suspendGrabs();
    } else {
        parts_.shortcuts.resumeGrabs();
    }
    announce(ControlsChange::What::shortcut, "recording");
}

void ControlsService::setAudioDeviceChecked(std::string_view uid, bool checked) {
    // Looks the device up by id; an unknown uid does nothing.
    for (const auto& device : parts_.outputDevices.allAudioDevices()) {
        if (device.id != uid) {
            continue;
        }
        CheckView row(parts_.log, parts_.settings, device);
        // A disabled row or one already in the wanted state is left untouched, and no refresh
        // happens.
        if (row.isEnabled() && row.isChecked() != checked) {
            row.toggleChecked();
            // The list is rebuilt after the toggle so that later rows report the new tick.
            parts_.outputDevices.refreshAllAudioDevices();
        }
        return;
    }
}

void ControlsService::refreshAllAudioDevices() {
    parts_.outputDevices.refreshAllAudioDevices();
}

// ---- plug-ins ---------------------------------------------------------------------------------

void ControlsService::scanPlugins() {
    parts_.plugins.scanPlugins();
}

Result<bool> ControlsService::arrangeAAXPlugins(bool arrange) {
    return arranged("arrangeAAX", parts_.aaxArranger.arrangeAAXPlugins(arrange));
}

Result<bool> ControlsService::arrangeLogicPlugins(bool arrange) {
    return arranged("arrangeLogic", parts_.logicArranger.arrangeLogicPlugins(arrange));
}

// Three endings: an error is recorded as refused and returned as Error; false means a question was
// answered Cancel; true means the arranging ran.
Result<bool> ControlsService::arranged(std::string request, const Result<bool>& result) {
    if (!result) {
        finish(std::move(request), false, result.error(), true);
        return Error{result.error()};
    }
    if (!*result) {
        finish(std::move(request), false, "Nothing was arranged (a question was answered Cancel).");
        return false;
    }
    finish(std::move(request), true, "Done; the plug-in status shows the result.");
    return true;
}

// ---- scripting --------------------------------------------------------------------------------

Result<std::string> ControlsService::runScript(std::string_view phrase) {
    // A phrase that does not run passes its error on; success returns the command's case name.
    auto ran = parts_.scripts.runPhrase(phrase);
    if (!ran) {
        return Error{ran.error()};
    }
    return std::string(caseName(ran.value().scriptableCommand));
}

// ---- changes ----------------------------------------------------------------------------------

void ControlsService::announce(ControlsChange::What what, std::string key) {
    changes_.announce(ControlsChange{what, std::move(key)});
}

void ControlsService::onModelEvent(const ModelEvent& event) {
    // Overlay requests are not a state change for these listeners and are not announced.
    switch (event.kind) {
        case ModelEvent::Kind::overlayRequested:
            return;
        case ModelEvent::Kind::appIcon:
            icon_ = event.icon;
            announce(ControlsChange::What::icon);
            return;
        case ModelEvent::Kind::stateChanged:
            announce(whatChanged(event.field), keyOf(event.field));
            return;
    }
}

void ControlsService::finish(std::string request, bool done, std::string message, bool refused) {
    // The serial is incremented before use, so the first outcome is 1 and each later one is
    // larger.
    lastOutcome_ =
        RequestOutcome{std::move(request), done, std::move(message), ++outcomeSerial_, refused};
    // The outcome announcement carries the request name as its key.
    announce(ControlsChange::What::outcome, lastOutcome_->request);
}

}  // namespace fadewell
