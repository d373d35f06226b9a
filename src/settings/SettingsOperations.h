#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "settings/SavedUASettings.h"
#include "settings/SettingsStore.h"
#include "support/Log.h"

namespace fadewell {

// The model's settings operations. Each reads or writes the store at the moment it runs and
// prints its own log lines; the caller keeps the resulting model field.

// At model construction: the stored "assignFunctionToSystem" (false when missing).
bool loadFunctionKeyAssignment(const SettingsStore& store);

// When a device is selected: its saved record, or nullopt when there is none (silently) or it
// does not decode (logged; the record stays in the store).
std::optional<SavedUASettings> loadDeviceSettings(const SettingsStore& store, const Log& log,
                                                  std::string_view deviceName,
                                                  std::int64_t deviceHwID);

// Stores `settings` under the device's hardware id. The model calls it only with a device
// selected. Returns false, having written nothing, when the record cannot be encoded.
bool saveDeviceSettings(SettingsStore& store, const Log& log, std::int64_t deviceHwID,
                        const SavedUASettings& settings);

// The preference toggle "UA Device On Screen Volume Display:" changed.
void setOnScreenDisplay(SettingsStore& store, const Log& log, bool enabled);

// Clears one shortcut by name (the shortcut registry's unbind, which also unregisters the hot
// key and announces the change).
using UnbindShortcut = std::function<void(std::string_view shortcutName)>;

// Unbinds a shortcut in the store alone: writes false when the name holds a shortcut that
// decodes, and does nothing otherwise.
void clearStoredShortcut(SettingsStore& store, std::string_view shortcutName);

// The settings work of building the preference view, in order: print the login-item state,
// clear the three shortcuts of earlier versions (through `unbindShortcut`, or in the store
// alone when it is empty), remove the two legacy keys, create "onScreenVolumeDisplay" as true
// when missing. Returns the toggle's initial state.
bool prepareSettingsForPreferences(SettingsStore& store, const Log& log, bool launchAtLogin,
                                   const UnbindShortcut& unbindShortcut = {});

}  // namespace fadewell
