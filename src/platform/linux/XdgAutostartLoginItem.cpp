/*
 * Manages the user's XDG autostart entry, both reporting whether the program starts at login and
 * turning that on or off. fromEnvironment resolves the user and system config folders from the XDG
 * variables. enabled() reads the user entry first, then the system folders in order, and parses
 * their [Desktop Entry] group. setEnabled writes through writeAtomically; turning off removes the
 * user entry and, if a system entry still enables start, writes a hidden user entry over it.
 */
#include "platform/linux/XdgAutostartLoginItem.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

namespace fadewell {

namespace fs = std::filesystem;

namespace {

std::string trimmed(const std::string& text) {
    // Strips spaces, tabs and carriage returns at both ends, so "  Hidden=true\r" becomes
    // "Hidden=true"; a line of only those characters becomes empty.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::optional<std::string> readFile(const fs::path& path) {
    // A file that cannot be opened yields nullopt, which callers treat as no entry at all.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes beside the target, flushes to disk and renames over it, so a crash leaves either the
// old entry or the new one, never half of one.
Result<bool> writeAtomically(const fs::path& path, const std::string& text) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error)
        return Error{"cannot create " + path.parent_path().string() + ": " + error.message()};
    // The process id in the name keeps two running copies from writing the same temporary file.
    const fs::path temporary = path.string() + ".tmp-" + std::to_string(::getpid());
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return Error{"cannot write " + temporary.string() + ": " + std::strerror(errno)};
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
                         std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    // errno is saved here because fclose may overwrite it.
    const int writeErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        // On failure the temporary is removed, so no partial file is left beside the entry.
        fs::remove(temporary, error);
        return Error{"cannot write " + temporary.string() + ": " + std::strerror(writeErrno)};
    }
    fs::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return Error{"cannot replace " + path.string() + ": " + error.message()};
    }
    return true;
}

}  // namespace

std::string desktopExecArgument(const std::string& argument) {
    // Any of these characters, or an empty argument, makes the whole argument double-quoted.
    static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    const bool needsQuotes =
        argument.empty() || argument.find_first_of(reserved) != std::string::npos;
    for (char c : argument) {
        if (c == '%') {
            // A percent sign is doubled whether or not the argument is quoted, so "50%" becomes
            // "50%%".
            quoted += "%%";
        } else if (needsQuotes && (c == '"' || c == '`' || c == '$')) {
            // The quoting rule's backslash, itself escaped for the string value.
            quoted += "\\\\";
            quoted += c;
        } else if (c == '\\') {
            // Escaped once for the quoting rule and once more for the string value.
            quoted += "\\\\\\\\";
        } else if (c == '\n') {
            quoted += "\\n";
        } else {
            quoted += c;
        }
    }
    // For example, "/opt/my app/fadewell" contains a space and comes back wrapped in double
    // quotes, while "/usr/bin/fadewell" comes back unchanged.
    return needsQuotes ? "\"" + quoted + "\"" : quoted;
}

bool autostartEntryEnabled(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    // Only keys inside the [Desktop Entry] group count; any other group header ends it until that
    // header appears again.
    bool inEntry = false;
    // The entry counts as enabled unless a disabling key is found; once false it stays false, even
    // if a later line says otherwise.
    bool enabled = true;
    while (std::getline(lines, line)) {
        line = trimmed(line);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = trimmed(line.substr(0, equals));
        const std::string value = trimmed(line.substr(equals + 1));
        if (key == "Hidden" && value == "true")
            enabled = false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false")
            enabled = false;
    }
    return enabled;
}

XdgAutostartLoginItem::XdgAutostartLoginItem(fs::path configHome, std::vector<fs::path> configDirs,
                                             fs::path executable)
    : configHome_(std::move(configHome)),
      configDirs_(std::move(configDirs)),
      executable_(std::move(executable)) {}

XdgAutostartLoginItem XdgAutostartLoginItem::fromEnvironment(fs::path executable) {
    auto variable = [](const char* name) -> std::string {
        const char* value = std::getenv(name);
        return value != nullptr ? value : "";
    };
    fs::path configHome = variable("XDG_CONFIG_HOME");
    // Relative values are invalid and are ignored.
    if (configHome.empty() || configHome.is_relative()) {
        // With HOME unset or empty this gives /.config.
        const std::string home = variable("HOME");
        configHome = fs::path(home.empty() ? "/" : home) / ".config";
    }
    std::vector<fs::path> configDirs;
    std::istringstream dirs(variable("XDG_CONFIG_DIRS"));
    std::string dir;
    // For example, "/etc/xdg:conf::/usr/etc" keeps /etc/xdg and /usr/etc, and the relative and
    // empty pieces are dropped.
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && fs::path(dir).is_absolute())
            configDirs.emplace_back(dir);
    // When no usable folder is listed, /etc/xdg alone is searched.
    if (configDirs.empty())
        configDirs.emplace_back("/etc/xdg");
    return XdgAutostartLoginItem(std::move(configHome), std::move(configDirs),
                                 std::move(executable));
}

fs::path XdgAutostartLoginItem::userEntry() const {
    return configHome_ / "autostart" / fileName;
}

bool XdgAutostartLoginItem::enabled() const {
    // The user's entry decides when it exists; else the first system folder that has one.
    if (auto text = readFile(userEntry()))
        return autostartEntryEnabled(*text);
    for (const auto& dir : configDirs_)
        if (auto text = readFile(dir / "autostart" / fileName))
            return autostartEntryEnabled(*text);
    // No entry in any folder means the program does not start at login.
    return false;
}

std::string XdgAutostartLoginItem::entryText() const {
    // Exec is the only line that varies; the path is escaped so that spaces and percent signs
    // survive the desktop's parsing.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Fadewell\n"
           "Comment=Volume control for the audio interface's monitor output\n"
           "Exec=" +
           desktopExecArgument(executable_.string()) +
           "\n"
           "Icon=org.fadewell.Fadewell\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

Result<bool> XdgAutostartLoginItem::setEnabled(bool on) {
    if (on) {
        // Only an absolute path is written into Exec; a relative one is refused before any file
        // changes.
        if (!executable_.is_absolute())
            return Error{"the program's path is not absolute: " + executable_.string()};
        return writeAtomically(userEntry(), entryText());
    }
    std::error_code error;
    // Removing a user entry that does not exist is not an error here, so turning off twice
    // succeeds.
    fs::remove(userEntry(), error);
    if (error)
        return Error{"cannot remove " + userEntry().string() + ": " + error.message()};
    // A system-wide entry would still start it: hide that one for this user.
    if (enabled())
        return writeAtomically(userEntry(),
                               "[Desktop Entry]\nType=Application\nName=Fadewell\n"
                               "Hidden=true\n");
    // Reached when no user entry remains and no system entry enables start.
    return true;
}

}  // namespace fadewell
