#pragma once

#include <map>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "plugins/AaxFolders.h"
#include "support/Log.h"
#include "support/Result.h"

namespace fadewell {

// One plug-in as the engine reports it (reply to "get /plugins/N"), with where its AAX bundle
// was found. Available means `demoing` is true; `authorized` is kept but decides nothing.
struct PluginJSON {
    std::string name;
    std::string status;
    bool authorized = false;
    bool demoing = false;
    bool in_used = false;    // the bundle exists in the used folder
    bool in_unused = false;  // the bundle exists in the unused folder

    bool operator==(const PluginJSON&) const = default;
};

// The wire keys of a plug-in reply: {"data": {"properties": {"Name": {"value": ...}, ...}}}.
struct PluginJSONKeys {
    struct OuterKey {
        static constexpr const char* data = "data";
    };
    struct DataKey {
        static constexpr const char* properties = "properties";
    };
    struct PropertiesKeys {
        static constexpr const char* name = "Name";
        static constexpr const char* status = "Status";
        static constexpr const char* authorized = "Authorized";
        static constexpr const char* demoing = "Demoing";
    };
    struct ValueKey {
        static constexpr const char* value = "value";
    };
};

// The reply to "get /plugins": only the number of children is used.
struct PluginsChildrenJSON {
    std::map<std::string, std::map<std::string, std::string>> children;

    bool operator==(const PluginsChildrenJSON&) const = default;
};

struct PluginsJSON {
    std::string path;
    PluginsChildrenJSON data;

    bool operator==(const PluginsJSON&) const = default;
};

// Decodes the plug-in list reply. Every child must be an object of strings.
Result<PluginsJSON> decodePluginsJSON(const nlohmann::json& message);

// Decodes one plug-in reply, then looks for its bundle in the used folder and then in the unused
// folder (runs on the engine reading thread; touches only the file system and the log). A name
// that could leave its folder is never turned into a path: it is logged and found in neither.
Result<PluginJSON> decodePluginJSON(const nlohmann::json& message, const AaxFolders& folders,
                                    const Log& log);

// The record without the folder checks (both flags false).
Result<PluginJSON> decodePluginProperties(const nlohmann::json& message);

}  // namespace fadewell
