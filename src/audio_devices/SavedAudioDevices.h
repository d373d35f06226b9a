#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/SettingsStore.h"

namespace fadewell {

// One well-formed entry of "savedAudioDevices": a device UID with [device name, ticked].
struct SavedAudioDevice {
    std::string uid;
    std::string name;
    bool ticked = false;
};

// The well-formed entries of "savedAudioDevices"; nullopt when the key is absent (missing or not
// a dictionary). Entries whose value is not a two-element array [text, Boolean] are skipped.
std::optional<std::vector<SavedAudioDevice>> readSavedAudioDevices(const SettingsStore& defaults);

// The stored value of one entry: [name, ticked].
nlohmann::json savedAudioDeviceValue(const std::string& name, bool ticked);

}  // namespace fadewell
