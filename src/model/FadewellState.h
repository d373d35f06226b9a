#pragma once

#include <string_view>

namespace fadewell {

// What the tray icon shows: green, red or gray.
enum class FadewellState { enabled = 0, muted = 1, disabled = 2 };

constexpr std::string_view toString(FadewellState state) {
    switch (state) {
        case FadewellState::enabled:
            return "enabled";
        case FadewellState::muted:
            return "muted";
        case FadewellState::disabled:
            return "disabled";
    }
    return "disabled";
}

}  // namespace fadewell
