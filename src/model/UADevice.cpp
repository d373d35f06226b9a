/*
 * Builds a device record from a message's data.properties, adds settings looked up by the device's
 * type ID, keeps the inputs and cues added later ordered by channel number, and turns those
 * channels into unsubscription commands. decode reads five required properties through
 * propertyValue and stops at the first failure. The alternate monitor selection is optional and
 * never fails the decode. insertInput and insertCue re-sort after every addition, and
 * unsubscriptionCommands uses only channels whose path gave a number. The dump overloads extend
 * the one-line format of the other records.
 */
#include "model/UADevice.h"

#include <algorithm>

#include "engine/Commands.h"
#include "support/Text.h"

namespace fadewell {

using nlohmann::json;

namespace {

// The "value" of the required property object `name` under data.properties, read by `read`.
template <class T>
Result<T> propertyValue(const json& properties, std::string_view name,
                        Result<T> (*read)(const json&, std::string_view)) {
    // Errors name the property's dotted path, as in "data.properties.DeviceName.value: expected a
    // string, got number", matching the messages of the other records.
    const std::string where = cat("data.properties.", name);
    auto property = json_read::member(properties, name, "data.properties");
    if (!property) {
        return Error{property.error()};
    }
    // The property must be an object holding "value"; a bare value in place of the object fails
    // here.
    auto object = json_read::asObject(**property, where);
    if (!object) {
        return Error{object.error()};
    }
    auto value = json_read::member(**property, "value", where);
    if (!value) {
        return Error{value.error()};
    }
    return read(**value, cat(where, ".value"));
}

// All three members, or nothing: a partial selection is no selection.
std::optional<AltMonSelection> readAltMonSelection(const json& properties) {
    // A missing, null or non-object property gives no selection.
    const json* object = json_read::optionalMember(properties, "AltMonSelection");
    if (object == nullptr || !object->is_object()) {
        return std::nullopt;
    }
    std::int64_t values[3] = {};
    const char* const names[3] = {"min", "max", "value"};
    // Any member that is missing, null or not an integer makes the whole selection absent. min 0,
    // max 3 and value 1 give a selection, while min 0 and max 3 alone give none. The `where` names
    // are bare because these errors are discarded.
    for (int i = 0; i < 3; ++i) {
        const json* member = json_read::optionalMember(*object, names[i]);
        if (member == nullptr) {
            return std::nullopt;
        }
        auto number = json_read::asInt64(*member, names[i]);
        if (!number) {
            return std::nullopt;
        }
        values[i] = *number;
    }
    // The values are passed in the order min, max, value.
    return AltMonSelection{values[0], values[1], values[2]};
}

long long numberOrZero(const std::optional<long long>& number) {
    // A channel without a numeric path sorts as channel 0.
    return number.value_or(0);
}

template <class T>
std::string list(const std::vector<T>& records) {
    std::string out = "[";
    for (std::size_t i = 0; i < records.size(); ++i) {
        out += i > 0 ? ", " : "";
        out += dump(records[i]);
    }
    out += "]";
    return out;
}

}  // namespace

// The match on the type ID is exact and case-sensitive; any other type has no span setup.
std::optional<std::string> surroundMaxSpansSetupFor(std::string_view deviceTypeID) {
    if (deviceTypeID == "Apollo x4") {
        return "4";
    }
    if (deviceTypeID == "Apollo Twin" || deviceTypeID == "Apollo Twin MkII" ||
        deviceTypeID == "Apollo Twin X") {
        return "2";
    }
    return std::nullopt;
}

// The options are fixed per device type. Some types leave the two trailing optional entries
// absent, and unknown types get no options at all.
std::optional<std::vector<SurroundOption>> surroundOptionsFor(std::string_view deviceTypeID) {
    if (deviceTypeID == "Apollo x4") {
        return std::vector<SurroundOption>{
            {"Link Line 1-2 and Master Volume using Virtual 1-2", "14", "2", "14", "cue",
             "Line 1-2", "22"},
            {"Link Line 3-4 and Master Volume using Virtual 3-4", "16", "3", "15", "cue",
             "Line 3-4", "22"},
        };
    }
    if (deviceTypeID == "Apollo Twin") {
        return std::vector<SurroundOption>{
            {"Link Line 3-4 and Master Volume using Virtual 1-2", "12", "3", "1", "cue",
             std::nullopt, std::nullopt},
        };
    }
    if (deviceTypeID == "Apollo Twin MkII" || deviceTypeID == "Apollo Twin X") {
        return std::vector<SurroundOption>{
            {"Link Line 3-4 and Master Volume using Virtual 1-2", "12", "3", "1", "cue",
             std::nullopt, "20"},
        };
    }
    return std::nullopt;
}

Result<UADevice> UADevice::decode(const json& message) {
    // The message path is not read. Only data.properties matters, and it must be an object.
    auto data = json_read::member(message, "data", "");
    if (!data) {
        return Error{data.error()};
    }
    auto properties = json_read::member(**data, "properties", "data");
    if (!properties) {
        return Error{properties.error()};
    }
    auto propertiesObject = json_read::asObject(**properties, "data.properties");
    if (!propertiesObject) {
        return Error{propertiesObject.error()};
    }
    const json& props = **properties;

    // The five properties are read in a fixed order, so a message missing several of them reports
    // only the first.
    auto hwID = propertyValue<std::int64_t>(props, "DeviceHwID", &json_read::asInt64);
    if (!hwID) {
        return Error{hwID.error()};
    }
    auto online = propertyValue<bool>(props, "DeviceOnline", &json_read::asBool);
    if (!online) {
        return Error{online.error()};
    }
    auto name = propertyValue<std::string>(props, "DeviceName", &json_read::asString);
    if (!name) {
        return Error{name.error()};
    }
    auto order = propertyValue<std::int64_t>(props, "MultiUnitOrder", &json_read::asInt64);
    if (!order) {
        return Error{order.error()};
    }
    auto typeID = propertyValue<std::string>(props, "DeviceTypeID", &json_read::asString);
    if (!typeID) {
        return Error{typeID.error()};
    }

    // Inputs, cues, auxes and the monitor fields are not set here; they keep their defaults until
    // filled later.
    UADevice device;
    device.deviceHwID = *hwID;
    device.deviceOnline = *online;
    device.deviceName = std::move(name).value();
    device.multiUnitOrder = *order;
    device.deviceTypeID = std::move(typeID).value();
    // Both surround fields are derived from the stored type ID, so they stay absent for types
    // outside the lookup tables.
    device.altMonSelection = readAltMonSelection(props);
    device.surroundMaxSpansSetup = surroundMaxSpansSetupFor(device.deviceTypeID);
    device.surroundOptions = surroundOptionsFor(device.deviceTypeID);
    return device;
}

void UADevice::insertInput(Input input) {
    // Appending and then stable-sorting keeps arrival order among equal numbers, including every
    // channel without a numeric path. Duplicates are kept, not merged: inserting 3, then 1, then
    // another 3 yields 1, 3, 3, with the earlier 3 first.
    inputs.push_back(std::move(input));
    std::stable_sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) {
        return numberOrZero(a.InputPath) < numberOrZero(b.InputPath);
    });
}

void UADevice::insertCue(Output cue) {
    // The same ordering rule as insertInput, keyed by the output's channel number.
    cues.push_back(std::move(cue));
    std::stable_sort(cues.begin(), cues.end(), [](const Output& a, const Output& b) {
        return numberOrZero(a.OutputPath) < numberOrZero(b.OutputPath);
    });
}

std::vector<std::string> unsubscriptionCommands(const UADevice& device) {
    // Channels without a numeric path are skipped. Each input also carries whether its
    // IOTypeValues were present.
    std::vector<commands::SubscribedInput> inputs;
    for (const Input& input : device.inputs) {
        if (input.InputPath) {
            inputs.push_back({*input.InputPath, input.IOTypeValues.has_value()});
        }
    }
    std::vector<long long> cues;
    for (const Output& cue : device.cues) {
        if (cue.OutputPath) {
            cues.push_back(*cue.OutputPath);
        }
    }
    // The device's unit order and monitor output are passed through as they stand.
    return commands::unsubscriptions(device.multiUnitOrder, device.monitorOutput, inputs, cues);
}

std::string dump(const AltMonSelection& record) {
    return cat("AltMonSelection(min: ", record.min, ", max: ", record.max,
               ", value: ", record.value, ")");
}

std::string dump(const Aux& record) {
    return cat("Aux(Mute: ", dump_text::of(record.Mute), ")");
}

std::string dump(const SurroundOption& record) {
    using dump_text::quotedText;
    return cat("SurroundOption(title: ", quotedText(record.title),
               ", virtual: ", quotedText(record.virtualInput), ", send: ", quotedText(record.send),
               ", cue: ", quotedText(record.cue), ", cueValue: ", quotedText(record.cueValue),
               ", cueOutputDestinationValue: ", dump_text::of(record.cueOutputDestinationValue),
               ", talkbackInput: ", dump_text::of(record.talkbackInput), ")");
}

std::string dump(const UADevice& record) {
    using dump_text::of;
    using dump_text::quotedText;
    // Optional device-level parts print nil when absent, while the channel lists always print, as
    // [] when empty.
    return cat("UADevice(deviceHwID: ", record.deviceHwID, ", deviceOnline: ", record.deviceOnline,
               ", deviceName: ", quotedText(record.deviceName),
               ", multiUnitOrder: ", record.multiUnitOrder,
               ", deviceTypeID: ", quotedText(record.deviceTypeID), ", altMonSelection: ",
               record.altMonSelection ? dump(*record.altMonSelection) : std::string("nil"),
               ", isMultiUnitMonitor: ", record.isMultiUnitMonitor,
               ", monitorOutput: ", of(record.monitorOutput),
               ", surroundMaxSpansSetup: ", of(record.surroundMaxSpansSetup), ", surroundOptions: ",
               record.surroundOptions ? list(*record.surroundOptions) : std::string("nil"),
               ", inputs: ", list(record.inputs), ", cues: ", list(record.cues),
               ", auxs: ", list(record.auxs), ")");
}

}  // namespace fadewell
