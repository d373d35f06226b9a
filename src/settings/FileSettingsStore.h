#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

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
// Changes take effect in memory at once; a writer thread of the store's own puts them on disk,
// several changes that come while it writes in one go, by replacing the file atomically
// (temporary file in the same folder, fsync, rename, fsync of the folder), so a crash leaves the
// old or the new file, never a torn one. The destructor (or flush()) waits for the last change
// to be written. A file that cannot be read is moved aside with a time stamp, never
// overwritten; an entry that cannot be read is skipped but kept in the file. A write that fails
// is logged and tried again with the next change; meanwhile the new value holds in memory.
//
// Reads come from the in-memory copy under a shared lock and are safe from any thread.
class FileSettingsStore final : public SettingsStore {
  public:
    // Loads `file` (a missing file is an empty store). The folder is created on the first write.
    FileSettingsStore(std::filesystem::path file, const Log& log);
    // Writes what has not been written yet, then stops the writer.
    ~FileSettingsStore() override;

    FileSettingsStore(const FileSettingsStore&) = delete;
    FileSettingsStore& operator=(const FileSettingsStore&) = delete;

    // $XDG_CONFIG_HOME/fadewell/settings.json, or ~/.config/fadewell/settings.json when
    // XDG_CONFIG_HOME is unset, empty or relative. Fails without any absolute folder to use.
    static Result<std::filesystem::path> defaultPath(const char* xdgConfigHome, const char* home);
    // The same from the process environment (HOME falling back to the password database).
    static Result<std::filesystem::path> defaultPathFromEnvironment();

    std::optional<SettingsValue> object(std::string_view key) const override;
    void set(std::string_view key, SettingsValue value) override;
    void remove(std::string_view key) override;

    const std::filesystem::path& path() const { return path_; }

    // Returns once every change made before the call has been written (or its write failed and
    // was logged).
    void flush();
    // How many times the file has been written since the store was opened.
    std::uint64_t writeCount() const;

  private:
    using Values = std::map<std::string, SettingsValue, std::less<>>;

    void load();
    void moveAside(const std::string& reason);
    void removeLeftoverTemporaryFiles();
    // Asks the writer thread for a write of the whole store; the caller holds stateMutex_.
    void persist();
    // The writer thread.
    void writeChanges();
    // The file's text for the store as it is now; the caller holds stateMutex_.
    std::optional<std::string> documentText();
    Result<bool> writeAtomically(const std::string& text) const;

    const std::filesystem::path path_;
    const Log& log_;

    // Serialises changers and guards the fields below, shared with the writer thread.
    mutable std::mutex stateMutex_;
    std::condition_variable stateChanged_;
    std::uint64_t changesAsked_ = 0;    // changes that want a write
    std::uint64_t changesWritten_ = 0;  // of those, how many a finished write attempt covered
    std::uint64_t writes_ = 0;
    bool stopping_ = false;
    // Guards values_ between readers and changers.
    mutable std::shared_mutex valuesMutex_;
    Values values_;
    // Entries of the file this version cannot read, written back unchanged.
    std::map<std::string, nlohmann::json> keptEntries_;
    // False when an unreadable file could not be moved aside: then it is left untouched and
    // changes live in memory only.
    bool mayWrite_ = true;
    std::thread writer_;
};

}  // namespace fadewell
