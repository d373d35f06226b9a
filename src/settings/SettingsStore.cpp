/*
 * Implements SettingsStore's typed reads on top of the virtual object(), plus the equality used to
 * decide whether a write changed a key. Every typed read goes through typed<T>, so callers cannot
 * tell a missing key from one holding another alternative.
 */
#include "settings/SettingsStore.h"

#include <bit>
#include <cstdint>

namespace fadewell {

namespace {

// The value under `key` when it holds a T; a value of another type counts as absent.
template <class T>
std::optional<T> typed(const SettingsStore& store, std::string_view key) {
    std::optional<SettingsValue> value = store.object(key);
    if (!value) {
        return std::nullopt;
    }
    // get_if gives null when the variant holds another alternative; the held value is moved out of
    // the local copy, not out of the store.
    if (T* held = std::get_if<T>(&*value)) {
        return std::move(*held);
    }
    return std::nullopt;
}

}  // namespace

bool SettingsStore::sameValue(const SettingsValue& a, const SettingsValue& b) {
    const float* x = std::get_if<float>(&a);
    const float* y = std::get_if<float>(&b);
    if (x != nullptr && y != nullptr) {
        // This compares bit patterns: 0.0F and -0.0F differ in the sign bit, so writing -0.0 over
        // 0.0 counts as a change, where == would call them equal.
        return std::bit_cast<std::uint32_t>(*x) == std::bit_cast<std::uint32_t>(*y);
    }
    return a == b;
}

bool SettingsStore::boolValue(std::string_view key) const {
    return typed<bool>(*this, key).value_or(false);
}

float SettingsStore::floatValue(std::string_view key) const {
    return typed<float>(*this, key).value_or(0.0F);
}

std::optional<nlohmann::json> SettingsStore::dictionary(std::string_view key) const {
    std::optional<nlohmann::json> value = typed<nlohmann::json>(*this, key);
    // A JSON array or scalar is not a dictionary, so it reads as absent, like a missing key.
    if (value && !value->is_object()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> SettingsStore::string(std::string_view key) const {
    return typed<std::string>(*this, key);
}

std::optional<SettingsBlob> SettingsStore::data(std::string_view key) const {
    return typed<SettingsBlob>(*this, key);
}

}  // namespace fadewell
