#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace fadewell {

// What a key holds. `shortcut` is a string of JSON text, or the Boolean false once cleared.
// `legacy` keys were written by earlier versions with a type nobody reads any more.
enum class SettingsType { boolean, floatingPoint, string, data, dictionary, shortcut, legacy };

// How the stored name is formed: the name itself, the name followed by a shortcut name, or the
// decimal text of a device's hardware id (the name is then empty).
enum class SettingsKeyForm { exact, prefix, deviceHwID };

// The value that stands for a missing key: nothing, or a Boolean or float.
using SettingsDefault = std::variant<std::monostate, bool, float>;

struct SettingsKey {
    std::string_view name;
    SettingsType type;
    SettingsDefault defaultValue;
    // True when start-up writes `defaultValue` under a missing key; otherwise a missing key
    // just reads as `defaultValue` (or as absent when that is nothing).
    bool writtenWhenMissing = false;
    SettingsKeyForm form = SettingsKeyForm::exact;
};

// Every key Fadewell reads or writes. Readers and writers use these entries, never their own
// spelling of a name.
namespace settings_keys {

// Whether the on-screen volume overlay is shown; the preference view writes true when missing.
inline constexpr SettingsKey onScreenVolumeDisplay{"onScreenVolumeDisplay", SettingsType::boolean,
                                                   true, true};
// The raw value of the chosen `VolumeIncrement`; anything else is replaced by large. The default
// is the large step's raw value, given by its bits here because the increments live above the
// settings (model/VolumeIncrement.cpp checks that the two agree).
inline constexpr SettingsKey volumeIncrement{"VolumeIncrement", SettingsType::floatingPoint,
                                             std::bit_cast<float>(std::uint32_t{0x3D17B426}), true};
// Whether the function keys act as media keys.
inline constexpr SettingsKey assignFunctionToSystem{"assignFunctionToSystem", SettingsType::boolean,
                                                    false};
// Host output devices the user marked as containing the interface: a dictionary from device
// UID to [device name, ticked]. Missing means none is ticked.
inline constexpr SettingsKey savedAudioDevices{"savedAudioDevices", SettingsType::dictionary,
                                               std::monostate{}};
// Left by earlier versions; removed whenever the preference view is built.
inline constexpr SettingsKey relayVolumeShortcuts{"relayVolumeShortcuts", SettingsType::legacy,
                                                  std::monostate{}};
inline constexpr SettingsKey unmuteWhenChangingVolume{"unmuteWhenChangingVolume",
                                                      SettingsType::legacy, std::monostate{}};
// Whether the on-screen overlay is shown as a desktop notification instead of Fadewell's own
// window (for desktops whose volume bubble users prefer).
inline constexpr SettingsKey overlayAsNotification{"overlayAsNotification", SettingsType::boolean,
                                                   false};
// One global shortcut per shortcut name; false or missing means unbound.
inline constexpr SettingsKey keyboardShortcut{"KeyboardShortcuts_", SettingsType::shortcut, false,
                                              false, SettingsKeyForm::prefix};
// One device's `SavedUASettings` as UTF-8 JSON data; missing keeps the model's values.
inline constexpr SettingsKey deviceSettings{"", SettingsType::data, std::monostate{}, false,
                                            SettingsKeyForm::deviceHwID};

inline constexpr std::array<SettingsKey, 9> all{
    onScreenVolumeDisplay, volumeIncrement,      assignFunctionToSystem,
    savedAudioDevices,     relayVolumeShortcuts, unmuteWhenChangingVolume,
    overlayAsNotification, keyboardShortcut,     deviceSettings};

}  // namespace settings_keys

// "KeyboardShortcuts_" followed by the shortcut name.
std::string keyboardShortcutKey(std::string_view shortcutName);

// The hardware id as decimal text: no leading zeros, "-" for negative ids.
std::string deviceSettingsKey(std::int64_t deviceHwID);

}  // namespace fadewell
