/*
 * Table-driven tests of the record decoders and helpers in model/Records.h: splitting paths into
 * components, reading path numbers, and each record's decode, which returns a result with ok(),
 * error() and access to the record. The expected errors name the dotted member that failed and the
 * JSON type found in its place. Several decoders pull the input or output number from the path,
 * and Output's decode also writes log lines that are checked. The last test fixes the one-line
 * text that dump() gives for each record.
 */
#include "model/Records.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "common/TestSupport.h"

namespace fadewell {
namespace {

using nlohmann::json;

// Leading, trailing and doubled slashes never yield empty components, so "/" and "" both split
// into an empty list and "devices/0" needs no leading slash.
TEST(PathComponents, SplitsAtSlashesAndDropsEmptyPieces) {
    struct Case {
        const char* path;
        std::vector<std::string> components;
    };
    const Case cases[] = {
        {"/devices/0/inputs/3", {"devices", "0", "inputs", "3"}},
        {"/Version", {"Version"}},
        {"//devices//0/", {"devices", "0"}},
        {"devices/0", {"devices", "0"}},
        {"/", {}},
        {"", {}},
        {"/devices/0/inputs/2/preamps/0/48V/value",
         {"devices", "0", "inputs", "2", "preamps", "0", "48V", "value"}},
    };
    for (const auto& c : cases) {
        // Labels any failure with the path of the case that produced it.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(pathComponents(c.path), c.components);
    }
}

// Only an optional single sign and then digits across the whole text count; spaces, decimals,
// trailing letters or a second sign give nullopt. The range is exactly long long:
// "-9223372036854775808" is read, while "9223372036854775808", one past the maximum, is refused.
TEST(ParsePathNumber, OptionalSignThenDigitsOnly) {
    struct Case {
        const char* text;
        std::optional<long long> number;
    };
    const Case cases[] = {
        {"3", 3},
        {"12", 12},
        {"-2", -2},
        {"+4", 4},
        {"9223372036854775807", std::numeric_limits<long long>::max()},
        {"-9223372036854775808", std::numeric_limits<long long>::min()},
        {"9223372036854775808", std::nullopt},
        {"x", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"1.0", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"3a", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsePathNumber(c.text), c.number);
    }
}

// One decoding case: the message text, and the expected error text ("" when it decodes).
struct DecodeCase {
    // An empty error text marks a case that is expected to decode.
    const char* message;
    const char* error;
};

// Shared checker for the record types whose decode takes only the message.
template <class Record>
void expectDecodes(const DecodeCase& c) {
    SCOPED_TRACE(c.message);
    const auto result = Record::decode(json::parse(c.message));
    if (std::string(c.error).empty()) {
        EXPECT_TRUE(result.ok()) << result.error();
    } else {
        // ASSERT here returns from this helper, so a result that decoded when it should not have
        // is never asked for its error.
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.error);
    }
}

// Only "path" is checked: data may be any JSON or absent, and a message that is not an object
// fails with the "message:" prefix and the type it was.
TEST(PathModel, NeedsOnlyAStringPath) {
    const DecodeCase cases[] = {
        {R"({"path": "/devices/0", "data": [1, 2]})", ""},
        {R"({"path": "/x"})", ""},
        {R"({"data": true})", "path: required member missing"},
        {R"({"path": 3})", "path: expected a string, got number"},
        {R"({"path": null})", "path: expected a string, got null"},
        {R"(["path"])", "message: expected an object, got array"},
        {R"("just text")", "message: expected an object, got string"},
    };
    for (const auto& c : cases) {
        expectDecodes<PathModel>(c);
    }
    // The result's arrow operator gives access to the decoded record itself.
    EXPECT_EQ(PathModel::decode(json::parse(R"({"path": "/Version"})"))->path, "/Version");
}

// Extra members such as "other" are ignored, but data must be a JSON boolean: 1, "true" and null
// are each refused with the type found.
TEST(BoolJSON, AcceptsOnlyJsonBooleans) {
    const DecodeCase cases[] = {
        {R"({"path": "/TalkbackOn/value", "data": true})", ""},
        {R"({"path": "/TalkbackOn/value", "data": false, "other": 1})", ""},
        {R"({"path": "/TalkbackOn/value", "data": 1})", "data: expected a boolean, got number"},
        {R"({"path": "/TalkbackOn/value", "data": "true"})",
         "data: expected a boolean, got string"},
        {R"({"path": "/TalkbackOn/value", "data": null})", "data: expected a boolean, got null"},
        {R"({"path": "/TalkbackOn/value"})", "data: required member missing"},
        {R"({"data": true})", "path: required member missing"},
    };
    for (const auto& c : cases) {
        expectDecodes<BoolJSON>(c);
    }
    const auto record = BoolJSON::decode(json::parse(R"({"path": "/a/b", "data": true})"));
    ASSERT_TRUE(record.ok());
    EXPECT_EQ(*record, (BoolJSON{"/a/b", true}));
}

// Any JSON number with an integral value within signed 64 bits is accepted, even when written as
// 2.0 or 1e3. 9223372036854775808 and 18446744073709551615 lie above the int64 maximum, 1e19 is
// out of range, and 2.5 has a fraction.
TEST(IntJSON, IntegralNumbersWithin64Bits) {
    struct Case {
        const char* data;
        std::optional<std::int64_t> value;
    };
    const Case cases[] = {
        {"2", 2},
        {"-1", -1},
        {"0", 0},
        {"2.0", 2},
        {"1e3", 1000},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"1e19", std::nullopt},
        {"2.5", std::nullopt},
        {"true", std::nullopt},
        {"\"2\"", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        // The case's data text is pasted into the message verbatim, so "\"2\"" arrives as a JSON
        // string and null as JSON null.
        const auto result = IntJSON::decode(
            json::parse(std::string(R"({"path": "/devices/0/AltMonSelection/value", "data": )") +
                        c.data + "}"));
        // The error is streamed only when decoding failed, since only a failed result is asked for
        // its error.
        ASSERT_EQ(result.ok(), c.value.has_value()) << (result.ok() ? "" : result.error());
        if (c.value) {
            EXPECT_EQ(result->data, *c.value);
        }
    }
}

// An empty string is still a string and decodes; the error names the JSON type found, number or
// array.
TEST(StringJSON, AcceptsOnlyStrings) {
    const DecodeCase cases[] = {
        {R"({"path": "/devices/0/outputs/14/MixInSource/value", "data": "cue"})", ""},
        {R"({"path": "/p", "data": ""})", ""},
        {R"({"path": "/p", "data": 5})", "data: expected a string, got number"},
        {R"({"path": "/p", "data": ["a"]})", "data: expected a string, got array"},
    };
    for (const auto& c : cases) {
        expectDecodes<StringJSON>(c);
    }
}

// Both decoders read the same message. 1e39 is above the largest finite float, near 3.4e38, so
// only the double record accepts it, while a quoted number, a boolean and null fail for both.
TEST(VolumeRecords, NumbersReadAsFloatOrDouble) {
    struct Case {
        const char* data;
        bool floatOk;
        float floatValue;
        bool doubleOk;
        double doubleValue;
    };
    const Case cases[] = {
        {"0.5", true, 0.5f, true, 0.5},
        {"1", true, 1.0f, true, 1.0},
        {"0.537037", true, 0.537037f, true, 0.537037},
        {"-20", true, -20.0f, true, -20.0},
        {"-37.5", true, -37.5f, true, -37.5},
        {"1e39", false, 0, true, 1e39},
        {"\"0.5\"", false, 0, false, 0},
        {"true", false, 0, false, 0},
        {"null", false, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        const json message = json::parse(
            std::string(R"({"path": "/devices/0/outputs/4/x/value", "data": )") + c.data + "}");
        const auto asFloat = volumeFloatJSON::decode(message);
        const auto asDouble = volumeDoubleJSON::decode(message);
        ASSERT_EQ(asFloat.ok(), c.floatOk);
        ASSERT_EQ(asDouble.ok(), c.doubleOk);
        if (c.floatOk) {
            // Compared against the float literal, so the float record must hold the float nearest
            // the text, as 0.537037f shows.
            EXPECT_EQ(asFloat->data, c.floatValue);
        }
        if (c.doubleOk) {
            EXPECT_EQ(asDouble->data, c.doubleValue);
        }
    }
}

// data must be an object holding string members type and value; errors from inside it are named
// "data.type" or "data.value".
TEST(VersionJSON, NeedsTypeAndValueStrings) {
    const DecodeCase cases[] = {
        {R"({"path": "/Version", "data": {"type": "string", "value": "10.2.1"}})", ""},
        {R"({"path": "/Version", "data": {"value": "10.2.1"}})",
         "data.type: required member missing"},
        {R"({"path": "/Version", "data": {"type": "string", "value": 10}})",
         "data.value: expected a string, got number"},
        {R"({"path": "/Version", "data": "10.2.1"})", "data: expected an object, got string"},
    };
    for (const auto& c : cases) {
        expectDecodes<VersionJSON>(c);
    }
    const auto record = VersionJSON::decode(
        json::parse(R"({"path": "/Version", "data": {"type": "string", "value": "10.2.1"}})"));
    ASSERT_TRUE(record.ok());
    EXPECT_EQ(record->data.value, "10.2.1");
}

// Every member of the children object counts, whatever its name, and each must be an object whose
// members are strings; an error names the exact place, such as data.children.0.name.
TEST(ChildrenJSON, CountsChildrenOfAnyNameAndRejectsNonStringMembers) {
    struct Case {
        const char* data;
        std::optional<std::size_t> count;
        const char* error;
    };
    const Case cases[] = {
        {R"({"children": {"0": {}, "1": {}}})", 2, ""},
        {R"({"children": {"apollo": {"a": "b"}, "x": {}, "zz": {"k": ""}}})", 3, ""},
        {R"({"children": {}})", 0, ""},
        {R"({"children": {"0": {"name": 5}}})", std::nullopt,
         "data.children.0.name: expected a string, got number"},
        {R"({"children": {"0": "x"}})", std::nullopt,
         "data.children.0: expected an object, got string"},
        {R"({"children": ["0", "1"]})", std::nullopt,
         "data.children: expected an object, got array"},
        {R"({"other": {}})", std::nullopt, "data.children: required member missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        // Each case is wrapped in a message with the path "/devices".
        const auto result = childrenJSON::decode(
            json::parse(std::string(R"({"path": "/devices", "data": )") + c.data + "}"));
        ASSERT_EQ(result.ok(), c.count.has_value()) << (result.ok() ? "" : result.error());
        if (c.count) {
            EXPECT_EQ(result->data.children.size(), *c.count);
        } else {
            EXPECT_EQ(result.error(), c.error);
        }
    }
}

// Wraps properties as data.properties under the given path; the Output cases use it as well.
json inputMessage(const std::string& path, json properties) {
    return json{{"path", path}, {"data", {{"properties", std::move(properties)}}}};
}

// Input's fields run InputPath, IOTypeValues, IOTypeValue, IOTypeEnabled, Mute, phantomValue,
// phantomEnabled, as dump shows. Only Mute.value and a path of at least four components are
// required; each IOType member that is missing or mistyped becomes nullopt on its own without
// failing the decode.
TEST(Input, DecodesMuteAndOptionalTypeFields) {
    const json fullType = {
        {"value", "Mic"}, {"values", {"Mic", "Line", "Hi-Z"}}, {"enabled", true}};
    struct Case {
        const char* name;
        json message;
        std::optional<Input> expected;  // nullopt: the decoding fails
    };
    // In the mistyped case the list {"Mic", 1} is dropped whole because one entry is not a string,
    // and "//devices/0//inputs/7/" still reads input 7 once the empty pieces are gone.
    const Case cases[] = {
        {"full",
         inputMessage("/devices/0/inputs/3", {{"Mute", {{"value", false}}}, {"IOType", fullType}}),
         Input{3, std::vector<std::string>{"Mic", "Line", "Hi-Z"}, "Mic", true, false, std::nullopt,
               std::nullopt}},
        {"IOType missing", inputMessage("/devices/0/inputs/12", {{"Mute", {{"value", true}}}}),
         Input{12, std::nullopt, std::nullopt, std::nullopt, true, std::nullopt, std::nullopt}},
        {"IOType not an object",
         inputMessage("/devices/0/inputs/12", {{"Mute", {{"value", true}}}, {"IOType", "Mic"}}),
         Input{12, std::nullopt, std::nullopt, std::nullopt, true, std::nullopt, std::nullopt}},
        {"IOType members mistyped each on its own",
         inputMessage("/devices/0/inputs/1",
                      {{"Mute", {{"value", false}}},
                       {"IOType", {{"value", 3}, {"values", {"Mic", 1}}, {"enabled", "yes"}}}}),
         Input{1, std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt}},
        {"only IOType enabled",
         inputMessage("/devices/0/inputs/1",
                      {{"Mute", {{"value", false}}}, {"IOType", {{"enabled", false}}}}),
         Input{1, std::nullopt, std::nullopt, false, false, std::nullopt, std::nullopt}},
        {"non-numeric input path",
         inputMessage("/devices/0/inputs/x", {{"Mute", {{"value", true}}}}),
         Input{std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, std::nullopt,
               std::nullopt}},
        {"empty path pieces dropped",
         inputMessage("//devices/0//inputs/7/", {{"Mute", {{"value", true}}}}),
         Input{7, std::nullopt, std::nullopt, std::nullopt, true, std::nullopt, std::nullopt}},
        {"Mute missing", inputMessage("/devices/0/inputs/3", {{"IOType", fullType}}), std::nullopt},
        {"Mute value missing", inputMessage("/devices/0/inputs/3", {{"Mute", json::object()}}),
         std::nullopt},
        {"Mute value not a boolean",
         inputMessage("/devices/0/inputs/3", {{"Mute", {{"value", 0}}}}), std::nullopt},
        {"path too short", inputMessage("/devices/0/inputs", {{"Mute", {{"value", true}}}}),
         std::nullopt},
        {"properties missing", json{{"path", "/devices/0/inputs/3"}, {"data", json::object()}},
         std::nullopt},
        {"data missing", json{{"path", "/devices/0/inputs/3"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = Input::decode(c.message);
        ASSERT_EQ(result.ok(), c.expected.has_value()) << (result.ok() ? "" : result.error());
        if (c.expected) {
            // On a mismatch the decoded record is printed with dump for comparison.
            EXPECT_EQ(*result, *c.expected) << dump(*result);
        }
    }
}

// Errors carry the full dotted member path. In the short path case Mute.value is also wrong, yet
// the error reports the path ("/devices/0" gives 2 components), so the path is checked first.
TEST(Input, ErrorNamesTheMember) {
    const auto missing =
        Input::decode(inputMessage("/devices/0/inputs/3", {{"IOType", {{"value", "Mic"}}}}));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "data.properties.Mute: required member missing");
    const auto mistyped =
        Input::decode(inputMessage("/devices/0/inputs/3", {{"Mute", {{"value", 1}}}}));
    ASSERT_FALSE(mistyped.ok());
    EXPECT_EQ(mistyped.error(), "data.properties.Mute.value: expected a boolean, got number");
    const auto shortPath = Input::decode(inputMessage("/devices/0", {{"Mute", {{"value", 1}}}}));
    ASSERT_FALSE(shortPath.ok());
    EXPECT_EQ(shortPath.error(), "path: expected at least four components, got 2");
}

// Each successful decode logs two lines, whether a string MixInSource value and an all-string
// values list were found. A decode that fails on IOType or the path logs nothing, and a
// non-numeric output number leaves OutputPath nil without failing.
TEST(Output, DecodesTypeAndLogsWhatItFindsOfTheCueSource) {
    const char* const foundValue = "Found a MixInSourceValue Property";
    const char* const missingValue = "Couldn't find a MixInSourceValue Property";
    const char* const foundValues = "Found a MixInSourceValues Property";
    const char* const missingValues = "Couldn't find a MixInSourceValues Property";
    struct Case {
        const char* name;
        json message;
        std::optional<Output> expected;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"monitor with cue source",
         inputMessage("/devices/0/outputs/14",
                      {{"IOType", {{"value", "Cue"}}},
                       {"MixInSource", {{"value", "cue"}, {"values", {"cue", "mon"}}}}}),
         Output{14, "Cue", std::vector<std::string>{"cue", "mon"}, "cue"},
         {foundValue, foundValues}},
        {"MixInSource missing",
         inputMessage("/devices/0/outputs/4", {{"IOType", {{"value", "Monitor"}}}}),
         Output{4, "Monitor", std::nullopt, std::nullopt},
         {missingValue, missingValues}},
        {"only the value",
         inputMessage("/devices/0/outputs/15",
                      {{"IOType", {{"value", "Cue"}}}, {"MixInSource", {{"value", "mix"}}}}),
         Output{15, "Cue", std::nullopt, "mix"},
         {foundValue, missingValues}},
        {"mistyped value, list with a non-string",
         inputMessage("/devices/0/outputs/15",
                      {{"IOType", {{"value", "Cue"}}},
                       {"MixInSource", {{"value", 2}, {"values", {"cue", false}}}}}),
         Output{15, "Cue", std::nullopt, std::nullopt},
         {missingValue, missingValues}},
        {"MixInSource not an object",
         inputMessage("/devices/0/outputs/x",
                      {{"IOType", {{"value", "Line"}}}, {"MixInSource", "cue"}}),
         Output{std::nullopt, "Line", std::nullopt, std::nullopt},
         {missingValue, missingValues}},
        {"IOType missing",
         inputMessage("/devices/0/outputs/4", {{"MixInSource", {{"value", "cue"}}}}),
         std::nullopt,
         {}},
        {"IOType value not a string",
         inputMessage("/devices/0/outputs/4", {{"IOType", {{"value", 1}}}}),
         std::nullopt,
         {}},
        {"path too short",
         inputMessage("/devices/0/outputs", {{"IOType", {{"value", "Cue"}}}}),
         std::nullopt,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log per case, so the lines compared come only from this one decode.
        test::CapturingLog log;
        const auto result = Output::decode(c.message, log.log());
        ASSERT_EQ(result.ok(), c.expected.has_value()) << (result.ok() ? "" : result.error());
        if (c.expected) {
            EXPECT_EQ(*result, *c.expected) << dump(*result);
        }
        EXPECT_EQ(log.lines(), c.lines);
    }
}

TEST(RecordDump, OneLineWithTypeNameAndEveryField) {
    struct Case {
        std::string actual;
        const char* expected;
    };
    const Case cases[] = {
        {dump(PathModel{"/devices/0"}), R"(PathModel(path: "/devices/0"))"},
        {dump(BoolJSON{"/TalkbackOn/value", true}),
         R"(BoolJSON(path: "/TalkbackOn/value", data: true))"},
        {dump(IntJSON{"/devices/0/AltMonSelection/value", -2}),
         R"(IntJSON(path: "/devices/0/AltMonSelection/value", data: -2))"},
        {dump(StringJSON{"/p", "say \"hi\"\nnow"}),
         R"(StringJSON(path: "/p", data: "say \"hi\"\nnow"))"},
        {dump(volumeFloatJSON{"/p", 0.5f}), R"(volumeFloatJSON(path: "/p", data: 0.5))"},
        {dump(volumeDoubleJSON{"/p", -20.0}), R"(volumeDoubleJSON(path: "/p", data: -20.0))"},
        {dump(VersionJSON{"/Version", {"string", "10.2"}}),
         R"(VersionJSON(path: "/Version", data: StringValue(type: "string", value: "10.2")))"},
        {dump(childrenJSON{"/devices", {{{"0", {}}, {"1", {{"a", "b"}}}}}}),
         R"(childrenJSON(path: "/devices", data: Children(children: ["0": [:], "1": ["a": "b"]])))"},
        {dump(childrenJSON{"/devices", {}}),
         R"(childrenJSON(path: "/devices", data: Children(children: [:])))"},
        {dump(Input{3, std::vector<std::string>{"Mic", "Line"}, "Mic", true, false, std::nullopt,
                    true}),
         R"(Input(InputPath: 3, IOTypeValues: ["Mic", "Line"], IOTypeValue: "Mic", IOTypeEnabled: true, Mute: false, phantomValue: nil, phantomEnabled: true))"},
        {dump(Output{4, "Monitor", std::nullopt, std::nullopt}),
         R"(Output(OutputPath: 4, IOType: "Monitor", MixInSourceValues: nil, MixInSourceValue: nil))"},
        {dump(PathModel{std::string("a\x01"
                                    "b")}),
         R"(PathModel(path: "a\u{01}b"))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.actual, c.expected);
        // Even the string holding a newline must come out as one line, which is why it is escaped.
        EXPECT_EQ(c.actual.find('\n'), std::string::npos);
    }
}

}  // namespace
}  // namespace fadewell
