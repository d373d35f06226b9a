/*
 * Builds and checks the paths the AAX arranger works with. A bundle path is only built for a name
 * that stays inside its folder. Existence checks report errors as "no". Names are escaped so they
 * fit on one log line.
 */
#include "plugins/AaxFolders.h"

#include <array>
#include <system_error>

namespace fadewell {

// Trailing slashes are stripped because the default paths already begin with one. Example: root
// "/tmp/x/" gives "/tmp/x/Library/...". Root "/" becomes empty, which leaves the defaults
// unchanged.
AaxFolders AaxFolders::under(const std::filesystem::path& root) {
    AaxFolders defaults;
    std::string base = root.string();
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return AaxFolders{base + defaults.used, base + defaults.unused};
}

bool isPlainPluginName(std::string_view name) {
    if (name == "." || name == "..") {
        return false;
    }
    // A string_view can hold an embedded NUL, which would cut the path short once it is passed on
    // as a C string.
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<std::string> bundlePath(const std::string& folder, std::string_view name) {
    if (!isPlainPluginName(name)) {
        return std::nullopt;
    }
    // The folder has to end with a slash already; none is added here.
    std::string path = folder;
    path += name;
    path += ".aaxplugin";
    return path;
}

bool itemExists(const std::string& path) {
    std::error_code error;
    // The error_code overload reports failures in `error` rather than throwing, so an unreadable
    // path gives false.
    return std::filesystem::exists(path, error);
}

std::string printableName(std::string_view name) {
    static constexpr std::array<char, 16> hex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                 '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Backslashes are doubled so that a literal "\x" in a name cannot be mistaken for an
        // escape. Example: byte 0x1b becomes "\x1b" through hex[1] and hex[11].
        if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7f) {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0x0f];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace fadewell
