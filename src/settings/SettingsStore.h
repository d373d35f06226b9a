#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/Announcer.h"

namespace fadewell {

using SettingsBlob = std::vector<std::uint8_t>;

// One stored value. A dictionary is a JSON object whose members hold texts, numbers, Booleans or
// arrays of those (what "savedAudioDevices" needs).
using SettingsValue = std::variant<bool, float, std::string, SettingsBlob, nlohmann::json>;

// One key whose stored value changed: set to another value, or removed.
struct SettingsChange {
    std::string key;
    bool removed = false;
};

// The user's persistent key-value settings. Reads are safe from any thread; writes happen on the
// main thread. A key that is missing or holds a value of another type reads as absent.
//
// Each write that changes a key is announced to the listeners on the writing (main) thread once
// the new value reads back, in the order of the writes. Setting a key to the value it holds
// already, or removing a missing key, announces nothing.
class SettingsStore {
  public:
    SettingsStore() = default;
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;
    virtual ~SettingsStore() = default;

    // The stored value of any type, or nullopt when the key is missing.
    virtual std::optional<SettingsValue> object(std::string_view key) const = 0;
    // Stores `value` under `key`, replacing whatever was there.
    virtual void set(std::string_view key, SettingsValue value) = 0;
    // Removes `key`; a missing key is not an error.
    virtual void remove(std::string_view key) = 0;

    // Typed reads.
    bool boolValue(std::string_view key) const;    // absent reads false
    float floatValue(std::string_view key) const;  // absent reads 0.0
    std::optional<nlohmann::json> dictionary(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    std::optional<SettingsBlob> data(std::string_view key) const;
    bool contains(std::string_view key) const { return object(key).has_value(); }

    // Main thread: tells `listener` of each changed key until the subscription ends.
    [[nodiscard]] Subscription subscribe(std::function<void(const SettingsChange&)> listener) {
        return changes_.subscribe(std::move(listener));
    }

  protected:
    // Whether `a` and `b` are the same stored value; floats are compared by their bits, so 0.0
    // and -0.0 differ and a NaN equals the same NaN.
    static bool sameValue(const SettingsValue& a, const SettingsValue& b);

    // Implementations call this after a change, on the writing thread, holding no lock (listeners
    // may read and write the store).
    void announceChange(std::string_view key, bool removed) {
        changes_.announce(SettingsChange{std::string(key), removed});
    }

  private:
    Announcer<SettingsChange> changes_;
};

}  // namespace fadewell
