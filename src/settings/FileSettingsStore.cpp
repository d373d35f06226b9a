/*
 * Keeps settings in a JSON file as an in-memory map and writes the whole map back from a
 * background thread. The constructor loads the file, moving an unreadable one aside, and clears
 * temporary files left by an interrupted write before it starts the writer. set and remove change
 * values_ under stateMutex_ and valuesMutex_, and persist raises changesAsked_ to wake the writer.
 * The writer turns values_ and keptEntries_ into one text, writes it to a temporary file, renames
 * that over the store and records changesWritten_, which flush and the destructor wait on. Each
 * value is stored as a tagged object built by encodeEntry and read back by decodeEntry.
 */
#include "settings/FileSettingsStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <system_error>
#include <vector>

#include "support/Text.h"

namespace fadewell {

namespace fs = std::filesystem;

namespace {

// Type tags stored in each entry's "type" member; decodeEntry matches them exactly, so renaming
// one makes existing entries of that type unreadable (they are then kept raw, not loaded).
constexpr std::string_view booleanTag = "boolean";
constexpr std::string_view floatTag = "float";
constexpr std::string_view stringTag = "string";
constexpr std::string_view dataTag = "data";
constexpr std::string_view dictionaryTag = "dictionary";
constexpr std::string_view base64Encoding = "base64";
// Goes between the store's file name and mkostemp's six generated characters;
// removeLeftoverTemporaryFiles looks for this same shape.
constexpr std::string_view temporarySuffix = ".tmp-";

std::string errnoText(int error) {
    return std::generic_category().message(error);
}

// Closes a descriptor when it goes out of scope.
class FileDescriptor final {
  public:
    // Takes ownership of fd; a negative value from a failed open is held but never closed.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // Closes now and reports the error close() gives (a late write error on some file systems).
    int close() {
        const int result = ::close(fd_);
        // Marked closed even when close() failed, so the destructor does not close the same number
        // again.
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

  private:
    int fd_;
};

constexpr std::string_view base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Standard base64 with '=' padding: 3 bytes become 4 characters; for 4 bytes the reserve is
// (4+2)/3*4 = 8, the first group gives 4 characters and the lone last byte gives 2 characters plus
// "==".
std::string encodeBase64(const std::uint8_t* bytes, std::size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        // left is 1 or 2 only in the last group; the missing bytes stay zero in group.
        const std::size_t left = size - i;
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (left > 1) {
            group |= std::uint32_t{bytes[i + 1]} << 8;
        }
        if (left > 2) {
            group |= bytes[i + 2];
        }
        out += base64Alphabet[(group >> 18) & 0x3F];
        out += base64Alphabet[(group >> 12) & 0x3F];
        out += left > 1 ? base64Alphabet[(group >> 6) & 0x3F] : '=';
        out += left > 2 ? base64Alphabet[group & 0x3F] : '=';
    }
    return out;
}

// Strict: whole groups of four, only alphabet characters, padding only at the end.
std::optional<SettingsBlob> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    SettingsBlob out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        // Padding is accepted only in the final group and only in its last two places.
        const bool last = i + 4 == text.size();
        std::uint32_t group = 0;
        int padding = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            if (c == '=' && last && j >= 2) {
                ++padding;
                // A padding character still shifts in six zero bits so the bytes stay aligned;
                // "TWE=" has padding 1 and yields two bytes, a group with padding 2 yields one.
                group <<= 6;
                continue;
            }
            const std::size_t index = base64Alphabet.find(c);
            // padding > 0 rejects an alphabet character after '=', as in "TW=E".
            if (index == std::string_view::npos || padding > 0) {
                return std::nullopt;
            }
            group = (group << 6) | static_cast<std::uint32_t>(index);
        }
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2) {
            out.push_back(static_cast<std::uint8_t>(group >> 8));
        }
        if (padding < 1) {
            out.push_back(static_cast<std::uint8_t>(group));
        }
    }
    return out;
}

// Probes by serialising a JSON string: dump throws type_error on bytes that are not valid UTF-8,
// and that exception is the answer.
bool isValidUtf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

nlohmann::json encodeEntry(const SettingsValue& value) {
    nlohmann::json entry = nlohmann::json::object();
    if (const bool* boolean = std::get_if<bool>(&value)) {
        entry["type"] = booleanTag;
        entry["value"] = *boolean;
    } else if (const float* number = std::get_if<float>(&value)) {
        entry["type"] = floatTag;
        // A float widens to double exactly and JSON numbers are written in shortest round-trip
        // form, so reading back gives the same bits. JSON has no NaN or infinity.
        if (std::isnan(*number)) {
            entry["value"] = "nan";
        } else if (std::isinf(*number)) {
            entry["value"] = *number > 0 ? "inf" : "-inf";
        } else {
            entry["value"] = static_cast<double>(*number);
        }
    } else if (const std::string* text = std::get_if<std::string>(&value)) {
        entry["type"] = stringTag;
        if (isValidUtf8(*text)) {
            entry["value"] = *text;
        } else {
            // JSON text must be UTF-8; keep other bytes exactly.
            entry["encoding"] = base64Encoding;
            entry["value"] =
                encodeBase64(reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
        }
    } else if (const SettingsBlob* blob = std::get_if<SettingsBlob>(&value)) {
        entry["type"] = dataTag;
        entry["value"] = encodeBase64(blob->data(), blob->size());
    } else {
        entry["type"] = dictionaryTag;
        entry["value"] = std::get<nlohmann::json>(value);
    }
    return entry;
}

// Every malformed entry gives an Error rather than an exception, so load can keep the raw entry;
// members other than "type", "value" and "encoding" are ignored.
Result<SettingsValue> decodeEntry(const nlohmann::json& entry) {
    if (!entry.is_object()) {
        return Error{"the entry is not an object with \"type\" and \"value\""};
    }
    const auto type = entry.find("type");
    const auto value = entry.find("value");
    if (type == entry.end() || !type->is_string() || value == entry.end()) {
        return Error{"the entry is not an object with \"type\" and \"value\""};
    }
    const std::string& tag = type->get_ref<const std::string&>();
    if (tag == booleanTag) {
        if (value->is_boolean()) {
            return SettingsValue{value->get<bool>()};
        }
        return Error{"a boolean entry whose value is not true or false"};
    }
    if (tag == floatTag) {
        if (value->is_number()) {
            // Integer JSON numbers are accepted too; the double is narrowed to float, which for a
            // number written by encodeEntry gives back the same bits.
            return SettingsValue{static_cast<float>(value->get<double>())};
        }
        if (value->is_string()) {
            const std::string& word = value->get_ref<const std::string&>();
            if (word == "nan") {
                return SettingsValue{std::numeric_limits<float>::quiet_NaN()};
            }
            if (word == "inf" || word == "-inf") {
                const float infinity = std::numeric_limits<float>::infinity();
                return SettingsValue{word == "inf" ? infinity : -infinity};
            }
        }
        return Error{"a float entry whose value is not a number"};
    }
    if (tag == stringTag) {
        if (!value->is_string()) {
            return Error{"a string entry whose value is not a string"};
        }
        const auto encoding = entry.find("encoding");
        // Without an "encoding" member the value is plain UTF-8 text; "base64" is the only
        // encoding recognised.
        if (encoding == entry.end()) {
            return SettingsValue{value->get<std::string>()};
        }
        if (*encoding == base64Encoding) {
            if (auto bytes = decodeBase64(value->get_ref<const std::string&>())) {
                return SettingsValue{std::string(bytes->begin(), bytes->end())};
            }
            return Error{"a string entry whose value is not valid base64"};
        }
        return Error{cat("a string entry with the unknown encoding ", encoding->dump())};
    }
    if (tag == dataTag) {
        if (value->is_string()) {
            if (auto bytes = decodeBase64(value->get_ref<const std::string&>())) {
                return SettingsValue{std::move(*bytes)};
            }
        }
        return Error{"a data entry whose value is not base64 text"};
    }
    if (tag == dictionaryTag) {
        // Any JSON value is accepted as a dictionary, object or not.
        return SettingsValue{*value};
    }
    return Error{cat("an unknown type \"", tag, "\"")};
}

// The whole file, or the errno that stopped reading it.
Result<std::string> readWholeFile(const fs::path& file, int& error) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        error = errno;
        return Error{errnoText(error)};
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            // An interrupted read is retried rather than treated as a failure.
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return Error{errnoText(error)};
        }
        if (count == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    // error is cleared on success; callers read it only to classify a failure, e.g. ENOENT for a
    // missing file.
    error = 0;
    return text;
}

std::string utcTimeStamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    // UTC from gmtime_r, formatted as 8 date digits, 'T' and 6 time digits: 15 characters plus the
    // terminator, well inside the 32-byte buffer.
    gmtime_r(&now, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%S", &parts);
    return buffer;
}

// Dictionaries are JSON already, but their texts may hold bytes that are not UTF-8, which no
// JSON file can carry. Such texts are stored with replacement characters instead of failing
// every later write.
nlohmann::json writableDictionary(nlohmann::json value, std::string_view key, const Log& log) {
    try {
        (void)value.dump();
        return value;
    } catch (const nlohmann::json::type_error&) {
        log.line(cat("Settings: \"", key,
                     "\" holds text that is not UTF-8; storing it with replacement characters"));
        // The replace handler writes U+FFFD for the bad bytes, and parsing that text back gives a
        // value whose later dump does not throw.
        return nlohmann::json::parse(
            value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
}

}  // namespace

FileSettingsStore::FileSettingsStore(fs::path file, const Log& log)
    : path_(std::move(file)), log_(log) {
    // Order matters: load fills values_ and keptEntries_ and may clear mayWrite_ before the writer
    // thread exists, so the thread never sees a half-loaded store and no write overlaps the
    // cleanup of temporary files.
    load();
    removeLeftoverTemporaryFiles();
    writer_ = std::thread([this] { writeChanges(); });
}

FileSettingsStore::~FileSettingsStore() {
    {
        std::lock_guard lock(stateMutex_);
        // stopping_ is set under the lock so the writer's wait cannot miss it; writeChanges still
        // writes pending changes before returning, so join waits for that last write.
        stopping_ = true;
    }
    stateChanged_.notify_all();
    writer_.join();
}

void FileSettingsStore::flush() {
    std::unique_lock lock(stateMutex_);
    // Waits only for changes asked before the call; a failed write still advances changesWritten_,
    // so flush returns then too and does not report success or failure.
    const std::uint64_t wanted = changesAsked_;
    stateChanged_.wait(lock, [&] { return changesWritten_ >= wanted; });
}

std::uint64_t FileSettingsStore::writeCount() const {
    std::lock_guard lock(stateMutex_);
    return writes_;
}

// Example: xdgConfigHome "rel" (relative) and home "/home/u" give
// /home/u/.config/fadewell/settings.json; an empty string is not absolute and falls through like
// nullptr.
Result<fs::path> FileSettingsStore::defaultPath(const char* xdgConfigHome, const char* home) {
    fs::path folder;
    if (xdgConfigHome != nullptr && fs::path(xdgConfigHome).is_absolute()) {
        folder = xdgConfigHome;
    } else if (home != nullptr && fs::path(home).is_absolute()) {
        folder = fs::path(home) / ".config";
    } else {
        return Error{"neither XDG_CONFIG_HOME nor HOME names an absolute folder"};
    }
    return folder / "fadewell" / "settings.json";
}

Result<fs::path> FileSettingsStore::defaultPathFromEnvironment() {
    const char* home = std::getenv("HOME");
    std::string passwordHome;
    // An empty HOME counts as unset; the fallback is the password database entry of the real user
    // id.
    if (home == nullptr || *home == '\0') {
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf returns -1 when there is no fixed limit; 16384 bytes are used then.
        std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
        passwd entry{};
        passwd* found = nullptr;
        // If the lookup fails, home stays null or empty and defaultPath fails unless
        // XDG_CONFIG_HOME is absolute.
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
            found != nullptr && found->pw_dir != nullptr) {
            passwordHome = found->pw_dir;
            // home now points into passwordHome, which lives until the return below.
            home = passwordHome.c_str();
        }
    }
    return defaultPath(std::getenv("XDG_CONFIG_HOME"), home);
}

// Takes only a shared lock, so readers on other threads do not block each other; the value is
// returned by copy.
std::optional<SettingsValue> FileSettingsStore::object(std::string_view key) const {
    std::shared_lock lock(valuesMutex_);
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void FileSettingsStore::set(std::string_view key, SettingsValue value) {
    std::string name(key);
    // A key that is not UTF-8 could never be written as a JSON member name, so it is refused
    // before anything changes.
    if (!isValidUtf8(name)) {
        log_.line(cat("Settings: not storing a value under a key that is not UTF-8 text"));
        return;
    }
    if (auto* dictionary = std::get_if<nlohmann::json>(&value)) {
        *dictionary = writableDictionary(std::move(*dictionary), key, log_);
    }
    // changed stays true for a new key; for an existing key it is false only when sameValue finds
    // the old value equal, and then the file is still rewritten but no change is announced.
    bool changed = true;
    {
        // stateMutex_ is taken first and valuesMutex_ inside it; remove takes them in the same
        // order.
        std::lock_guard writer(stateMutex_);
        {
            std::unique_lock lock(valuesMutex_);
            const auto found = values_.find(name);
            if (found != values_.end()) {
                changed = !sameValue(found->second, value);
                found->second = std::move(value);
            } else {
                values_.emplace(name, std::move(value));
            }
        }
        // The new value replaces any unreadable entry kept under the same key; otherwise
        // documentText, which writes keptEntries_ after values_, would put the old entry back over
        // it.
        keptEntries_.erase(name);
        persist();
    }
    if (changed) {
        announceChange(name, false);
    }
}

void FileSettingsStore::remove(std::string_view key) {
    bool removed = false;
    {
        std::lock_guard writer(stateMutex_);
        {
            std::unique_lock lock(valuesMutex_);
            const auto found = values_.find(key);
            if (found != values_.end()) {
                values_.erase(found);
                removed = true;
            }
        }
        // A key may exist only among the kept entries; dropping it there also counts as a removal,
        // so the file loses it too.
        const auto kept = keptEntries_.find(std::string(key));
        if (kept != keptEntries_.end()) {
            keptEntries_.erase(kept);
            removed = true;
        }
        if (removed) {
            persist();
        }
    }
    if (removed) {
        announceChange(key, true);
    }
}

void FileSettingsStore::load() {
    int error = 0;
    Result<std::string> text = readWholeFile(path_, error);
    if (!text) {
        // ENOTDIR: some folder on the way is missing too (a file stands in its place).
        if (error != ENOENT && error != ENOTDIR) {
            // Other read errors move the file aside before any later write could replace it.
            moveAside(cat("it could not be read: ", text.error()));
        }
        return;
    }
    // Parses without exceptions; invalid JSON gives a discarded value.
    nlohmann::json document = nlohmann::json::parse(*text, nullptr, false);
    if (document.is_discarded()) {
        moveAside("it is not valid JSON");
        return;
    }
    if (!document.is_object()) {
        moveAside(cat("it holds a JSON ", document.type_name(), " instead of an object"));
        return;
    }
    // Entries are decoded one by one, so a bad entry neither stops the rest nor is lost: it is
    // kept raw and written back.
    for (auto& [key, entry] : document.items()) {
        Result<SettingsValue> value = decodeEntry(entry);
        if (value) {
            values_.emplace(key, std::move(value).value());
        } else {
            log_.line(cat("Settings: skipped \"", key, "\" in ", path_.string(), ": ",
                          value.error(), "; it stays in the file"));
            keptEntries_.emplace(key, entry);
        }
    }
}

void FileSettingsStore::moveAside(const std::string& reason) {
    // Example: settings.json becomes settings.json.corrupt-<stamp>, then <stamp>-2, -3 and so on
    // while the candidate name is already taken.
    const std::string stem = cat(path_.string(), ".corrupt-", utcTimeStamp());
    fs::path aside = stem;
    std::error_code ec;
    // Never replace an earlier copy; a folder we cannot even look into ends the search and the
    // rename below reports why.
    for (int n = 2; n < 1000; ++n) {
        const fs::file_status status = fs::symlink_status(aside, ec);
        if (ec || status.type() == fs::file_type::not_found) {
            break;
        }
        aside = cat(stem, "-", n);
    }
    fs::rename(path_, aside, ec);
    if (ec) {
        // With mayWrite_ false, persist never asks for a write, so the unusable file stays as it
        // is.
        mayWrite_ = false;
        log_.line(cat("Settings file ", path_.string(), " is unusable (", reason,
                      ") and could not be moved aside (", ec.message(),
                      "); leaving it untouched and keeping changes in memory until Fadewell "
                      "quits"));
        return;
    }
    log_.line(cat("Settings file ", path_.string(), " is unusable (", reason, "); moved it to ",
                  aside.string(), " and starting with default settings"));
}

// Temporary files are left only by a crash in the middle of a write; the store file itself is
// intact then, so they are of no use.
void FileSettingsStore::removeLeftoverTemporaryFiles() {
    const std::string prefix = cat(path_.filename().string(), temporarySuffix);
    std::error_code ec;
    fs::directory_iterator it(path_.parent_path(), ec);
    // increment(ec) instead of ++ so an error ends the loop instead of throwing; a folder that
    // cannot be opened leaves ec set and the loop never runs.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(prefix) && name.size() == prefix.size() + 6) {
            std::error_code removeError;
            fs::remove(it->path(), removeError);
            log_.line(
                cat("Settings: removed ", it->path().string(), ", left by an interrupted write"));
        }
    }
}

// Called with stateMutex_ held by set or remove; it only counts the request and wakes the writer,
// which does the disk work.
void FileSettingsStore::persist() {
    if (!mayWrite_) {
        return;
    }
    ++changesAsked_;
    stateChanged_.notify_all();
}

void FileSettingsStore::writeChanges() {
    std::unique_lock lock(stateMutex_);
    for (;;) {
        // What is left to write goes out before the writer stops.
        stateChanged_.wait(lock, [this] { return stopping_ || changesWritten_ < changesAsked_; });
        // Nothing pending here means stopping_ woke the wait, so the thread ends.
        if (changesWritten_ >= changesAsked_) {
            return;
        }
        // Every change asked for so far is in this one text.
        const std::uint64_t covered = changesAsked_;
        // Built with stateMutex_ held; set and remove change values_ and keptEntries_ only under
        // that lock, so the text is one consistent snapshot.
        const std::optional<std::string> text = documentText();
        // The disk write runs unlocked so set and remove are not held up; asked 3 and written 1
        // means this round covers 3, and a set during the write makes asked 4, so the loop writes
        // once more.
        lock.unlock();
        std::optional<std::string> failure;
        if (!text) {
            failure = "the settings cannot be written as JSON";
        } else if (const Result<bool> written = writeAtomically(*text); !written) {
            failure = written.error();
        }
        if (failure) {
            log_.line(cat("Could not save settings to ", path_.string(), ": ", *failure,
                          "; the change holds only until Fadewell quits"));
        }
        lock.lock();
        // writes_ counts only successful writes; changesWritten_ advances either way, so flush and
        // the destructor never wait on a write that failed.
        if (!failure) {
            ++writes_;
        }
        changesWritten_ = covered;
        stateChanged_.notify_all();
    }
}

// Kept entries are written after values_; any exception from dump becomes a failed write instead
// of escaping the writer thread.
std::optional<std::string> FileSettingsStore::documentText() {
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [key, value] : values_) {
        document[key] = encodeEntry(value);
    }
    for (const auto& [key, entry] : keptEntries_) {
        document[key] = entry;
    }
    std::string text;
    try {
        text = document.dump(4);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    // The file ends with a newline.
    text += '\n';
    return text;
}

Result<bool> FileSettingsStore::writeAtomically(const std::string& text) const {
    // A bare file name has no parent folder; the current folder is used then.
    const fs::path folder = path_.parent_path().empty() ? fs::path(".") : path_.parent_path();
    std::error_code ec;
    // create_directories succeeds when the folder already exists.
    fs::create_directories(folder, ec);
    if (ec) {
        return Error{cat("cannot create the folder ", folder.string(), " (", ec.message(), ")")};
    }

    // mkostemp replaces the six X in place; the temporary file sits next to the store so the
    // rename stays within one file system.
    std::string temporary = cat(path_.string(), temporarySuffix, "XXXXXX");
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        return Error{cat("cannot create a temporary file in ", folder.string(), " (",
                         errnoText(errno), ")")};
    }
    // Every failure after the temporary file exists unlinks it, so only a crash leaves one behind.
    const auto fail = [&temporary](const std::string& what, int error) -> Result<bool> {
        ::unlink(temporary.c_str());
        return Error{cat(what, " ", temporary, " (", errnoText(error), ")")};
    };

    std::size_t done = 0;
    // write may write fewer bytes than asked; the loop goes on from done until the whole text is
    // out.
    while (done < text.size()) {
        const ssize_t count = ::write(fd.get(), text.data() + done, text.size() - done);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail("cannot write", errno);
        }
        done += static_cast<std::size_t>(count);
    }
    // fsync comes before the rename so the store's name never points at data not yet on disk.
    if (::fsync(fd.get()) != 0) {
        return fail("cannot flush", errno);
    }
    // A close error fails the write like any other.
    if (const int error = fd.close(); error != 0) {
        return fail("cannot close", error);
    }
    // rename replaces the old file in one step: a reader sees either the whole old text or the
    // whole new one.
    if (::rename(temporary.c_str(), path_.c_str()) != 0) {
        return fail(cat("cannot move to ", path_.string(), " from"), errno);
    }

    // The rename itself must reach the disk too.
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failed folder fsync is only logged; the file is already in place, so the write still
    // counts as done.
    if (directory.get() < 0 || ::fsync(directory.get()) != 0) {
        log_.line(cat("Settings: saved ", path_.string(), " but could not flush its folder (",
                      errnoText(errno), ")"));
    }
    return true;
}

}  // namespace fadewell
