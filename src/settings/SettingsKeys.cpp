/*
 * Builds the stored names of the two key forms that are not a fixed name: a shortcut key from the
 * keyboardShortcut prefix and a device key from a hardware id.
 */
#include "settings/SettingsKeys.h"

namespace fadewell {

// Example: shortcut name "mute" gives "KeyboardShortcuts_mute"; an empty name gives the prefix
// alone.
std::string keyboardShortcutKey(std::string_view shortcutName) {
    std::string key(settings_keys::keyboardShortcut.name);
    key += shortcutName;
    return key;
}

// std::to_string gives plain decimal: -5 becomes "-5", 0 becomes "0".
std::string deviceSettingsKey(std::int64_t deviceHwID) {
    return std::to_string(deviceHwID);
}

}  // namespace fadewell
