/*
 * Checks how UADevice decodes a device message, which surround presets it picks for each model,
 * how it keeps inputs and cues sorted, which unsubscribe commands it builds and how dump prints
 * it. deviceMessage builds one valid message. Each test edits a copy in place through
 * properties(), decodes it, and checks either the decoded fields or the exact error text with its
 * dotted member path. Most tests are tables of cases, with SCOPED_TRACE naming the row that
 * failed.
 */
#include "model/UADevice.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace fadewell {
namespace {

using nlohmann::json;

// Holds all five required properties plus the optional AltMonSelection and an unchecked
// SampleRate. Only DeviceTypeID follows the parameter while DeviceName stays "Apollo x4", which is
// why dump later shows the two fields with different values.
json deviceMessage(const std::string& typeID = "Apollo x4") {
    return json{
        {"path", "/devices/0"},
        {"data",
         {{"properties",
           {{"DeviceHwID", {{"value", 123456}}},
            {"DeviceOnline", {{"value", true}}},
            {"DeviceName", {{"value", "Apollo x4"}}},
            {"MultiUnitOrder", {{"value", 0}}},
            {"DeviceTypeID", {{"value", typeID}}},
            {"AltMonSelection", {{"min", 0}, {"max", 2}, {"value", 1}}},
            {"SampleRate", {{"value", 48000}}}}}}},
    };
}

// Returns a reference, so erase and assignment in the tests change the message itself rather than
// a copy.
json& properties(json& message) {
    return message["data"]["properties"];
}

TEST(UADevice, DecodesAFreshDevice) {
    const auto device = UADevice::decode(deviceMessage());
    ASSERT_TRUE(device.ok()) << device.error();
    EXPECT_EQ(device->deviceHwID, 123456);
    EXPECT_TRUE(device->deviceOnline);
    EXPECT_EQ(device->deviceName, "Apollo x4");
    EXPECT_EQ(device->multiUnitOrder, 0);
    EXPECT_EQ(device->deviceTypeID, "Apollo x4");
    EXPECT_EQ(device->altMonSelection, (AltMonSelection{0, 2, 1}));
    // The message has no monitor, input or cue data, so these stay at their defaults after
    // decoding.
    EXPECT_FALSE(device->isMultiUnitMonitor);
    EXPECT_FALSE(device->monitorOutput.has_value());
    EXPECT_TRUE(device->inputs.empty());
    EXPECT_TRUE(device->cues.empty());
    // Aux mute reports for 0 and 1 must always find their entry.
    EXPECT_EQ(device->auxs, (std::vector<Aux>{Aux{}, Aux{}}));
}

// A missing property is reported at "data.properties.<name>", and a wrongly typed value one level
// deeper at ".value". A wrong type is named (string, number, boolean, null), except that a
// fractional number is quoted as its own value, e.g. 1.5.
TEST(UADevice, RequiredPropertiesMissingOrMistypedFail) {
    struct Case {
        const char* property;
        json replacement;  // null: remove the property object
        const char* error;
    };
    // The last two rows cover the property object itself: an empty object lacks "value", and a
    // bare string is not an object at all.
    const Case cases[] = {
        {"DeviceHwID", nullptr, "data.properties.DeviceHwID: required member missing"},
        {"DeviceOnline", nullptr, "data.properties.DeviceOnline: required member missing"},
        {"DeviceName", nullptr, "data.properties.DeviceName: required member missing"},
        {"MultiUnitOrder", nullptr, "data.properties.MultiUnitOrder: required member missing"},
        {"DeviceTypeID", nullptr, "data.properties.DeviceTypeID: required member missing"},
        {"DeviceHwID",
         {{"value", "123"}},
         "data.properties.DeviceHwID.value: expected an integer, got string"},
        {"DeviceHwID",
         {{"value", 1.5}},
         "data.properties.DeviceHwID.value: expected an integer, got 1.5"},
        {"DeviceOnline",
         {{"value", 1}},
         "data.properties.DeviceOnline.value: expected a boolean, got number"},
        {"DeviceName",
         {{"value", 5}},
         "data.properties.DeviceName.value: expected a string, got number"},
        {"MultiUnitOrder",
         {{"value", true}},
         "data.properties.MultiUnitOrder.value: expected an integer, got boolean"},
        {"DeviceTypeID",
         {{"value", nullptr}},
         "data.properties.DeviceTypeID.value: expected a string, got null"},
        {"DeviceName", json::object(), "data.properties.DeviceName.value: required member missing"},
        {"DeviceName", "Apollo", "data.properties.DeviceName: expected an object, got string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        json message = deviceMessage();
        // Only a top-level null means removal, so the row that tests a null value wraps it as
        // {"value": null}, which is an object and is assigned.
        if (c.replacement.is_null()) {
            properties(message).erase(c.property);
        } else {
            properties(message)[c.property] = c.replacement;
        }
        const auto device = UADevice::decode(message);
        ASSERT_FALSE(device.ok());
        EXPECT_EQ(device.error(), c.error);
    }
}

// Decoding fails if data is missing, if properties is missing, or if properties is an array rather
// than an object.
TEST(UADevice, DataAndPropertiesAreRequiredObjects) {
    EXPECT_FALSE(UADevice::decode(json{{"path", "/devices/0"}}).ok());
    EXPECT_FALSE(UADevice::decode(json{{"path", "/devices/0"}, {"data", json::object()}}).ok());
    EXPECT_FALSE(
        UADevice::decode(json{{"path", "/devices/0"}, {"data", {{"properties", {1, 2}}}}}).ok());
    // The path is not read.
    json noPath = deviceMessage();
    noPath.erase("path");
    EXPECT_TRUE(UADevice::decode(noPath).ok());
}

// Unlike the required properties, a broken AltMonSelection never fails the decode. It just leaves
// the field unset unless min, max and value all read as integers.
TEST(UADevice, AltMonSelectionOnlyWhenAllThreeMembersRead) {
    struct Case {
        const char* name;
        json altMon;  // null: no AltMonSelection property
        std::optional<AltMonSelection> expected;
    };
    const Case cases[] = {
        {"absent", nullptr, std::nullopt},
        {"complete", {{"min", 0}, {"max", 3}, {"value", 2}}, AltMonSelection{0, 3, 2}},
        {"only min and max", {{"min", 0}, {"max", 3}}, std::nullopt},
        {"value mistyped", {{"min", 0}, {"max", 3}, {"value", "2"}}, std::nullopt},
        {"value fractional", {{"min", 0}, {"max", 3}, {"value", 1.5}}, std::nullopt},
        {"not an object", "0..3", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json message = deviceMessage();
        if (c.altMon.is_null()) {
            properties(message).erase("AltMonSelection");
        } else {
            properties(message)["AltMonSelection"] = c.altMon;
        }
        const auto device = UADevice::decode(message);
        ASSERT_TRUE(device.ok()) << device.error();
        EXPECT_EQ(device->altMonSelection, c.expected);
    }
}

// 2^53 + 1 cannot be held exactly in a double, so a correct result shows the ID is read as a
// 64-bit integer. Both int64 limits are accepted, and 2^63, one past the maximum, makes decode
// fail.
TEST(UADevice, HardwareIdIsExactIn64Bits) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> id;
    };
    const Case cases[] = {
        {"9007199254740993", 9007199254740993LL},  // 2^53 + 1: not representable as a double
        {"-5", -5},
        {"-9007199254740993", -9007199254740993LL},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        json message = deviceMessage();
        // Going through json::parse gives each number the integer kind the JSON parser picks for
        // that text, as a message read off the wire would have, rather than the kind a C++ literal
        // would produce.
        properties(message)["DeviceHwID"] = {{"value", json::parse(c.text)}};
        const auto device = UADevice::decode(message);
        ASSERT_EQ(device.ok(), c.id.has_value());
        if (c.id) {
            EXPECT_EQ(device->deviceHwID, *c.id);
        }
    }
}

// Presets are picked by exact DeviceTypeID text. A lower-case name, a trailing space, an empty
// string or an unlisted model such as the x8 all leave both fields unset.
TEST(UADevice, SurroundPresetsPerModel) {
    const SurroundOption x4First{"Link Line 1-2 and Master Volume using Virtual 1-2",
                                 "14",
                                 "2",
                                 "14",
                                 "cue",
                                 "Line 1-2",
                                 "22"};
    const SurroundOption x4Second{"Link Line 3-4 and Master Volume using Virtual 3-4",
                                  "16",
                                  "3",
                                  "15",
                                  "cue",
                                  "Line 3-4",
                                  "22"};
    const SurroundOption twin{"Link Line 3-4 and Master Volume using Virtual 1-2",
                              "12",
                              "3",
                              "1",
                              "cue",
                              std::nullopt,
                              std::nullopt};
    // The MkII and X rows expect the Twin preset with talkback input "20" added. Every other
    // member is the same as the Twin's.
    SurroundOption twinWithTalkback = twin;
    twinWithTalkback.talkbackInput = "20";

    struct Case {
        const char* typeID;
        std::optional<std::string> spans;
        std::optional<std::vector<SurroundOption>> options;
    };
    const Case cases[] = {
        {"Apollo x4", "4", std::vector<SurroundOption>{x4First, x4Second}},
        {"Apollo Twin", "2", std::vector<SurroundOption>{twin}},
        {"Apollo Twin MkII", "2", std::vector<SurroundOption>{twinWithTalkback}},
        {"Apollo Twin X", "2", std::vector<SurroundOption>{twinWithTalkback}},
        {"Apollo x8", std::nullopt, std::nullopt},
        {"apollo twin x", std::nullopt, std::nullopt},
        {"Apollo Twin X ", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeID);
        const auto device = UADevice::decode(deviceMessage(c.typeID));
        ASSERT_TRUE(device.ok()) << device.error();
        EXPECT_EQ(device->surroundMaxSpansSetup, c.spans);
        EXPECT_EQ(device->surroundOptions, c.options);
    }
}

// The type string only labels inputs so that the ordering test can tell them apart.
Input inputNumbered(std::optional<long long> number, std::string type = "") {
    Input input;
    input.InputPath = number;
    input.IOTypeValue = std::move(type);
    return input;
}

// Each insert keeps the list ascending by number. For 5, 1, 3 the result is 1, 3, 5.
TEST(UADevice, InsertingKeepsInputsAndCuesSortedByNumber) {
    UADevice device;
    for (const long long n : {5, 1, 3}) {
        device.insertInput(inputNumbered(n));
    }
    std::vector<long long> numbers;
    for (const auto& input : device.inputs) {
        numbers.push_back(*input.InputPath);
    }
    EXPECT_EQ(numbers, (std::vector<long long>{1, 3, 5}));

    // An absent number counts as 0; equal numbers keep their arrival order.
    UADevice stable;
    // Tracing the arrival order 2, absent, 0, -1: -1 sorts first, the absent number counts as 0
    // and came before the explicit 0, and 2 sorts last.
    stable.insertInput(inputNumbered(2, "two"));
    stable.insertInput(inputNumbered(std::nullopt, "absent"));
    stable.insertInput(inputNumbered(0, "zero"));
    stable.insertInput(inputNumbered(-1, "minus one"));
    std::vector<std::string> order;
    for (const auto& input : stable.inputs) {
        order.push_back(*input.IOTypeValue);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"minus one", "absent", "zero", "two"}));

    UADevice cues;
    cues.insertCue(Output{15, "Cue", std::nullopt, std::nullopt});
    cues.insertCue(Output{14, "Cue", std::nullopt, std::nullopt});
    // A cue with no OutputPath sorts as 0, so it lands ahead of 14 and 15.
    cues.insertCue(Output{std::nullopt, "Cue", std::nullopt, "first"});
    ASSERT_EQ(cues.cues.size(), 3u);
    EXPECT_FALSE(cues.cues[0].OutputPath.has_value());
    EXPECT_EQ(cues.cues[1].OutputPath, 14);
    EXPECT_EQ(cues.cues[2].OutputPath, 15);
}

// All paths come from multiUnitOrder 1. Output 4 gives the four monitor commands. Input 0 also
// gets IOType because IOTypeValues is set, while input 12 does not. The unnumbered input and the
// unnumbered cue produce nothing. AltMonSelection and both aux mutes follow at the end.
TEST(UADevice, UnsubscriptionCommandsSkipUnnumberedChannels) {
    UADevice device;
    device.multiUnitOrder = 1;
    device.monitorOutput = 4;
    Input analog = inputNumbered(0);
    analog.IOTypeValues = std::vector<std::string>{"Mic", "Line"};
    device.insertInput(analog);
    device.insertInput(inputNumbered(std::nullopt));
    device.insertInput(inputNumbered(12));
    device.insertCue(Output{14, "Cue", std::nullopt, std::nullopt});
    device.insertCue(Output{std::nullopt, "Cue", std::nullopt, std::nullopt});
    EXPECT_EQ(unsubscriptionCommands(device),
              (std::vector<std::string>{
                  "unsubscribe /devices/1/outputs/4/CRMonitorLevel/value",
                  "unsubscribe /devices/1/outputs/4/CRMonitorLevelTapered/value",
                  "unsubscribe /devices/1/outputs/4/MixToMono/value",
                  "unsubscribe /devices/1/outputs/4/Mute/value",
                  "unsubscribe /devices/1/inputs/0/Mute/value",
                  "unsubscribe /devices/1/inputs/0/preamps/0/48V/value",
                  "unsubscribe /devices/1/inputs/0/IOType/value",
                  "unsubscribe /devices/1/inputs/12/Mute/value",
                  "unsubscribe /devices/1/inputs/12/preamps/0/48V/value",
                  "unsubscribe /devices/1/outputs/14/MixInSource/value",
                  "unsubscribe /devices/1/AltMonSelection/value",
                  "unsubscribe /devices/1/auxs/0/Mute/value",
                  "unsubscribe /devices/1/auxs/1/Mute/value",
              }));
}

TEST(UADevice, DumpNamesEveryFieldOnOneLine) {
    auto decoded = UADevice::decode(deviceMessage("Apollo Twin"));
    ASSERT_TRUE(decoded.ok());
    // The value is moved out of the result so the test can edit the decoded device.
    UADevice device = std::move(decoded).value();
    device.monitorOutput = 1;
    device.auxs[1].Mute = true;
    // Optionals that are unset print as nil and strings are quoted. The surround fields come from
    // decoding "Apollo Twin", and only aux 1 has Mute set.
    EXPECT_EQ(
        dump(device),
        R"(UADevice(deviceHwID: 123456, deviceOnline: true, deviceName: "Apollo x4", multiUnitOrder: 0, )"
        R"(deviceTypeID: "Apollo Twin", altMonSelection: AltMonSelection(min: 0, max: 2, value: 1), )"
        R"(isMultiUnitMonitor: false, monitorOutput: 1, surroundMaxSpansSetup: "2", )"
        R"(surroundOptions: [SurroundOption(title: "Link Line 3-4 and Master Volume using Virtual 1-2", )"
        R"(virtual: "12", send: "3", cue: "1", cueValue: "cue", cueOutputDestinationValue: nil, )"
        R"(talkbackInput: nil)], inputs: [], cues: [], auxs: [Aux(Mute: nil), Aux(Mute: true)]))");

    // Assigning deviceTypeID directly skips decoding, and this device has no AltMonSelection, so
    // both optionals print as nil.
    UADevice other;
    other.deviceTypeID = "Apollo x8";
    EXPECT_NE(dump(other).find("altMonSelection: nil"), std::string::npos);
    EXPECT_NE(dump(other).find("surroundOptions: nil"), std::string::npos);
}

}  // namespace
}  // namespace fadewell
