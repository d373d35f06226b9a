#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/Log.h"
#include "support/Result.h"

// Typed records of the mixer engine's JSON messages. Every record decodes from an already
// parsed message with strict JSON types (a Boolean is true/false, an integer a number with an
// integral value that fits 64 bits exactly, a text a string); members not listed are ignored.
// A failed decoding returns an Error whose description names the member and the mismatch, e.g.
// "data: expected a boolean, got number". dump() gives the one-line form used in log lines:
// the type name and every field, absent optionals as nil.
namespace fadewell {

// An engine path split at "/" with empty pieces dropped: "/devices/0/inputs/3" gives
// devices, 0, inputs, 3.
std::vector<std::string> pathComponents(std::string_view path);

// A path component read as a decimal integer: an optional sign followed by digits, nothing else,
// within 64 bits. nullopt otherwise ("x", "", "1.0", " 1").
std::optional<long long> parsePathNumber(std::string_view component);

struct PathModel {
    std::string path;

    static Result<PathModel> decode(const nlohmann::json& message);
    bool operator==(const PathModel&) const = default;
};

struct BoolJSON {
    std::string path;
    bool data = false;

    static Result<BoolJSON> decode(const nlohmann::json& message);
    bool operator==(const BoolJSON&) const = default;
};

struct IntJSON {
    std::string path;
    std::int64_t data = 0;

    static Result<IntJSON> decode(const nlohmann::json& message);
    bool operator==(const IntJSON&) const = default;
};

struct StringJSON {
    std::string path;
    std::string data;

    static Result<StringJSON> decode(const nlohmann::json& message);
    bool operator==(const StringJSON&) const = default;
};

// The monitor level as a taper position: any JSON number, read as a 32-bit float (a number
// outside the float range fails).
struct volumeFloatJSON {
    std::string path;
    float data = 0.0f;

    static Result<volumeFloatJSON> decode(const nlohmann::json& message);
    bool operator==(const volumeFloatJSON&) const = default;
};

// The monitor level in decibels: any JSON number, read as a 64-bit float.
struct volumeDoubleJSON {
    std::string path;
    double data = 0.0;

    static Result<volumeDoubleJSON> decode(const nlohmann::json& message);
    bool operator==(const volumeDoubleJSON&) const = default;
};

struct StringValue {
    std::string type;
    std::string value;

    bool operator==(const StringValue&) const = default;
};

struct VersionJSON {
    std::string path;
    StringValue data;

    static Result<VersionJSON> decode(const nlohmann::json& message);
    bool operator==(const VersionJSON&) const = default;
};

// A list of children by name; each child an object of string members. Only the count matters.
struct Children {
    std::map<std::string, std::map<std::string, std::string>> children;

    bool operator==(const Children&) const = default;
};

struct childrenJSON {
    std::string path;
    Children data;

    static Result<childrenJSON> decode(const nlohmann::json& message);
    bool operator==(const childrenJSON&) const = default;
};

// One device input (/devices/{D}/inputs/{I}). InputPath and IOTypeValues never change after
// decoding; the other fields are updated from value messages.
struct Input {
    std::optional<long long> InputPath;
    std::optional<std::vector<std::string>> IOTypeValues;
    std::optional<std::string> IOTypeValue;
    std::optional<bool> IOTypeEnabled;
    std::optional<bool> Mute;
    std::optional<bool> phantomValue;
    std::optional<bool> phantomEnabled;

    // Requires a path of at least four components and data.properties.Mute.value (Boolean);
    // the IOType property and each of its members are optional.
    static Result<Input> decode(const nlohmann::json& message);
    bool operator==(const Input&) const = default;
};

// One device output (/devices/{D}/outputs/{O}). Only MixInSourceValue changes after decoding.
struct Output {
    std::optional<long long> OutputPath;
    std::string IOType;
    std::optional<std::vector<std::string>> MixInSourceValues;
    std::optional<std::string> MixInSourceValue;

    // Requires a path of at least four components and data.properties.IOType.value (text).
    // Logs "Found a MixInSourceValue Property" or "Couldn't find a MixInSourceValue Property",
    // then the same pair for MixInSourceValues, when it gets that far.
    static Result<Output> decode(const nlohmann::json& message, const Log& log);
    bool operator==(const Output&) const = default;
};

std::string dump(const PathModel& record);
std::string dump(const BoolJSON& record);
std::string dump(const IntJSON& record);
std::string dump(const StringJSON& record);
std::string dump(const volumeFloatJSON& record);
std::string dump(const volumeDoubleJSON& record);
std::string dump(const StringValue& record);
std::string dump(const VersionJSON& record);
std::string dump(const Children& record);
std::string dump(const childrenJSON& record);
std::string dump(const Input& record);
std::string dump(const Output& record);

// Pieces shared with the other record decoders (device, plug-ins): strict member access that
// names the member path in its error.
namespace json_read {

// "boolean", "number", "string", "object", "array", "null".
std::string typeName(const nlohmann::json& value);

// The member `key` of `object` (which must be an object); an Error when it is missing.
// `where` is the dotted path of `object` for error texts ("" for the message itself).
Result<const nlohmann::json*> member(const nlohmann::json& object, std::string_view key,
                                     std::string_view where);
// The member when it is present and not null; nullptr otherwise (or when `object` is no object).
const nlohmann::json* optionalMember(const nlohmann::json& object, std::string_view key);

// Strict conversions; `where` names the value in the error text.
Result<bool> asBool(const nlohmann::json& value, std::string_view where);
Result<std::int64_t> asInt64(const nlohmann::json& value, std::string_view where);
Result<double> asDouble(const nlohmann::json& value, std::string_view where);
Result<float> asFloat(const nlohmann::json& value, std::string_view where);
Result<std::string> asString(const nlohmann::json& value, std::string_view where);
Result<std::vector<std::string>> asStringList(const nlohmann::json& value, std::string_view where);
// Checks that `value` is an object.
Result<const nlohmann::json*> asObject(const nlohmann::json& value, std::string_view where);

}  // namespace json_read

// Pieces of the dump format, shared with the device record's dump.
namespace dump_text {
std::string quotedText(std::string_view text);  // "text" with quotes and escapes, one line
std::string of(const std::optional<std::string>& value);
std::string of(const std::optional<bool>& value);
std::string of(const std::optional<long long>& value);
std::string of(const std::optional<std::vector<std::string>>& value);
std::string of(const std::vector<std::string>& value);
}  // namespace dump_text

}  // namespace fadewell
