/*
 * Converts update-check data to and from JSON with nlohmann::json. The to_json overloads let
 * nlohmann serialise the request structs, nesting OSVersion in SystemInfoJSON and SystemInfoJSON
 * in UpdateDownloadJSON. encodeJSON goes through encode, which turns any json exception from
 * serialising into an Error result. decodeUpdateJSON parses and checks the answer and returns an
 * Error at the first missing or wrongly typed field instead of throwing.
 */
#include "update/UpdateJSON.h"

#include "support/Text.h"

namespace fadewell {

namespace {

using nlohmann::json;

// Catching json::exception keeps serialisation failures, such as dump rejecting a string that is
// not valid UTF-8, inside the Result.
template <class T>
Result<std::string> encode(const T& value) {
    try {
        return json(value).dump();
    } catch (const json::exception& error) {
        return Error{error.what()};
    }
}

Result<UpdateModel> decodeUpdateModel(const json& object) {
    if (!object.is_object()) {
        return Error{"\"update\" is not an object"};
    }
    UpdateModel model;
    // Both keys are required and must be strings. Example: {"version": "2"} fails with "\"update\"
    // has no \"download_path\"" before version is read.
    for (const auto& [key, field] :
         {std::pair{"download_path", &model.download_path}, std::pair{"version", &model.version}}) {
        const auto found = object.find(key);
        if (found == object.end()) {
            return Error{cat("\"update\" has no \"", key, "\"")};
        }
        if (!found->is_string()) {
            return Error{cat("\"update.", key, "\" is not a text")};
        }
        *field = found->get<std::string>();
    }
    return model;
}

}  // namespace

void to_json(nlohmann::json& json, const OSVersion& value) {
    json = {{"majorVersion", value.majorVersion},
            {"minorVersion", value.minorVersion},
            {"patchVersion", value.patchVersion}};
}

void to_json(nlohmann::json& json, const SystemInfoJSON& value) {
    json = {{"osVersion", value.osVersion},
            {"uaVersion", value.uaVersion},
            {"appVersion", value.appVersion}};
}

void to_json(nlohmann::json& json, const UpdateDownloadJSON& value) {
    json = {{"systemInfo", value.systemInfo}, {"version", value.version}};
}

void to_json(nlohmann::json& json, const UpdateModel& value) {
    json = {{"download_path", value.download_path}, {"version", value.version}};
}

void to_json(nlohmann::json& json, const UpdateJSON& value) {
    // The "update" key is always written, as null when there is no update; decodeUpdateJSON reads
    // null and a missing key the same way.
    json = {{"updateAvailable", value.updateAvailable}, {"update", nullptr}};
    if (value.update) {
        json["update"] = *value.update;
    }
}

Result<std::string> encodeJSON(const SystemInfoJSON& value) {
    return encode(value);
}

Result<std::string> encodeJSON(const UpdateDownloadJSON& value) {
    return encode(value);
}

Result<UpdateJSON> decodeUpdateJSON(std::string_view bytes) {
    json parsed;
    // json::parse throws on malformed text; the catch turns that into an Error carrying the
    // library's message.
    try {
        parsed = json::parse(bytes);
    } catch (const json::exception& error) {
        return Error{error.what()};
    }
    if (!parsed.is_object()) {
        return Error{"the answer is not a JSON object"};
    }
    UpdateJSON result;
    const auto available = parsed.find("updateAvailable");
    if (available == parsed.end()) {
        return Error{"no \"updateAvailable\""};
    }
    if (!available->is_boolean()) {
        return Error{"\"updateAvailable\" is not a Boolean"};
    }
    result.updateAvailable = available->get<bool>();
    const auto update = parsed.find("update");
    // A missing or null "update" leaves result.update empty. updateAvailable is not checked
    // against it, so true with a null update decodes without error.
    if (update != parsed.end() && !update->is_null()) {
        auto model = decodeUpdateModel(*update);
        if (!model) {
            return Error{model.error()};
        }
        result.update = std::move(model).value();
    }
    return result;
}

std::string describe(const OSVersion& value) {
    return cat("OSVersion(majorVersion: ", value.majorVersion,
               ", minorVersion: ", value.minorVersion, ", patchVersion: ", value.patchVersion, ")");
}

}  // namespace fadewell
