#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fadewell {

// The two Pro Tools plug-in folders the AAX arranger works between. Each path ends with a slash,
// so a bundle path is the folder followed directly by the plug-in's name and ".aaxplugin".
struct AaxFolders {
    std::string used = "/Library/Application Support/Avid/Audio/Plug-Ins/Universal Audio/";
    std::string unused =
        "/Library/Application Support/Avid/Audio/Plug-Ins (Unused)/Universal Audio/";

    // The default folders moved below `root` (for a sandboxed run or a test).
    static AaxFolders under(const std::filesystem::path& root);
};

// Whether an engine-reported plug-in name can be used as one file name inside a folder: no "/",
// no NUL byte, not "." or "..". Any other name stays inside its folder once ".aaxplugin" is added.
bool isPlainPluginName(std::string_view name);

// folder + name + ".aaxplugin", or nullopt when the name could leave the folder.
std::optional<std::string> bundlePath(const std::string& folder, std::string_view name);

// Whether anything (file, folder, or the target of a link) exists at `path`. Errors count as no.
bool itemExists(const std::string& path);

// The name made safe for a one-line log: control characters and NUL written as \xNN escapes.
std::string printableName(std::string_view name);

}  // namespace fadewell
