/*
 * Turns already parsed engine messages into the typed records declared alongside, and renders
 * those records back to one-line text. Every decoder reads the message's "path" first and then its
 * "data", using the strict json_read helpers, and returns the first failure as an Error without
 * building a partial record. Errors name the failing member by a dotted path built with at(), so a
 * nested miss reads like "data.properties.Mute: required member missing". Input and Output share
 * channelMessage, which adds the channel number from the path and a pointer to data.properties.
 * The dump side is built on quotedText and the of() overloads.
 */
#include "model/Records.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "support/Text.h"

namespace fadewell {

using nlohmann::json;

namespace {

// The dotted name of member `key` inside the value named `where`.
std::string at(std::string_view where, std::string_view key) {
    // An empty `where` means the message itself, so the key stands alone: at("", "data") is
    // "data", while at("data", "properties") is "data.properties".
    return where.empty() ? std::string(key) : cat(where, ".", key);
}

}  // namespace

namespace json_read {

namespace {

// An empty `where` is reported as "message", so a message that is an array gives "message:
// expected an object, got array".
Error mismatch(std::string_view where, std::string_view expected, const json& value) {
    return Error{cat(where.empty() ? std::string_view("message") : where, ": expected ", expected,
                     ", got ", typeName(value))};
}

}  // namespace

std::string typeName(const json& value) {
    // All three numeric storage kinds of the JSON library map to "number", so 3 and 3.0 read the
    // same in error texts. Kinds such as discarded or binary values fall to the default text.
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            return "number";
        case json::value_t::string:
            return "string";
        case json::value_t::object:
            return "object";
        case json::value_t::array:
            return "array";
        default:
            return "unsupported value";
    }
}

// Returns a pointer to the same value, so it stays valid only as long as `value` does.
Result<const json*> asObject(const json& value, std::string_view where) {
    if (!value.is_object()) {
        return mismatch(where, "an object", value);
    }
    return &value;
}

// The Error for a missing key carries the member's own dotted name, not the object's: key "data"
// with an empty `where` gives "data: required member missing". A member that is present but null
// is returned, not treated as missing.
Result<const json*> member(const json& object, std::string_view key, std::string_view where) {
    if (!object.is_object()) {
        return mismatch(where, "an object", object);
    }
    const auto found = object.find(key);
    if (found == object.end()) {
        return Error{cat(at(where, key), ": required member missing")};
    }
    return &*found;
}

// Unlike member(), a null value counts as absent here, so callers reading optional members need no
// separate null check.
const json* optionalMember(const json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

Result<bool> asBool(const json& value, std::string_view where) {
    if (!value.is_boolean()) {
        return mismatch(where, "a boolean", value);
    }
    return value.get<bool>();
}

Result<std::int64_t> asInt64(const json& value, std::string_view where) {
    // Non-negative integers may be stored as unsigned. Values above 2^63 - 1 cannot be
    // represented, so they fail rather than wrap to a negative number.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return Error{cat(where, ": number ", value.dump(), " does not fit a 64-bit integer")};
        }
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        // An integral value written with a fraction or exponent (3.0, 1e3) still counts.
        const double d = value.get<double>();
        constexpr double limit = 9223372036854775808.0;  // 2^63
        // Infinity, NaN and any value with a fractional part are rejected: 1e3 passes as 1000,
        // while 3.5 fails with "expected an integer, got 3.5".
        if (!std::isfinite(d) || d != std::trunc(d)) {
            return Error{cat(where, ": expected an integer, got ", value.dump())};
        }
        // -2^63 is the smallest int64 and is exactly representable, so it is kept. 2^63 is one
        // past the largest value, hence the half-open check before the cast, which would otherwise
        // be undefined.
        if (d < -limit || d >= limit) {
            return Error{cat(where, ": number ", value.dump(), " does not fit a 64-bit integer")};
        }
        return static_cast<std::int64_t>(d);
    }
    return mismatch(where, "an integer", value);
}

Result<double> asDouble(const json& value, std::string_view where) {
    // Every numeric storage kind is accepted, so an integer such as 5 converts to 5.0.
    if (!value.is_number()) {
        return mismatch(where, "a number", value);
    }
    const double d = value.get<double>();
    if (!std::isfinite(d)) {
        return Error{cat(where, ": number does not fit a 64-bit float")};
    }
    return d;
}

Result<float> asFloat(const json& value, std::string_view where) {
    // Goes through asDouble first, so a non-number or non-finite value fails with that function's
    // message and `where`.
    auto d = asDouble(value, where);
    if (!d) {
        return Error{d.error()};
    }
    // Only the magnitude is bounded: 1e39 fails, while a value too small for float precision is
    // narrowed by the cast without an error.
    if (std::fabs(*d) > static_cast<double>(std::numeric_limits<float>::max())) {
        return Error{cat(where, ": number ", value.dump(), " does not fit a 32-bit float")};
    }
    return static_cast<float>(*d);
}

Result<std::string> asString(const json& value, std::string_view where) {
    if (!value.is_string()) {
        return mismatch(where, "a string", value);
    }
    return value.get<std::string>();
}

Result<std::vector<std::string>> asStringList(const json& value, std::string_view where) {
    if (!value.is_array()) {
        return mismatch(where, "an array", value);
    }
    std::vector<std::string> out;
    // Reserving the element count avoids regrowth. A failing element discards everything collected
    // so far.
    out.reserve(value.size());
    std::size_t index = 0;
    for (const json& element : value) {
        if (!element.is_string()) {
            // The failing element is named by its position, as in "values[2]: expected a string,
            // got number". With an empty `where`, the prefix is just "[2]".
            return mismatch(cat(where, "[", index, "]"), "a string", element);
        }
        out.push_back(element.get<std::string>());
        ++index;
    }
    return out;
}

}  // namespace json_read

namespace {

using namespace json_read;

// A required member that must be an object; `where` names `object`.
Result<const json*> requiredObject(const json& object, std::string_view key,
                                   std::string_view where) {
    // member() checks that the container is an object. The found value is then checked under its
    // own dotted name, so a string "data" gives "data: expected an object, got string".
    auto found = member(object, key, where);
    if (!found) {
        return found;
    }
    return asObject(**found, at(where, key));
}

Result<std::string> requiredString(const json& object, std::string_view key,
                                   std::string_view where) {
    auto found = member(object, key, where);
    if (!found) {
        return Error{found.error()};
    }
    return asString(**found, at(where, key));
}

// The message's "path", which must be a string.
Result<std::string> messagePath(const json& message) {
    // The empty `where` makes errors read "path: ..." at the top level of the message.
    return requiredString(message, "path", "");
}

// "path" of an input or output message: at least four components, the number from the fourth.
Result<std::optional<long long>> channelNumber(const std::string& path) {
    // The components come from pathComponents, so empty pieces are skipped: "/devices/0/inputs/3"
    // yields four, and components[3] is "3".
    const auto components = pathComponents(path);
    if (components.size() < 4) {
        // Too few components fails the whole decode. A fourth component that is not a number is no
        // error here; it yields an absent number instead.
        return Error{cat("path: expected at least four components, got ", components.size())};
    }
    return parsePathNumber(components[3]);
}

// The "data" member decoded by `read` (a function of the data value and its name).
template <class T, class Read>
Result<T> withData(const json& message, Read read) {
    // The data member may be of any JSON type; `read` decides whether it fits, and its errors are
    // prefixed "data".
    auto data = member(message, "data", "");
    if (!data) {
        return Error{data.error()};
    }
    return read(**data, std::string_view("data"));
}

// Decodes records made of exactly a path and a data value, as in {"path": "/x", "data": true} for
// BoolJSON. The path is checked first, so a message lacking both members reports only the path
// error.
template <class Record, class Value>
Result<Record> simpleRecord(const json& message,
                            Result<Value> (*read)(const json&, std::string_view)) {
    auto path = messagePath(message);
    if (!path) {
        return Error{path.error()};
    }
    auto data = withData<Value>(message, read);
    if (!data) {
        return Error{data.error()};
    }
    return Record{std::move(path).value(), std::move(data).value()};
}

}  // namespace

// Scans from slash to slash and keeps a piece only when it is non-empty, so "/a//b/" gives a and
// b, and an empty path gives an empty list.
std::vector<std::string> pathComponents(std::string_view path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) {
            out.emplace_back(path.substr(start, end - start));
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return out;
}

std::optional<long long> parsePathNumber(std::string_view component) {
    std::string_view digits = component;
    // The sign is stripped only for the digit check. A "+" or "-" on its own leaves nothing and
    // fails.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    // Only ASCII digits pass, which rules out spaces, dots and a second sign before from_chars
    // sees the text.
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    // from_chars takes "-" but not "+".
    const std::string_view parsed = component.front() == '+' ? digits : component;
    long long value = 0;
    // from_chars reports overflow through ec, so "99999999999999999999" yields nullopt instead of
    // a clamped value. The end-pointer test ensures every character was consumed.
    const auto result = std::from_chars(parsed.data(), parsed.data() + parsed.size(), value);
    if (result.ec != std::errc() || result.ptr != parsed.data() + parsed.size()) {
        return std::nullopt;
    }
    return value;
}

Result<PathModel> PathModel::decode(const json& message) {
    // Only the path is required; any data member is ignored.
    auto path = messagePath(message);
    if (!path) {
        return Error{path.error()};
    }
    return PathModel{std::move(path).value()};
}

Result<BoolJSON> BoolJSON::decode(const json& message) {
    return simpleRecord<BoolJSON, bool>(message, &asBool);
}

Result<IntJSON> IntJSON::decode(const json& message) {
    return simpleRecord<IntJSON, std::int64_t>(message, &asInt64);
}

Result<StringJSON> StringJSON::decode(const json& message) {
    return simpleRecord<StringJSON, std::string>(message, &asString);
}

Result<volumeFloatJSON> volumeFloatJSON::decode(const json& message) {
    return simpleRecord<volumeFloatJSON, float>(message, &asFloat);
}

Result<volumeDoubleJSON> volumeDoubleJSON::decode(const json& message) {
    return simpleRecord<volumeDoubleJSON, double>(message, &asDouble);
}

namespace {

// The data value must be an object with string members "type" and "value"; errors name them under
// `where`, e.g. "data.type: required member missing".
Result<StringValue> readStringValue(const json& value, std::string_view where) {
    auto object = asObject(value, where);
    if (!object) {
        return Error{object.error()};
    }
    auto type = requiredString(value, "type", where);
    if (!type) {
        return Error{type.error()};
    }
    auto text = requiredString(value, "value", where);
    if (!text) {
        return Error{text.error()};
    }
    return StringValue{std::move(type).value(), std::move(text).value()};
}

Result<Children> readChildren(const json& value, std::string_view where) {
    // "children" must be an object keyed by child name, not an array. Each child must itself be an
    // object whose every member is a string. A single non-string member fails the whole list, with
    // an error named data.children, then the child name, then the key.
    auto list = requiredObject(value, "children", where);
    if (!list) {
        return Error{list.error()};
    }
    const std::string listWhere = at(where, "children");
    Children out;
    // Children are stored in std::map, so they come out in name order rather than in the message's
    // order.
    for (const auto& [name, child] : (*list)->items()) {
        const std::string childWhere = at(listWhere, name);
        auto childObject = asObject(child, childWhere);
        if (!childObject) {
            return Error{childObject.error()};
        }
        std::map<std::string, std::string> members;
        for (const auto& [key, memberValue] : child.items()) {
            auto text = asString(memberValue, at(childWhere, key));
            if (!text) {
                return Error{text.error()};
            }
            members.emplace(key, std::move(text).value());
        }
        out.children.emplace(name, std::move(members));
    }
    return out;
}

// data.properties of an input or output message.
Result<const json*> properties(const json& message) {
    // Errors read "data: ..." or "data.properties: ...". The returned pointer refers into
    // `message`.
    auto data = requiredObject(message, "data", "");
    if (!data) {
        return data;
    }
    return requiredObject(**data, "properties", "data");
}

}  // namespace

Result<VersionJSON> VersionJSON::decode(const json& message) {
    return simpleRecord<VersionJSON, StringValue>(message, &readStringValue);
}

Result<childrenJSON> childrenJSON::decode(const json& message) {
    return simpleRecord<childrenJSON, Children>(message, &readChildren);
}

namespace {

// What an input and an output message share: the channel number from the path (absent when it
// is not a number) and the properties object.
struct ChannelMessage {
    // Absent when the fourth path component is not a decimal number.
    std::optional<long long> number;
    // Points into the decoded message and must not outlive it.
    const json* properties = nullptr;
};

// The checks run in the order path, channel number, properties, and the first failure is returned.
Result<ChannelMessage> channelMessage(const json& message) {
    auto path = messagePath(message);
    if (!path) {
        return Error{path.error()};
    }
    auto number = channelNumber(*path);
    if (!number) {
        return Error{number.error()};
    }
    auto props = properties(message);
    if (!props) {
        return Error{props.error()};
    }
    return ChannelMessage{*number, *props};
}

}  // namespace

Result<Input> Input::decode(const json& message) {
    auto channel = channelMessage(message);
    if (!channel) {
        return Error{channel.error()};
    }
    const json& props = *channel->properties;
    const std::string where = "data.properties";
    // Mute is required, both the property object and its Boolean "value"; a string there gives
    // "data.properties.Mute.value: expected a boolean, got string".
    auto mute = requiredObject(props, "Mute", where);
    if (!mute) {
        return Error{mute.error()};
    }
    auto muteValue = member(**mute, "value", at(where, "Mute"));
    if (!muteValue) {
        return Error{muteValue.error()};
    }
    auto muted = asBool(**muteValue, at(where, "Mute.value"));
    if (!muted) {
        return Error{muted.error()};
    }

    // phantomValue and phantomEnabled are not read here and stay absent.
    Input input;
    input.InputPath = channel->number;
    input.Mute = *muted;
    // The type property is optional, and so is each of its members: a missing or mistyped one
    // leaves its field absent without failing the input.
    if (const json* ioType = optionalMember(props, "IOType"); ioType && ioType->is_object()) {
        if (const json* value = optionalMember(*ioType, "value"); value && value->is_string()) {
            input.IOTypeValue = value->get<std::string>();
        }
        if (const json* values = optionalMember(*ioType, "values")) {
            // A list containing any non-string element is dropped whole, and the field stays
            // absent.
            if (auto list = asStringList(*values, ""); list) {
                input.IOTypeValues = std::move(list).value();
            }
        }
        if (const json* enabled = optionalMember(*ioType, "enabled");
            enabled && enabled->is_boolean()) {
            input.IOTypeEnabled = enabled->get<bool>();
        }
    }
    return input;
}

Result<Output> Output::decode(const json& message, const Log& log) {
    auto channel = channelMessage(message);
    if (!channel) {
        return Error{channel.error()};
    }
    const json& props = *channel->properties;
    const std::string where = "data.properties";
    // IOType is required here, unlike in Input, and its "value" must be a string.
    auto ioType = requiredObject(props, "IOType", where);
    if (!ioType) {
        return Error{ioType.error()};
    }
    auto ioTypeValue = requiredString(**ioType, "value", at(where, "IOType"));
    if (!ioTypeValue) {
        return Error{ioTypeValue.error()};
    }

    Output output;
    output.OutputPath = channel->number;
    output.IOType = std::move(ioTypeValue).value();

    // A MixInSource that is missing, null or not an object yields no value, because optionalMember
    // returns nullptr for a non-object.
    const json* mixInSource = optionalMember(props, "MixInSource");
    const json* value = mixInSource ? optionalMember(*mixInSource, "value") : nullptr;
    if (value && value->is_string()) {
        log.line("Found a MixInSourceValue Property");
        output.MixInSourceValue = value->get<std::string>();
    } else {
        log.line("Couldn't find a MixInSourceValue Property");
    }
    const json* values = mixInSource ? optionalMember(*mixInSource, "values") : nullptr;
    // An absent "values" becomes an empty Error. That way, absence and a list with a non-string
    // element both take the same "Couldn't find" branch.
    auto list = values ? asStringList(*values, "") : Result<std::vector<std::string>>(Error{});
    if (list) {
        log.line("Found a MixInSourceValues Property");
        output.MixInSourceValues = std::move(list).value();
    } else {
        log.line("Couldn't find a MixInSourceValues Property");
    }
    return output;
}

namespace dump_text {

std::string quotedText(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char c : text) {
        // The byte is taken as unsigned so that the range test below treats bytes above 0x7F as
        // non-control even where char is signed.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += "\\u{";
                    out += hex[byte >> 4];
                    out += hex[byte & 0xF];
                    out += '}';
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

// Elements are quoted and comma-separated: {"a", "b"} gives ["a", "b"], and an empty vector gives
// [].
std::string of(const std::vector<std::string>& value) {
    std::string out = "[";
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += quotedText(value[i]);
    }
    out += "]";
    return out;
}

// An absent value prints nil, while a present empty string prints "".
std::string of(const std::optional<std::string>& value) {
    return value ? quotedText(*value) : "nil";
}

std::string of(const std::optional<bool>& value) {
    return value ? cat(*value) : "nil";
}

std::string of(const std::optional<long long>& value) {
    return value ? cat(*value) : "nil";
}

std::string of(const std::optional<std::vector<std::string>>& value) {
    return value ? of(*value) : "nil";
}

}  // namespace dump_text

namespace {

using dump_text::of;
using dump_text::quotedText;

// Keys and values are both quoted, in key order: {"k": "v"} gives ["k": "v"]. An empty map gives
// [:] rather than [].
std::string dictionary(const std::map<std::string, std::string>& entries) {
    if (entries.empty()) {
        return "[:]";
    }
    std::string out = "[";
    bool first = true;
    for (const auto& [key, value] : entries) {
        out += first ? "" : ", ";
        out += cat(quotedText(key), ": ", quotedText(value));
        first = false;
    }
    out += "]";
    return out;
}

}  // namespace

std::string dump(const PathModel& record) {
    return cat("PathModel(path: ", quotedText(record.path), ")");
}

std::string dump(const BoolJSON& record) {
    return cat("BoolJSON(path: ", quotedText(record.path), ", data: ", record.data, ")");
}

std::string dump(const IntJSON& record) {
    return cat("IntJSON(path: ", quotedText(record.path), ", data: ", record.data, ")");
}

std::string dump(const StringJSON& record) {
    return cat("StringJSON(path: ", quotedText(record.path), ", data: ", quotedText(record.data),
               ")");
}

std::string dump(const volumeFloatJSON& record) {
    return cat("volumeFloatJSON(path: ", quotedText(record.path),
               ", data: ", formatFloat(record.data), ")");
}

std::string dump(const volumeDoubleJSON& record) {
    return cat("volumeDoubleJSON(path: ", quotedText(record.path),
               ", data: ", formatDouble(record.data), ")");
}

std::string dump(const StringValue& record) {
    return cat("StringValue(type: ", quotedText(record.type), ", value: ", quotedText(record.value),
               ")");
}

std::string dump(const VersionJSON& record) {
    return cat("VersionJSON(path: ", quotedText(record.path), ", data: ", dump(record.data), ")");
}

// Uses the same layout as dictionary one level deeper, so a child with no members appears as its
// quoted name followed by [:].
std::string dump(const Children& record) {
    std::string out = "Children(children: ";
    if (record.children.empty()) {
        out += "[:]";
    } else {
        out += "[";
        bool first = true;
        for (const auto& [name, members] : record.children) {
            out += first ? "" : ", ";
            out += cat(quotedText(name), ": ", dictionary(members));
            first = false;
        }
        out += "]";
    }
    out += ")";
    return out;
}

std::string dump(const childrenJSON& record) {
    return cat("childrenJSON(path: ", quotedText(record.path), ", data: ", dump(record.data), ")");
}

// Fields appear in declaration order, and absent ones print as nil.
std::string dump(const Input& record) {
    return cat(
        "Input(InputPath: ", of(record.InputPath), ", IOTypeValues: ", of(record.IOTypeValues),
        ", IOTypeValue: ", of(record.IOTypeValue), ", IOTypeEnabled: ", of(record.IOTypeEnabled),
        ", Mute: ", of(record.Mute), ", phantomValue: ", of(record.phantomValue),
        ", phantomEnabled: ", of(record.phantomEnabled), ")");
}

std::string dump(const Output& record) {
    return cat("Output(OutputPath: ", of(record.OutputPath),
               ", IOType: ", quotedText(record.IOType),
               ", MixInSourceValues: ", of(record.MixInSourceValues),
               ", MixInSourceValue: ", of(record.MixInSourceValue), ")");
}

}  // namespace fadewell
