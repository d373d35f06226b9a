#pragma once

#include <cmath>
#include <optional>
#include <string_view>

#include "app/Controls.h"

namespace fadewell {

// Inputs that scripts, fadewell-ctl and the widgets name in words, parsed in one place.

// "default" or "secondary".
inline std::optional<VolumePresetKind> volumePresetNamed(std::string_view name) {
    if (name == "default") {
        return VolumePresetKind::defaultVolume;
    }
    if (name == "secondary") {
        return VolumePresetKind::secondaryVolume;
    }
    return std::nullopt;
}

inline std::string_view volumePresetName(VolumePresetKind which) {
    return which == VolumePresetKind::defaultVolume ? "default" : "secondary";
}

// The range a preset volume may take, in dB.
inline constexpr double minimumPresetDecibels = -96.0;
inline constexpr double maximumPresetDecibels = 0.0;

inline bool presetDecibelsAccepted(double decibels) {
    return std::isfinite(decibels) && decibels >= minimumPresetDecibels &&
           decibels <= maximumPresetDecibels;
}

// "on" or "off".
inline std::optional<bool> switchNamed(std::string_view word) {
    if (word == "on") {
        return true;
    }
    if (word == "off") {
        return false;
    }
    return std::nullopt;
}

}  // namespace fadewell
