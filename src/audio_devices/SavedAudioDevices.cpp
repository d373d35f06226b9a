/*
 * Converts the stored savedAudioDevices dictionary to typed entries and back;
 * savedAudioDeviceValue writes the same [name, ticked] pair that readSavedAudioDevices accepts.
 */
#include "audio_devices/SavedAudioDevices.h"

#include "settings/SettingsKeys.h"

namespace fadewell {

std::optional<std::vector<SavedAudioDevice>> readSavedAudioDevices(const SettingsStore& defaults) {
    const std::optional<nlohmann::json> stored =
        defaults.dictionary(settings_keys::savedAudioDevices.name);
    if (!stored) {
        return std::nullopt;
    }
    std::vector<SavedAudioDevice> entries;
    // Each dictionary key becomes the UID; a present but empty dictionary yields an empty vector,
    // not nullopt.
    for (const auto& [uid, value] : stored->items()) {
        if (!value.is_array() || value.size() != 2 || !value[0].is_string() ||
            !value[1].is_boolean()) {
            continue;
        }
        entries.push_back({uid, value[0].get<std::string>(), value[1].get<bool>()});
    }
    return entries;
}

nlohmann::json savedAudioDeviceValue(const std::string& name, bool ticked) {
    return nlohmann::json::array({name, ticked});
}

}  // namespace fadewell
