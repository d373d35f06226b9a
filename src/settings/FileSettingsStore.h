#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "settings/SettingsStore.h"
#include "support/Log.h"
#include "support/Result.h"

namespace fadewell {

// The settings store kept in one human-readable JSON file, each value tagged with its type so
// that types survive a restart:
//
//   { "VolumeIncrement": { "type": "float", "value": 0.03703703731298447 },
//     "1234": { "type": "data", "value": "eyJkZWZhdWx0Vm9sdW1lIjo..." } }
//
// Every change is written through at once by replacing the file atomically (temporary file in
// the same folder, fsync, rename, fsync of the folder), so a crash leaves the old or the new
// file, never a torn one. A file that cannot be read is moved aside with a time stamp, never
// overwritten; an entry that cannot be read is skipped but kept in the file. A write that fails
// is logged and the new value still holds in memory until Fadewell quits.
//
// Reads come from an in-memory copy under a shared lock and are safe from any thread.
class FileSettingsStore final : public SettingsStore {
  public:
    // Loads `file` (a missing file is an empty store). The folder is created on the first write.
    FileSettingsStore(std::filesystem::path file, const Log& log);

    // $XDG_CONFIG_HOME/fadewell/settings.json, or ~/.config/fadewell/settings.json when
    // XDG_CONFIG_HOME is unset, empty or relative. Fails without any absolute folder to use.
    static Result<std::filesystem::path> defaultPath(const char* xdgConfigHome, const char* home);
    // The same from the process environment (HOME falling back to the password database).
    static Result<std::filesystem::path> defaultPathFromEnvironment();

    std::optional<SettingsValue> object(std::string_view key) const override;
    void set(std::string_view key, SettingsValue value) override;
    void remove(std::string_view key) override;

    const std::filesystem::path& path() const { return path_; }

  private:
    using Values = std::map<std::string, SettingsValue, std::less<>>;

    void load();
    void moveAside(const std::string& reason);
    void removeLeftoverTemporaryFiles();
    // Writes the whole store to disk; the caller holds writeMutex_.
    void persist();
    Result<bool> writeAtomically(const std::string& text) const;

    const std::filesystem::path path_;
    const Log& log_;

    // Serialises writers (set, remove and the disk write that follows them).
    std::mutex writeMutex_;
    // Guards values_ between readers and the writer.
    mutable std::shared_mutex valuesMutex_;
    Values values_;
    // Entries of the file this version cannot read, written back unchanged. Writer-only.
    std::map<std::string, nlohmann::json> keptEntries_;
    // False when an unreadable file could not be moved aside: then it is left untouched and
    // changes live in memory only.
    bool mayWrite_ = true;
};

}  // namespace fadewell
