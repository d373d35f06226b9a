#pragma once

#include <QKeyEvent>
#include <cstdint>
#include <optional>

#include "triggers/Shortcut.h"

namespace fadewell {

// What the recorder makes of one key press.
struct RecordedKey {
    enum class Kind {
        modifierOnly,  // Shift, Ctrl, ... alone: keep waiting for the key
        cancel,        // Esc without modifiers
        clear,         // Backspace or Delete without modifiers
        combination,   // `shortcut` holds the keysym and the modifier mask
    };
    Kind kind = Kind::combination;
    Shortcut shortcut;
    std::uint32_t heldModifiers = 0;  // for showing "Ctrl+Shift+…" while waiting
};

// Reads the X keysym and modifier mask that the X server reported for this press (the xcb
// platform hands them on as the native virtual key and native modifiers), so the combination
// recorded is exactly the one the hot-key service will grab. Lock modifiers (Caps Lock, Num
// Lock) are dropped. Under another platform, or for synthetic events without native data, the
// keysym is derived from Qt's key code.
RecordedKey recordedKey(const QKeyEvent& event);

// Whether the combination is a plain typing key (a letter, digit, punctuation, space, Tab,
// Return) without Ctrl, Alt or Super: bound globally it would stop that key working in every
// program.
bool isPlainTypingKey(const Shortcut& shortcut);

}  // namespace fadewell
