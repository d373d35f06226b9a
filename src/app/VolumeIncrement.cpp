/*
 * Converts VolumeIncrement from its raw float back to a case, and from a case to its lower-case
 * case name or capitalised display name.
 */
#include "app/VolumeIncrement.h"

namespace fadewell {

std::optional<VolumeIncrement> volumeIncrementFromRawValue(float value) {
    // Bit patterns are compared, not floats, so only the exact stored value matches. A value one
    // unit off in the last place gives nullopt.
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
            // The large case breaks out, so the return after the switch also covers any value
            // outside the three cases.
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

}  // namespace fadewell
