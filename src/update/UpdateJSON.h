#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/Result.h"

namespace fadewell {

// The host operating system's version as the update service receives it.
struct OSVersion {
    std::int64_t majorVersion = 0;
    std::int64_t minorVersion = 0;
    std::int64_t patchVersion = 0;

    bool operator==(const OSVersion&) const = default;
};

// What the program tells the update service about itself and its surroundings.
struct SystemInfoJSON {
    OSVersion osVersion;
    std::string uaVersion;   // the mixer engine's version text as last reported
    std::string appVersion;  // this program's short version string

    bool operator==(const SystemInfoJSON&) const = default;
};

// The body of a download report.
struct UpdateDownloadJSON {
    SystemInfoJSON systemInfo;
    std::string version;  // the version being downloaded

    bool operator==(const UpdateDownloadJSON&) const = default;
};

// An offered update.
struct UpdateModel {
    std::string download_path;
    std::string version;

    bool operator==(const UpdateModel&) const = default;
};

// The update service's answer to a check.
struct UpdateJSON {
    bool updateAvailable = false;
    std::optional<UpdateModel> update;

    bool operator==(const UpdateJSON&) const = default;
};

void to_json(nlohmann::json& json, const OSVersion& value);
void to_json(nlohmann::json& json, const SystemInfoJSON& value);
void to_json(nlohmann::json& json, const UpdateDownloadJSON& value);
void to_json(nlohmann::json& json, const UpdateModel& value);
// `update` is written as null when absent.
void to_json(nlohmann::json& json, const UpdateJSON& value);

// Compact JSON text of a request body; fails when a text is not valid UTF-8.
Result<std::string> encodeJSON(const SystemInfoJSON& value);
Result<std::string> encodeJSON(const UpdateDownloadJSON& value);

// Reads a service answer strictly: "updateAvailable" must be a Boolean; "update" may be missing or
// null, otherwise it must be an object whose "download_path" and "version" are texts.
Result<UpdateJSON> decodeUpdateJSON(std::string_view bytes);

// One-line textual form: "OSVersion(majorVersion: 6, minorVersion: 1, patchVersion: 0)".
std::string describe(const OSVersion& value);

}  // namespace fadewell
