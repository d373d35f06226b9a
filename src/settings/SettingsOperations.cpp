/*
 * Reads and writes the model's settings through a SettingsStore: the function-key flag, per-device
 * records keyed by hardware id, the on-screen display toggle, and the cleanup done when the
 * preference view is built. Device records pass through decodeSavedUASettings and encodeData, and
 * a failure in either is logged and reported as nullopt or false, not thrown. Shortcuts are
 * cleared through a caller-supplied unbind, or, when none is given, by writing false over any
 * stored shortcut that holdsShortcut accepts.
 */
#include "settings/SettingsOperations.h"

#include <array>

#include "settings/SettingsKeys.h"
#include "support/Text.h"

namespace fadewell {

namespace {

// Shortcut names of earlier versions, cleared whenever the preference view is built.
constexpr std::array<std::string_view, 3> legacyShortcutNames{"toggleMuteS", "volumeDownS",
                                                              "volumeUpS"};

// A stored shortcut is a string of JSON text: an object with integer "carbonKeyCode" and
// "carbonModifiers".
bool holdsShortcut(const SettingsStore& store, std::string_view shortcutName) {
    const std::optional<std::string> text = store.string(keyboardShortcutKey(shortcutName));
    if (!text) {
        return false;
    }
    // Parsing with exceptions turned off yields a discarded value on malformed text, which
    // is_object rejects, so a corrupt entry reads as no shortcut instead of throwing.
    const nlohmann::json object = nlohmann::json::parse(*text, nullptr, false);
    if (!object.is_object()) {
        return false;
    }
    const auto keysym = object.find("carbonKeyCode");
    const auto modifiers = object.find("carbonModifiers");
    // Both members must exist and be integers; for example, {"carbonKeyCode": 1.5,
    // "carbonModifiers": 0} fails, so only a decodable shortcut is ever overwritten.
    return keysym != object.end() && keysym->is_number_integer() && modifiers != object.end() &&
           modifiers->is_number_integer();
}

}  // namespace

bool loadFunctionKeyAssignment(const SettingsStore& store) {
    return store.boolValue(settings_keys::assignFunctionToSystem.name);
}

std::optional<SavedUASettings> loadDeviceSettings(const SettingsStore& store, const Log& log,
                                                  std::string_view deviceName,
                                                  std::int64_t deviceHwID) {
    // A missing record, or one stored as another value type, returns nullopt before any log line
    // is written.
    const std::optional<SettingsBlob> data = store.data(deviceSettingsKey(deviceHwID));
    if (!data) {
        return std::nullopt;
    }
    Result<SavedUASettings> settings = decodeSavedUASettings(*data);
    // The blank line is printed whether decoding succeeds or fails, separating this device's
    // report from earlier output.
    log.emptyLine();
    if (!settings) {
        log.line(cat("Parse error: ", settings.error(), "."));
        return std::nullopt;
    }
    log.line(cat("Found a saved ", deviceName, " in defaults ", describe(*settings)));
    return *settings;
}

bool saveDeviceSettings(SettingsStore& store, const Log& log, std::int64_t deviceHwID,
                        const SavedUASettings& settings) {
    Result<SettingsBlob> data = encodeData(settings);
    if (!data) {
        log.emptyLine();
        log.line(cat("Encoding error: ", data.error(), "."));
        return false;
    }
    // The store is written only after encoding succeeded, so a failure leaves any earlier record
    // for this hardware id untouched.
    store.set(deviceSettingsKey(deviceHwID), std::move(data).value());
    log.line("saved device successfully");
    return true;
}

void setOnScreenDisplay(SettingsStore& store, const Log& log, bool enabled) {
    log.line(cat("New value of on screen volume display is: ", enabled));
    store.set(settings_keys::onScreenVolumeDisplay.name, enabled);
}

void clearStoredShortcut(SettingsStore& store, std::string_view shortcutName) {
    // After false is written, the key no longer holds a string, so holdsShortcut fails and a
    // second call writes nothing.
    if (holdsShortcut(store, shortcutName)) {
        store.set(keyboardShortcutKey(shortcutName), false);
    }
}

bool prepareSettingsForPreferences(SettingsStore& store, const Log& log, bool launchAtLogin,
                                   const UnbindShortcut& unbindShortcut) {
    log.line(cat("LaunchAtLogin: ", launchAtLogin));
    for (const std::string_view name : legacyShortcutNames) {
        // An empty std::function means no registry was supplied, so the store is edited directly.
        if (unbindShortcut) {
            unbindShortcut(name);
        } else {
            clearStoredShortcut(store, name);
        }
    }
    store.remove(settings_keys::relayVolumeShortcuts.name);
    store.remove(settings_keys::unmuteWhenChangingVolume.name);

    const std::string_view displayKey = settings_keys::onScreenVolumeDisplay.name;
    // A value of another type counts as missing and is replaced.
    const std::optional<SettingsValue> display = store.object(displayKey);
    // For example, a stored float 1.0 fails holds_alternative<bool>, so it is overwritten with the
    // default.
    if (display && std::holds_alternative<bool>(*display)) {
        log.line("Key for onScreenVolumeDisplay Does Exist");
    } else {
        log.line("Key for onScreenVolumeDisplay Does Not Exist");
        store.set(displayKey, std::get<bool>(settings_keys::onScreenVolumeDisplay.defaultValue));
    }
    // This reads back after any write, so the returned state is what the store now holds.
    return store.boolValue(displayKey);
}

}  // namespace fadewell
