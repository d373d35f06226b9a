/*
 * Converts between the "+"-joined text form of a combination and a Shortcut's X11 modifier mask
 * and keysym. parseShortcut splits the text at every "+" and reads every part but the last as a
 * modifier name from one shared table. The last part is the key: first a hexadecimal literal, then
 * the name as written, then the name with its first letter raised. formatShortcut walks the same
 * table to print each set bit once, writes any bits the table lacks as one hexadecimal mask, and
 * writes an unnamed keysym in hexadecimal.
 */
#include "triggers/ShortcutText.h"

#include <array>
#include <cctype>
#include <charconv>
#include <vector>

#include "support/Text.h"

namespace fadewell {

namespace {

// One accepted spelling of a modifier and the X11 mask bit it sets; several spellings share a bit,
// so "alt" and "mod1" parse alike.
struct ModifierName {
    std::string_view name;
    std::uint32_t bit;
};

// The first entry for a bit is the one printed.
constexpr std::array<ModifierName, 11> modifierNames{{
    {"ctrl", 1U << 2},
    {"control", 1U << 2},
    {"alt", 1U << 3},
    {"mod1", 1U << 3},
    {"shift", 1U << 0},
    {"super", 1U << 6},
    {"mod4", 1U << 6},
    {"lock", 1U << 1},
    {"mod2", 1U << 4},
    {"mod3", 1U << 5},
    {"mod5", 1U << 7},
}};

// Each part is lowered before it is compared with the all-lower-case table, so "CTRL" matches; the
// unsigned char cast keeps tolower defined for bytes above 127.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Needs "0x" or "0X" and at least one digit, and the whole rest must be hex: "0x1008ff13" gives
// 0x1008FF13, while "0x12g" or a value too large for 32 bits gives nullopt, and the caller then
// looks the text up as a name.
std::optional<std::uint32_t> hexadecimalKeysym(std::string_view text) {
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const char* const end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data() + 2, end, value, 16);
    if (error != std::errc{} || last != end) {
        return std::nullopt;
    }
    return value;
}

// Lower-case digits without padding; 16 characters hold the at most 8 hex digits of a 32-bit
// value.
std::string hexadecimal(std::uint32_t value) {
    std::array<char, 16> digits{};
    const auto [last, error] =
        std::to_chars(digits.data(), digits.data() + digits.size(), value, 16);
    (void)error;
    return cat("0x",
               std::string_view(digits.data(), static_cast<std::size_t>(last - digits.data())));
}

}  // namespace

Result<Shortcut> parseShortcut(std::string_view text, const KeysymNames& names) {
    // Empty parts are kept: "ctrl+" gives "ctrl" and "", so it fails with "No key", and "ctrl++"
    // gives "ctrl", "", "", so the empty middle part fails as an unknown modifier.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = text.find('+', start);
        parts.push_back(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
        if (plus == std::string_view::npos) {
            break;
        }
        start = plus + 1;
    }
    Shortcut shortcut;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string modifier = lowered(parts[i]);
        bool known = false;
        // The loop does not stop at a match; repeating a modifier ("ctrl+control") only ORs the
        // same bit again.
        for (const ModifierName& entry : modifierNames) {
            if (entry.name == modifier) {
                shortcut.x11Modifiers |= entry.bit;
                known = true;
            }
        }
        if (!known) {
            return Error{cat("Unknown modifier \"", parts[i], "\" in \"", text, "\"")};
        }
    }
    const std::string_view key = parts.back();
    if (key.empty()) {
        return Error{cat("No key in \"", text, "\"")};
    }
    std::optional<std::uint32_t> keysym = hexadecimalKeysym(key);
    if (!keysym) {
        keysym = names.keysym(key);
    }
    // The retry happens only when lookup failed, the key starts lower-case and is longer than one
    // character: "f12" becomes "F12", but "a" is never tried as "A".
    if (!keysym && std::islower(static_cast<unsigned char>(key.front())) && key.size() > 1) {
        std::string capitalised(key);
        capitalised.front() =
            static_cast<char>(std::toupper(static_cast<unsigned char>(key.front())));
        keysym = names.keysym(capitalised);
    }
    if (!keysym) {
        return Error{cat("Unknown key \"", key, "\" in \"", text, "\"")};
    }
    shortcut.x11Keysym = *keysym;
    return shortcut;
}

std::string formatShortcut(const Shortcut& shortcut, const KeysymNames& names) {
    std::string text;
    std::uint32_t printed = 0;
    for (const ModifierName& entry : modifierNames) {
        // The printed mask skips later aliases of a bit already written, so ctrl comes out as
        // "ctrl", never "control".
        if ((shortcut.x11Modifiers & entry.bit) != 0 && (printed & entry.bit) == 0) {
            text += cat(entry.name, "+");
            printed |= entry.bit;
        }
    }
    // Bits the table lacks come out as one mask: modifiers 0x104 print "ctrl+0x100+" before the
    // key.
    if (const std::uint32_t rest = shortcut.x11Modifiers & ~printed; rest != 0) {
        text += cat(hexadecimal(rest), "+");
    }
    const std::optional<std::string> name = names.name(shortcut.x11Keysym);
    text += name ? *name : hexadecimal(shortcut.x11Keysym);
    return text;
}

}  // namespace fadewell
