/*
 * Unit tests of the settings operations over an in-memory store, a recording store and the real
 * file store. They cover loading the volume increment, where only exact stored values are kept and
 * anything else is replaced by large. They also cover the boolean settings, per-device records
 * stored as JSON data under decimal hardware ids, and the preparation steps run before
 * preferences. The recording store logs every write and removal in order, so tests can check both
 * what was written and what was left alone. Log lines are compared exactly, including the empty
 * lines the device-record code writes.
 */
#include "settings/SettingsOperations.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/MemorySettingsStore.h"
#include "common/TemporaryFolder.h"
#include "common/TestSupport.h"
#include "model/VolumeIncrement.h"
#include "settings/FileSettingsStore.h"
#include "settings/SettingsKeys.h"

namespace fadewell {
namespace {

using test::CapturingLog;
using Lines = std::vector<std::string>;

// Comparing bit patterns makes the float checks exact rather than approximate.
std::uint32_t bitsOf(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// Builds data values from text, for records that should be decoded as JSON.
SettingsBlob blobOf(std::string_view text) {
    return SettingsBlob(text.begin(), text.end());
}

// A memory store that also records every write and removal, in order.
class RecordingSettingsStore final : public SettingsStore {
  public:
    // Reads are passed through and not recorded.
    std::optional<SettingsValue> object(std::string_view key) const override {
        return inner.object(key);
    }
    // Records the key, adding the value only for Booleans; other values are checked through inner.
    void set(std::string_view key, SettingsValue value) override {
        std::string what = "set " + std::string(key);
        if (const bool* b = std::get_if<bool>(&value)) {
            what += *b ? " true" : " false";
        }
        operations.push_back(what);
        inner.set(key, std::move(value));
    }
    void remove(std::string_view key) override {
        operations.push_back("remove " + std::string(key));
        inner.remove(key);
    }

    // Tests seed values through inner directly, so seeding does not appear in operations.
    MemorySettingsStore inner;
    std::vector<std::string> operations;
};

TEST(LoadVolumeIncrement, KeepsOnlyAnExactRawValueAndOtherwiseWritesLarge) {
    // The bit pattern written whenever the stored increment is not accepted.
    const std::uint32_t largeBits = 0x3D17B426;
    struct Case {
        const char* name;
        std::optional<SettingsValue> stored;
        VolumeIncrement expected;
        bool found;
    };
    // Only a float equal to one of the three raw increments is kept; a near value, zero, an absent
    // key or a wrong type each falls back to large.
    const Case cases[] = {
        {"small", rawValue(VolumeIncrement::small), VolumeIncrement::small, true},
        {"medium", rawValue(VolumeIncrement::medium), VolumeIncrement::medium, true},
        {"large", rawValue(VolumeIncrement::large), VolumeIncrement::large, true},
        {"0.025", 0.025F, VolumeIncrement::large, false},
        {"one step off medium", std::nextafter(rawValue(VolumeIncrement::medium), 1.0F),
         VolumeIncrement::large, false},
        {"zero", 0.0F, VolumeIncrement::large, false},
        {"absent", std::nullopt, VolumeIncrement::large, false},
        {"Boolean", true, VolumeIncrement::large, false},
        {"text", std::string("0.018518519"), VolumeIncrement::large, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSettingsStore store;
        if (c.stored) {
            store.inner.set("VolumeIncrement", *c.stored);
        }
        CapturingLog log;
        EXPECT_EQ(loadVolumeIncrement(store, log.log()), c.expected);
        if (c.found) {
            EXPECT_EQ(log.lines(), Lines{"Found a saved Volume Increment"});
            // A found increment is only read, never rewritten.
            EXPECT_TRUE(store.operations.empty());
        } else {
            EXPECT_EQ(log.lines(), Lines{"Didn't find a saved Volume Increment"});
            // The fallback is written exactly once, as a float with the large bit pattern.
            EXPECT_EQ(store.operations, Lines{"set VolumeIncrement"});
            EXPECT_EQ(bitsOf(std::get<float>(*store.object("VolumeIncrement"))), largeBits);
        }
    }
}

TEST(SettingsOperations, PickerAndToggleChangesPrintAndStore) {
    MemorySettingsStore store;
    CapturingLog log;
    setVolumeIncrement(store, log.log(), VolumeIncrement::small);
    EXPECT_EQ(bitsOf(store.floatValue("VolumeIncrement")), 0x3C97B426U);
    setVolumeIncrement(store, log.log(), VolumeIncrement::medium);
    EXPECT_EQ(bitsOf(store.floatValue("VolumeIncrement")), 0x3CCA4588U);
    // Storing false still creates the key, so a false setting is not treated as absent.
    setOnScreenDisplay(store, log.log(), false);
    EXPECT_TRUE(store.contains("onScreenVolumeDisplay"));
    EXPECT_FALSE(store.boolValue("onScreenVolumeDisplay"));
    setOnScreenDisplay(store, log.log(), true);
    EXPECT_TRUE(store.boolValue("onScreenVolumeDisplay"));
    EXPECT_EQ(log.lines(), (Lines{"New value of selected volume incremenet is: small",
                                  "New value of selected volume incremenet is: medium",
                                  "New value of on screen volume display is: false",
                                  "New value of on screen volume display is: true"}));
}

// Only a real Boolean true counts; a missing key or the string "true" reads as false.
TEST(SettingsOperations, FunctionKeyAssignmentReadsTheBoolean) {
    MemorySettingsStore store;
    EXPECT_FALSE(loadFunctionKeyAssignment(store));
    store.set("assignFunctionToSystem", true);
    EXPECT_TRUE(loadFunctionKeyAssignment(store));
    store.set("assignFunctionToSystem", std::string("true"));
    EXPECT_FALSE(loadFunctionKeyAssignment(store));
}

TEST(DeviceSettings, TwoHardwareIdsKeepSeparateRecords) {
    MemorySettingsStore store;
    CapturingLog log;
    // Fields in order: default volume, secondary volume, surround support.
    const SavedUASettings twin{-12.5, -30.0, true};
    const SavedUASettings arrow{-6.0, -45.25, false};
    // Ids beyond 32 bits and negative ids each keep their own record.
    EXPECT_TRUE(saveDeviceSettings(store, log.log(), 1234567890123, twin));
    EXPECT_TRUE(saveDeviceSettings(store, log.log(), -42, arrow));
    EXPECT_EQ(log.lines(), (Lines{"saved device successfully", "saved device successfully"}));

    // Stored as data under the plain decimal ids.
    ASSERT_TRUE(store.data("1234567890123"));
    ASSERT_TRUE(store.data("-42"));
    EXPECT_EQ(
        nlohmann::json::parse(*store.data("-42")),
        (nlohmann::json{
            {"defaultVolume", -6.0}, {"secondaryVolume", -45.25}, {"surroundSupport", false}}));

    log.clear();
    EXPECT_EQ(loadDeviceSettings(store, log.log(), "Apollo Twin", 1234567890123), twin);
    EXPECT_EQ(loadDeviceSettings(store, log.log(), "Arrow", -42), arrow);
    // An id with no record returns nullopt and logs nothing; each found record logs an empty line,
    // then the values.
    EXPECT_EQ(loadDeviceSettings(store, log.log(), "Apollo x8", 42), std::nullopt);
    EXPECT_EQ(log.lines(),
              (Lines{"",
                     "Found a saved Apollo Twin in defaults SavedUASettings(defaultVolume: -12.5, "
                     "secondaryVolume: -30.0, surroundSupport: true)",
                     "",
                     "Found a saved Arrow in defaults SavedUASettings(defaultVolume: -6.0, "
                     "secondaryVolume: -45.25, surroundSupport: false)"}));
}

// A data value that cannot be decoded returns nullopt, logs an empty line and a "Parse error"
// message, and is left in the store. A value that is not data counts as absent and is not logged.
TEST(DeviceSettings, UndecodableRecordIsLoggedAndKept) {
    struct Case {
        const char* name;
        SettingsValue stored;
        bool logged;
    };
    const Case cases[] = {
        {"not JSON", blobOf("{\"defaultVolume\":"), true},
        {"member missing", blobOf(R"({"defaultVolume":-1.0,"secondaryVolume":-2.0})"), true},
        {"text volume",
         blobOf(R"({"defaultVolume":"-1","secondaryVolume":-2,"surroundSupport":true})"), true},
        {"empty data", SettingsBlob{}, true},
        // Not data at all: the key counts as absent.
        {"string",
         std::string(R"({"defaultVolume":-1,"secondaryVolume":-2,"surroundSupport":true})"), false},
        {"Boolean", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySettingsStore store;
        store.set("99", c.stored);
        CapturingLog log;
        EXPECT_EQ(loadDeviceSettings(store, log.log(), "Apollo Solo", 99), std::nullopt);
        const Lines lines = log.lines();
        if (c.logged) {
            ASSERT_EQ(lines.size(), 2U);
            EXPECT_EQ(lines[0], "");
            EXPECT_TRUE(lines[1].starts_with("Parse error: ")) << lines[1];
            EXPECT_TRUE(lines[1].ends_with(".")) << lines[1];
            // The parse message must have text between the prefix and the final period.
            EXPECT_GT(lines[1].size(), std::string("Parse error: .").size());
        } else {
            EXPECT_TRUE(lines.empty());
        }
        EXPECT_TRUE(store.contains("99"));
    }
}

// NaN cannot be encoded, so the save returns false and writes nothing. The older record stays
// loadable.
TEST(DeviceSettings, RecordThatCannotBeEncodedWritesNothing) {
    RecordingSettingsStore store;
    store.inner.set("5",
                    blobOf(R"({"defaultVolume":-1,"secondaryVolume":-2,"surroundSupport":true})"));
    CapturingLog log;
    const SavedUASettings bad{std::numeric_limits<double>::quiet_NaN(), -37.0, false};
    EXPECT_FALSE(saveDeviceSettings(store, log.log(), 5, bad));
    EXPECT_TRUE(store.operations.empty());
    const Lines lines = log.lines();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0], "");
    EXPECT_TRUE(lines[1].starts_with("Encoding error: ")) << lines[1];
    EXPECT_TRUE(lines[1].ends_with(".")) << lines[1];
    EXPECT_EQ(loadDeviceSettings(store, log.log(), "Apollo", 5),
              (SavedUASettings{-1.0, -2.0, true}));
}

// Without a registry callback, bound shortcuts are cleared by writing false. The two keys are then
// removed, and the missing display toggle is created as true, in that order.
TEST(PrepareSettingsForPreferences, StepsRunInOrderWithTheirLines) {
    RecordingSettingsStore store;
    store.inner.set("relayVolumeShortcuts", true);
    store.inner.set("unmuteWhenChangingVolume", false);
    store.inner.set("KeyboardShortcuts_toggleMuteS",
                    std::string(R"({"carbonKeyCode":109,"carbonModifiers":256})"));
    // An undecodable shortcut is neither cleared nor removed.
    store.inner.set("KeyboardShortcuts_volumeDownS", std::string("not a shortcut"));
    store.inner.set("KeyboardShortcuts_volumeUpS",
                    std::string(R"({"carbonKeyCode":111,"carbonModifiers":768})"));
    CapturingLog log;

    EXPECT_TRUE(prepareSettingsForPreferences(store, log.log(), true));

    EXPECT_EQ(log.lines(),
              (Lines{"LaunchAtLogin: true", "Key for onScreenVolumeDisplay Does Not Exist"}));
    // Only bound shortcuts are cleared (an unbound or undecodable one is left as it is).
    EXPECT_EQ(store.operations,
              (Lines{"set KeyboardShortcuts_toggleMuteS false",
                     "set KeyboardShortcuts_volumeUpS false", "remove relayVolumeShortcuts",
                     "remove unmuteWhenChangingVolume", "set onScreenVolumeDisplay true"}));
    EXPECT_FALSE(store.contains("relayVolumeShortcuts"));
    EXPECT_FALSE(store.contains("unmuteWhenChangingVolume"));
    EXPECT_EQ(store.string("KeyboardShortcuts_volumeDownS"), "not a shortcut");
}

// With a callback, each of the three shortcut names is passed without its prefix, in this order,
// even when none is stored. The result is the stored toggle, and a stored value of the wrong type
// is replaced by true.
TEST(PrepareSettingsForPreferences, ExistingToggleIsKeptAndTheRegistryClearsShortcuts) {
    struct Case {
        const char* name;
        std::optional<SettingsValue> stored;
        bool launchAtLogin;
        Lines lines;
        bool toggle;
    };
    const Case cases[] = {
        {"stored false",
         false,
         false,
         {"LaunchAtLogin: false", "Key for onScreenVolumeDisplay Does Exist"},
         false},
        {"stored true",
         true,
         true,
         {"LaunchAtLogin: true", "Key for onScreenVolumeDisplay Does Exist"},
         true},
        {"wrong type counts as missing",
         std::string("off"),
         false,
         {"LaunchAtLogin: false", "Key for onScreenVolumeDisplay Does Not Exist"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSettingsStore store;
        if (c.stored) {
            store.inner.set("onScreenVolumeDisplay", *c.stored);
        }
        CapturingLog log;
        std::vector<std::string> unbound;
        const bool toggle = prepareSettingsForPreferences(
            store, log.log(), c.launchAtLogin,
            [&](std::string_view name) { unbound.emplace_back(name); });
        EXPECT_EQ(toggle, c.toggle);
        EXPECT_EQ(log.lines(), c.lines);
        EXPECT_EQ(unbound, (Lines{"toggleMuteS", "volumeDownS", "volumeUpS"}));
        // After preparation the stored toggle equals the returned one.
        EXPECT_EQ(store.boolValue("onScreenVolumeDisplay"), c.toggle);
    }
}

// A first run against the real file store, then a second run reading what the first left.
TEST(SettingsFirstRun, DefaultsAreCreatedAndFoundOnTheNextRun) {
    test::TemporaryFolder folder;
    const auto path = FileSettingsStore::defaultPath(folder.path().c_str(), nullptr);
    ASSERT_TRUE(path);
    CapturingLog log;
    {
        FileSettingsStore store(*path, log.log());
        EXPECT_EQ(loadVolumeIncrement(store, log.log()), VolumeIncrement::large);
        EXPECT_FALSE(loadFunctionKeyAssignment(store));
        EXPECT_TRUE(prepareSettingsForPreferences(store, log.log(), false));
        EXPECT_EQ(loadDeviceSettings(store, log.log(), "Apollo Twin", 77), std::nullopt);
        EXPECT_EQ(log.lines(),
                  (Lines{"Didn't find a saved Volume Increment", "LaunchAtLogin: false",
                         "Key for onScreenVolumeDisplay Does Not Exist"}));
    }
    log.clear();
    FileSettingsStore store(*path, log.log());
    // The first run's fallback increment was saved with the large bit pattern.
    EXPECT_EQ(bitsOf(store.floatValue("VolumeIncrement")), 0x3D17B426U);
    EXPECT_TRUE(store.boolValue("onScreenVolumeDisplay"));
    // Loading the function-key setting reads it without creating it.
    EXPECT_FALSE(store.contains("assignFunctionToSystem"));
    EXPECT_EQ(loadVolumeIncrement(store, log.log()), VolumeIncrement::large);
    EXPECT_TRUE(prepareSettingsForPreferences(store, log.log(), true));
    EXPECT_EQ(log.lines(), (Lines{"Found a saved Volume Increment", "LaunchAtLogin: true",
                                  "Key for onScreenVolumeDisplay Does Exist"}));
}

}  // namespace
}  // namespace fadewell
