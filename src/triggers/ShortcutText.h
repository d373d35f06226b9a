#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/Result.h"
#include "triggers/Shortcut.h"

namespace fadewell {

// The desktop's names of keysyms ("F12", "Up", "XF86AudioRaiseVolume").
class KeysymNames {
  public:
    virtual ~KeysymNames() = default;
    // The keysym called `name` (case as the desktop spells it), or nullopt.
    virtual std::optional<std::uint32_t> keysym(std::string_view name) const = 0;
    // The name of `keysym`, or nullopt when it has none.
    virtual std::optional<std::string> name(std::uint32_t keysym) const = 0;
};

// Reads a combination as people write it: modifiers joined by "+" before the key, e.g.
// "ctrl+alt+Up", "F12", "shift+super+XF86AudioMute". Modifiers (any case): shift, lock,
// ctrl/control, alt/mod1, mod2, mod3, super/mod4, mod5. The key is a keysym name, tried as
// written and then with its first letter in upper case ("f12"), or a hexadecimal keysym
// ("0x1008ff13").
Result<Shortcut> parseShortcut(std::string_view text, const KeysymNames& names);

// The same notation, modifiers in a fixed order: "ctrl+alt+F12". A keysym without a name is
// written in hexadecimal.
std::string formatShortcut(const Shortcut& shortcut, const KeysymNames& names);

}  // namespace fadewell
