#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>

#include "settings/SettingsStore.h"
#include "support/Log.h"

namespace fadewell {

// Step size of relative volume changes, in taper units (the engine's 0 … 1 monitor scale).
enum class VolumeIncrement { small, medium, large };

inline constexpr std::array<VolumeIncrement, 3> allVolumeIncrements{
    VolumeIncrement::small, VolumeIncrement::medium, VolumeIncrement::large};

// The single-precision value nearest 1/54, 2/81 and 1/27. Given as bit patterns so the stored
// setting and the comparison below agree to the last bit on every compiler.
constexpr float rawValue(VolumeIncrement increment) {
    switch (increment) {
        case VolumeIncrement::small:
            return std::bit_cast<float>(std::uint32_t{0x3C97B426});
        case VolumeIncrement::medium:
            return std::bit_cast<float>(std::uint32_t{0x3CCA4588});
        case VolumeIncrement::large:
            break;
    }
    return std::bit_cast<float>(std::uint32_t{0x3D17B426});
}

// The case whose raw value has exactly the bit pattern of `value`, or nullopt (0.025 is not
// medium, 0.0 is nothing).
std::optional<VolumeIncrement> volumeIncrementFromRawValue(float value);

// "small", "medium", "large": the case name that log lines print.
std::string_view caseName(VolumeIncrement increment);

// "Small", "Medium", "Large": the picker's entries.
std::string_view displayName(VolumeIncrement increment);

// At model construction: the stored increment when it is bit for bit one of the three raw
// values; otherwise large, which is then written back.
VolumeIncrement loadVolumeIncrement(SettingsStore& store, const Log& log);

// The picker "Volume Increment:" changed; the model has already taken the new case.
void setVolumeIncrement(SettingsStore& store, const Log& log, VolumeIncrement increment);

// The case named "small", "medium" or "large" (as caseName prints it), or nullopt.
std::optional<VolumeIncrement> volumeIncrementNamed(std::string_view name);

}  // namespace fadewell
