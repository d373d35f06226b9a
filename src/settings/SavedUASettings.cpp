/*
 * Converts one device's SavedUASettings to and from a compact JSON object with three members, and
 * to and from that object's text as a byte blob. encodeData builds on encodeJson, and the blob
 * decoder parses the text and then hands the result to the object decoder, so both paths apply the
 * same checks. Failures come back as Result errors naming the member at fault, never as
 * exceptions.
 */
#include "settings/SavedUASettings.h"

#include <cmath>
#include <string_view>

#include "support/Text.h"

namespace fadewell {

namespace {

constexpr std::string_view defaultVolumeKey = "defaultVolume";
constexpr std::string_view secondaryVolumeKey = "secondaryVolume";
constexpr std::string_view surroundSupportKey = "surroundSupport";

// Any JSON number counts, integer or not: a stored -20 reads back as -20.0.
Result<double> numberMember(const nlohmann::json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return Error{cat("missing member \"", key, "\"")};
    }
    if (!found->is_number()) {
        return Error{cat("member \"", key, "\" is not a number")};
    }
    return found->get<double>();
}

}  // namespace

Result<nlohmann::json> encodeJson(const SavedUASettings& settings) {
    // Both volumes are checked before the object is built, so a NaN or infinity fails the whole
    // encode instead of appearing as null.
    for (const auto& [key, value] : {std::pair{defaultVolumeKey, settings.defaultVolume},
                                     std::pair{secondaryVolumeKey, settings.secondaryVolume}}) {
        if (!std::isfinite(value)) {
            return Error{cat("\"", key, "\" is ", formatDouble(value), ", which JSON cannot hold")};
        }
    }
    nlohmann::json object = nlohmann::json::object();
    object[defaultVolumeKey] = settings.defaultVolume;
    object[secondaryVolumeKey] = settings.secondaryVolume;
    object[surroundSupportKey] = settings.surroundSupport;
    return object;
}

Result<SettingsBlob> encodeData(const SavedUASettings& settings) {
    Result<nlohmann::json> object = encodeJson(settings);
    if (!object) {
        return Error{object.error()};
    }
    // dump() without an indent gives compact text; the blob holds its bytes with no terminator.
    const std::string text = object->dump();
    return SettingsBlob(text.begin(), text.end());
}

Result<SavedUASettings> decodeSavedUASettings(const nlohmann::json& object) {
    if (!object.is_object()) {
        return Error{cat("expected a JSON object but found ", object.type_name())};
    }
    // Members are checked in order, defaultVolume first, and only the first problem is reported.
    const Result<double> defaultVolume = numberMember(object, defaultVolumeKey);
    if (!defaultVolume) {
        return Error{defaultVolume.error()};
    }
    const Result<double> secondaryVolume = numberMember(object, secondaryVolumeKey);
    if (!secondaryVolume) {
        return Error{secondaryVolume.error()};
    }
    const auto surround = object.find(surroundSupportKey);
    if (surround == object.end()) {
        return Error{cat("missing member \"", surroundSupportKey, "\"")};
    }
    if (!surround->is_boolean()) {
        return Error{cat("member \"", surroundSupportKey, "\" is not a Boolean")};
    }
    return SavedUASettings{*defaultVolume, *secondaryVolume, surround->get<bool>()};
}

Result<SavedUASettings> decodeSavedUASettings(const SettingsBlob& data) {
    // Parses without exceptions; invalid text gives a discarded value.
    nlohmann::json object = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (object.is_discarded()) {
        return Error{"the data is not valid JSON text"};
    }
    return decodeSavedUASettings(object);
}

std::string describe(const SavedUASettings& settings) {
    return cat("SavedUASettings(defaultVolume: ", settings.defaultVolume,
               ", secondaryVolume: ", settings.secondaryVolume,
               ", surroundSupport: ", settings.surroundSupport, ")");
}

}  // namespace fadewell
