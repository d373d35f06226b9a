/*
 * Maps the volume step between its enum cases, the float kept in the settings store, the lowercase
 * names used in logs and lookup, and the capitalised picker labels. Loading compares the stored
 * float bit for bit with the three raw values and repairs anything else to large. Setting writes
 * the raw value of the chosen case.
 */
#include "model/VolumeIncrement.h"

#include "settings/SettingsKeys.h"
#include "support/Text.h"

namespace fadewell {

// Ties the settings key's declared default to the fallback that loadVolumeIncrement writes back,
// so changing one without the other stops compilation.
static_assert(std::get<float>(settings_keys::volumeIncrement.defaultValue) ==
                  rawValue(VolumeIncrement::large),
              "the stored increment's default is the large step");

std::optional<VolumeIncrement> volumeIncrementFromRawValue(float value) {
    // Bit patterns are compared instead of float values, so there is no rounding tolerance: a
    // value one bit away from a raw value matches no case, and neither does a NaN.
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (const VolumeIncrement increment : allVolumeIncrements) {
        if (std::bit_cast<std::uint32_t>(rawValue(increment)) == bits) {
            return increment;
        }
    }
    return std::nullopt;
}

std::string_view caseName(VolumeIncrement increment) {
    switch (increment) {
        case VolumeIncrement::small:
            return "small";
        case VolumeIncrement::medium:
            return "medium";
        case VolumeIncrement::large:
            // Large and any value outside the three cases both reach the return after the switch.
            break;
    }
    return "large";
}

std::string_view displayName(VolumeIncrement increment) {
    switch (increment) {
        case VolumeIncrement::small:
            return "Small";
        case VolumeIncrement::medium:
            return "Medium";
        case VolumeIncrement::large:
            break;
    }
    return "Large";
}

VolumeIncrement loadVolumeIncrement(SettingsStore& store, const Log& log) {
    const std::string_view key = settings_keys::volumeIncrement.name;
    if (const auto stored = volumeIncrementFromRawValue(store.floatValue(key))) {
        log.line("Found a saved Volume Increment");
        return *stored;
    }
    log.line("Didn't find a saved Volume Increment");
    // Writing large back means the next load finds a valid value and logs it as found.
    store.set(key, rawValue(VolumeIncrement::large));
    return VolumeIncrement::large;
}

void setVolumeIncrement(SettingsStore& store, const Log& log, VolumeIncrement increment) {
    log.line(cat("New value of selected volume incremenet is: ", caseName(increment)));
    store.set(settings_keys::volumeIncrement.name, rawValue(increment));
}

std::optional<VolumeIncrement> volumeIncrementNamed(std::string_view name) {
    for (const VolumeIncrement increment : allVolumeIncrements) {
        if (caseName(increment) == name) {
            return increment;
        }
    }
    return std::nullopt;
}

}  // namespace fadewell
