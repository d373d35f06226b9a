#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fadewell {

// Modifier bits of a shortcut, numbered as X11 numbers its modifier mask.
namespace shortcut_modifiers {
inline constexpr std::uint32_t shift = 1U << 0;    // ShiftMask
inline constexpr std::uint32_t control = 1U << 2;  // ControlMask
inline constexpr std::uint32_t alt = 1U << 3;      // Mod1Mask
inline constexpr std::uint32_t super = 1U << 6;    // Mod4Mask
}  // namespace shortcut_modifiers

// A key combination bound to a shortcut name: an X11 keysym and an X11 modifier mask (see
// shortcut_modifiers). Stored under the member names "carbonKeyCode" and "carbonModifiers", the
// names settings files have always used for these two numbers.
struct Shortcut {
    std::uint32_t x11Keysym = 0;
    std::uint32_t x11Modifiers = 0;

    auto operator<=>(const Shortcut&) const = default;
};

// The stored JSON text: {"carbonKeyCode":<x11Keysym>,"carbonModifiers":<x11Modifiers>}.
std::string encodeShortcut(const Shortcut& shortcut);

// The shortcut in `text`, or nullopt when it is not such an object with two integer members
// that fit 32 bits unsigned.
std::optional<Shortcut> decodeShortcut(std::string_view text);

}  // namespace fadewell
