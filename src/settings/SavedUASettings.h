#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "settings/SettingsStore.h"
#include "support/Result.h"

namespace fadewell {

// One interface's remembered volumes and surround switch, stored under its hardware id. The
// member defaults are the model's values until a saved record replaces them.
struct SavedUASettings {
    double defaultVolume = -20.0;
    double secondaryVolume = -37.0;
    bool surroundSupport = false;

    bool operator==(const SavedUASettings&) const = default;
};

// The JSON object with exactly "defaultVolume", "secondaryVolume" and "surroundSupport". Fails
// for a volume that JSON cannot hold (NaN, infinity) rather than writing null.
Result<nlohmann::json> encodeJson(const SavedUASettings& settings);
// The object's UTF-8 text as stored data.
Result<SettingsBlob> encodeData(const SavedUASettings& settings);

// Reads the object back: all three members are required (numbers and a Boolean); other
// members are ignored and member order does not matter.
Result<SavedUASettings> decodeSavedUASettings(const nlohmann::json& object);
Result<SavedUASettings> decodeSavedUASettings(const SettingsBlob& data);

// "SavedUASettings(defaultVolume: -20.0, secondaryVolume: -37.0, surroundSupport: false)"
std::string describe(const SavedUASettings& settings);

}  // namespace fadewell
