/*
 * Turns a Shortcut into a two-member JSON text and back again. Decoding refuses anything that is
 * not an object whose two members are both integers that fit in 32 bits unsigned.
 */
#include "triggers/Shortcut.h"

#include <limits>

#include <nlohmann/json.hpp>

namespace fadewell {

namespace {

// Signed and unsigned JSON integers are checked separately, so a negative number or one above
// 4294967295 gives nullopt instead of wrapping. A float or a missing member also gives nullopt.
std::optional<std::uint32_t> unsignedMember(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_number_integer()) {
        return std::nullopt;
    }
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(value);
    }
    const auto value = found->get<std::int64_t>();
    if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::string encodeShortcut(const Shortcut& shortcut) {
    nlohmann::json object;
    object["carbonKeyCode"] = shortcut.x11Keysym;
    object["carbonModifiers"] = shortcut.x11Modifiers;
    return object.dump();
}

std::optional<Shortcut> decodeShortcut(std::string_view text) {
    // Parsing without exceptions turns bad text into a discarded value, which is not an object, so
    // malformed text returns nullopt.
    const nlohmann::json object = nlohmann::json::parse(text, nullptr, false);
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto keysym = unsignedMember(object, "carbonKeyCode");
    const auto modifiers = unsignedMember(object, "carbonModifiers");
    if (!keysym || !modifiers) {
        return std::nullopt;
    }
    return Shortcut{*keysym, *modifiers};
}

}  // namespace fadewell
