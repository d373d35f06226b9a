/*
 * Keeps settings in a map in memory behind a shared mutex: object() and values() read under a
 * shared lock, while set() and remove() change the map under an exclusive lock and call
 * announceChange only after that lock is dropped. set() announces when the key is new or when
 * sameValue reports a different value. remove() announces only when the key was present.
 */
#pragma once

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "settings/SettingsStore.h"

namespace fadewell {

// A settings store that lives only in memory: for tests of the parts that read and write
// settings. Safe for concurrent readers like the file-backed store.
class MemorySettingsStore final : public SettingsStore {
  public:
    MemorySettingsStore() = default;
    // Seeds the map directly, so these starting values are never announced.
    explicit MemorySettingsStore(std::map<std::string, SettingsValue, std::less<>> values)
        : values_(std::move(values)) {}

    // Returns the value by copy, so the result stays valid after the shared lock is released.
    std::optional<SettingsValue> object(std::string_view key) const override {
        std::shared_lock lock(mutex_);
        // The std::less<> comparator lets find take the string_view without building a
        // std::string.
        const auto found = values_.find(key);
        if (found == values_.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    void set(std::string_view key, SettingsValue value) override {
        // Starts true so a key that is not yet stored is always announced.
        bool changed = true;
        {
            std::unique_lock lock(mutex_);
            const auto found = values_.find(key);
            if (found != values_.end()) {
                // Compared before the overwrite, so setting an equal value stores it but announces
                // nothing.
                changed = !sameValue(found->second, value);
                found->second = std::move(value);
            } else {
                values_.emplace(std::string(key), std::move(value));
            }
        }
        // Called outside the lock, so whatever announceChange reaches can read or write this store
        // without deadlocking on mutex_.
        if (changed) {
            announceChange(key, false);
        }
    }

    void remove(std::string_view key) override {
        bool removed = false;
        {
            std::unique_lock lock(mutex_);
            const auto found = values_.find(key);
            if (found != values_.end()) {
                values_.erase(found);
                removed = true;
            }
        }
        // Removing a key that is absent is a silent no-op.
        if (removed) {
            announceChange(key, true);
        }
    }

    // A copy of everything stored, for assertions.
    std::map<std::string, SettingsValue, std::less<>> values() const {
        std::shared_lock lock(mutex_);
        return values_;
    }

  private:
    // Mutable so the const readers can take the shared lock.
    mutable std::shared_mutex mutex_;
    std::map<std::string, SettingsValue, std::less<>> values_;
};

}  // namespace fadewell
