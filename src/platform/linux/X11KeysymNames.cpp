/*
 * Translates between keysym names and numbers using Xlib's own tables, without opening any display
 * connection.
 */
#include "platform/linux/X11KeysymNames.h"

#include <string>

#include <X11/Xlib.h>

namespace fadewell {

std::optional<std::uint32_t> X11KeysymNames::keysym(std::string_view name) const {
    const std::string text(name);
    const KeySym found = XStringToKeysym(text.c_str());
    // KeySym is an unsigned long, so a value above the 32-bit range is refused rather than
    // truncated.
    if (found == NoSymbol || found > 0xFFFFFFFFUL) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(found);
}

std::optional<std::string> X11KeysymNames::name(std::uint32_t keysym) const {
    const char* const text = XKeysymToString(keysym);
    if (text == nullptr) {
        return std::nullopt;
    }
    return std::string(text);
}

}  // namespace fadewell
