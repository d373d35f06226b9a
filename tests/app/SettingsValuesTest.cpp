/*
 * Pins the stored form of settings values. The three volume increments map to and from exact float
 * bit patterns and names, and device keys are plain decimal. The key table has unique names and
 * known defaults, and a typed read of MemorySettingsStore treats a value of another type as
 * absent. SavedUASettings round-trips through a JSON object with exactly three members. Each
 * table-driven test loops over a Case array under SCOPED_TRACE so a failure names its row, and no
 * test shares state with another.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

#include "common/MemorySettingsStore.h"
#include "model/VolumeIncrement.h"
#include "settings/SavedUASettings.h"
#include "settings/SettingsKeys.h"

namespace fadewell {
namespace {

// Each increment is checked both ways. rawValue must produce the exact bit pattern and also equal
// the float computed from the fraction, and volumeIncrementFromRawValue must map that pattern back
// to the same case.
TEST(VolumeIncrement, RawValuesAreTheNearestFloatsToTheFractions) {
    struct Case {
        VolumeIncrement increment;
        std::uint32_t bits;
        float fraction;
        const char* caseName;
        const char* displayName;
    };
    const Case cases[] = {
        {VolumeIncrement::small, 0x3C97B426, 1.0F / 54.0F, "small", "Small"},
        {VolumeIncrement::medium, 0x3CCA4588, 2.0F / 81.0F, "medium", "Medium"},
        {VolumeIncrement::large, 0x3D17B426, 1.0F / 27.0F, "large", "Large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caseName);
        // Comparing as integers means a one-ulp difference fails here, where no float tolerance
        // could hide it.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(rawValue(c.increment)), c.bits);
        EXPECT_EQ(rawValue(c.increment), c.fraction);
        // Decoding starts from the stored bit pattern, not from the computed fraction, so the
        // stored form is what gets tested.
        EXPECT_EQ(volumeIncrementFromRawValue(std::bit_cast<float>(c.bits)), c.increment);
        EXPECT_EQ(caseName(c.increment), c.caseName);
        EXPECT_EQ(displayName(c.increment), c.displayName);
    }
}

// Lookup needs the exact value. The floats one step either side of large, its negation, both zeros
// and NaN all give nullopt. NaN is included because it compares unequal to every float, itself
// too.
TEST(VolumeIncrement, OnlyTheExactBitPatternsMatch) {
    const float large = rawValue(VolumeIncrement::large);
    const float others[] = {
        0.025F,  // close to medium, but not it
        0.0F,
        -0.0F,
        std::nextafter(large, 1.0F),
        std::nextafter(large, 0.0F),
        -large,
        std::numeric_limits<float>::quiet_NaN(),
    };
    for (const float value : others) {
        // The trace shows bits rather than the float so that 0.0 and -0.0 can be told apart in
        // failure output.
        SCOPED_TRACE(std::bit_cast<std::uint32_t>(value));
        EXPECT_EQ(volumeIncrementFromRawValue(value), std::nullopt);
    }
}

// The min row matters because its magnitude, 9223372036854775808, has no positive int64. Any
// formatting that negated the id first would overflow.
TEST(SettingsKeys, DeviceKeyIsPlainDecimalWithMinusForNegativeIds) {
    struct Case {
        std::int64_t id;
        const char* key;
    };
    const Case cases[] = {
        {0, "0"},
        {7, "7"},
        {-1, "-1"},
        {1234567890123, "1234567890123"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(deviceSettingsKey(c.id), c.key);
    }
}

// A shortcut key is the prefix plus the name verbatim, spaces kept.
TEST(SettingsKeys, TableNamesAndDefaults) {
    EXPECT_EQ(keyboardShortcutKey("volumeUp"), "KeyboardShortcuts_volumeUp");
    EXPECT_EQ(keyboardShortcutKey("Analog 1 Phantom"), "KeyboardShortcuts_Analog 1 Phantom");

    // set::insert reports false in .second for a repeated name, so every name in
    // settings_keys::all must be distinct, and the message names any repeat.
    std::set<std::string_view> names;
    for (const SettingsKey& key : settings_keys::all) {
        EXPECT_TRUE(names.insert(key.name).second) << "duplicate " << key.name;
    }
    // The volume increment default is checked by bits and equals the large increment's pattern
    // from the first test.
    EXPECT_EQ(
        std::bit_cast<std::uint32_t>(std::get<float>(settings_keys::volumeIncrement.defaultValue)),
        0x3D17B426U);
    EXPECT_TRUE(std::get<bool>(settings_keys::onScreenVolumeDisplay.defaultValue));
    EXPECT_FALSE(std::get<bool>(settings_keys::assignFunctionToSystem.defaultValue));
}

// Every typed read against every stored type: only the matching type reads as present.
TEST(SettingsStoreTypedReads, ValueOfAnotherTypeReadsAsAbsent) {
    MemorySettingsStore store;
    store.set("bool", true);
    store.set("float", 0.5F);
    store.set("string", std::string("text"));
    store.set("data", SettingsBlob{1, 2, 3});
    store.set("dictionary", nlohmann::json{{"uid", nlohmann::json::array({"Name", true})}});
    store.set("array", nlohmann::json::array({1, 2}));

    struct Case {
        const char* key;
        bool boolean;
        float number;
        bool hasDictionary;
        bool hasString;
        bool hasData;
    };
    // Each row gives what every reader should return for that key. boolValue and floatValue fall
    // back to false and 0.0, while dictionary, string and data are optional and simply empty.
    const Case cases[] = {
        {"bool", true, 0.0F, false, false, false},
        {"float", false, 0.5F, false, false, false},
        {"string", false, 0.0F, false, true, false},
        {"data", false, 0.0F, false, false, true},
        {"dictionary", false, 0.0F, true, false, false},
        {"array", false, 0.0F, false, false, false},  // JSON, but not a dictionary
        {"missing", false, 0.0F, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(store.boolValue(c.key), c.boolean);
        EXPECT_EQ(store.floatValue(c.key), c.number);
        EXPECT_EQ(store.dictionary(c.key).has_value(), c.hasDictionary);
        EXPECT_EQ(store.string(c.key).has_value(), c.hasString);
        EXPECT_EQ(store.data(c.key).has_value(), c.hasData);
        // contains reports a stored value of any type, so only the missing key gives false.
        EXPECT_EQ(store.contains(c.key), std::string_view(c.key) != "missing");
    }
    EXPECT_EQ(store.string("string"), "text");
    EXPECT_EQ(store.data("data"), (SettingsBlob{1, 2, 3}));
}

// ASSERT stops the test if encoding failed, since data would then hold an error and dereferencing
// it below would be invalid. The decoded value must equal the original.
TEST(SavedUASettings, EncodesExactlyTheThreeMembers) {
    const SavedUASettings settings{-12.5, -40.0, true};
    const auto data = encodeData(settings);
    ASSERT_TRUE(data) << data.error();
    const nlohmann::json object = nlohmann::json::parse(data->begin(), data->end());
    EXPECT_EQ(object, (nlohmann::json{{"defaultVolume", -12.5},
                                      {"secondaryVolume", -40.0},
                                      {"surroundSupport", true}}));
    EXPECT_EQ(decodeSavedUASettings(*data).value(), settings);
}

// The defaults are -20.0, -37.0 and false. Doubles print with at least one decimal place, as in
// 0.0, and otherwise with as many digits as they need, as in -6.25.
TEST(SavedUASettings, PrintedForm) {
    EXPECT_EQ(describe(SavedUASettings{}),
              "SavedUASettings(defaultVolume: -20.0, secondaryVolume: -37.0, surroundSupport: "
              "false)");
    EXPECT_EQ(describe(SavedUASettings{-6.25, 0.0, true}),
              "SavedUASettings(defaultVolume: -6.25, secondaryVolume: 0.0, surroundSupport: true)");
}

// NaN and infinity have no JSON number form, so encoding fails for either volume. The negated
// value -bad also covers negative infinity.
TEST(SavedUASettings, NonFiniteVolumesDoNotEncode) {
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(encodeData(SavedUASettings{bad, -37.0, false}));
        EXPECT_FALSE(encodeData(SavedUASettings{-20.0, -bad, false}));
    }
}

// Member order does not matter and an unknown member is ignored. Each of the three must still be
// present with its JSON type: a string, a null or the number 0 in place of a number or bool fails,
// as do a top-level array, truncated text and empty input. An integer such as -37 is accepted for
// a double. Every failure carries a non-empty error.
TEST(SavedUASettings, DecodeRequiresAllMembersWithTheirTypes) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {R"({"surroundSupport":false,"secondaryVolume":-37,"defaultVolume":-20})", true},
        {R"({"defaultVolume":-20.5,"secondaryVolume":-37.0,"surroundSupport":true,"extra":1})",
         true},
        {R"({"defaultVolume":-20.0,"secondaryVolume":-37.0})", false},
        {R"({"defaultVolume":-20.0,"surroundSupport":false})", false},
        {R"({"secondaryVolume":-37.0,"surroundSupport":false})", false},
        {R"({"defaultVolume":"-20","secondaryVolume":-37.0,"surroundSupport":false})", false},
        {R"({"defaultVolume":-20.0,"secondaryVolume":null,"surroundSupport":false})", false},
        {R"({"defaultVolume":-20.0,"secondaryVolume":-37.0,"surroundSupport":0})", false},
        {R"([-20.0,-37.0,false])", false},
        {R"({"defaultVolume":-20.0,)", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        // The blob is built from the text's bytes, the same form encodeData returns.
        const auto decoded = decodeSavedUASettings(SettingsBlob(text.begin(), text.end()));
        EXPECT_EQ(decoded.ok(), c.ok);
        if (!decoded) {
            EXPECT_FALSE(decoded.error().empty());
        }
    }
}

}  // namespace
}  // namespace fadewell
