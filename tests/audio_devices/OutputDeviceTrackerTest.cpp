/*
 * Tests OutputDeviceTracker, which decides whether the default output counts as the interface and
 * keeps a ticked list of output devices. Also tests CheckView, which writes one row's tick into
 * the saved-devices dictionary. The fixture wires a capturing log, a FakeAudioSystem and an
 * in-memory store into one tracker. Tests steer the fake and the store, then check the decision,
 * the list, the stored JSON and the log lines. Saved devices form a JSON object mapping a uid to a
 * [name, ticked] pair. The tracker rereads ticks at every decision but copies them into its list
 * only on refresh.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FakeAudioSystem.h"
#include "audio_devices/CheckView.h"
#include "audio_devices/OutputDeviceTracker.h"
#include "common/MemorySettingsStore.h"
#include "common/TestSupport.h"
#include "settings/SettingsKeys.h"

namespace fadewell::test {
namespace {

using json = nlohmann::json;
using Step = AudioSystemFailure::Step;
using Lines = std::vector<std::string>;

const std::string savedKey{settings_keys::savedAudioDevices.name};

class OutputDeviceTrackerTest : public ::testing::Test {
  protected:
    void store(SettingsValue value) { defaults.set(savedKey, std::move(value)); }
    std::optional<json> stored() const { return defaults.dictionary(savedKey); }

    CapturingLog log;
    FakeAudioSystem audio;
    MemorySettingsStore defaults;
    // Members initialise in declaration order, so the log, fake and store already exist when the
    // tracker is built from them.
    OutputDeviceTracker tracker{log.log(), audio, defaults};
};

// One row of the decision table: the default output name or the failure that replaces it, what is
// saved under the key, the expected answer and the log lines expected.
struct DecisionCase {
    const char* label;
    AudioDeviceName defaultOutput;
    std::optional<SettingsValue> saved;
    bool expected;
    Lines lines;
};

// A default name counts when it contains the interface words, case-sensitive, whatever the ticks
// say. It also counts when it contains the name of any ticked entry as a substring, even an entry
// whose uid matches no present device. Only a two-element array of a string then true is a ticked
// entry: extra elements, 1, "true" or an object with keys 0 and 1 are skipped. When the default
// output or its name can't be read, the answer is false and three lines are logged, starting with
// an empty one.
TEST_F(OutputDeviceTrackerTest, DecidesFromTheDefaultOutputNameAndTheTickedNames) {
    const json studioAggTicked = {{"agg-uid", {"Studio Agg", true}}};
    const DecisionCase cases[] = {
        {"interface name, nothing saved", "Universal Audio Thunderbolt", std::nullopt, true, {}},
        {"interface name counts whatever the ticks say",
         "Apollo Universal Audio Twin",
         json{{"ua", {"Apollo Universal Audio Twin", false}}},
         true,
         {}},
        {"case-sensitive interface words", "universal audio thunderbolt", std::nullopt, false, {}},
        {"ticked device by its own name", "Studio Agg", studioAggTicked, true, {}},
        {"another device whose name contains the ticked name",
         "Studio Agg 2",
         studioAggTicked,
         true,
         {}},
        {"ticked entry of a removed device still counts",
         "My Studio Agg",
         studioAggTicked,
         true,
         {}},
        {"default name shorter than the ticked name", "Studio", studioAggTicked, false, {}},
        {"case-sensitive ticked name", "studio agg", studioAggTicked, false, {}},
        {"unticked entry never counts",
         "Studio Agg",
         json{{"agg-uid", {"Studio Agg", false}}},
         false,
         {}},
        {"malformed entries are skipped",
         "Studio Agg",
         json{{"a", json::array({"Studio Agg"})},
              {"b", {"Studio Agg", "true"}},
              {"c", "Studio Agg"},
              {"d", {true, "Studio Agg"}},
              {"e", {"Studio Agg", true, true}},
              {"f", json::object({{"0", "Studio Agg"}, {"1", true}})},
              {"g", {"Studio Agg", 1}}},
         false,
         {}},
        {"a good entry among malformed ones",
         "Studio Agg",
         json{{"a", json::array({"Studio Agg"})}, {"b", {"Studio Agg", true}}, {"c", 7}},
         true,
         {}},
        {"saved devices of the wrong type",
         "Studio Agg",
         SettingsValue{std::string("Studio Agg")},
         false,
         {}},
        {"no default output",
         AudioSystemFailure{Step::defaultDevice, 6},
         studioAggTicked,
         false,
         {"", "unable to fetch the default output device", "Error- no device name"}},
        {"default output without a readable name",
         AudioSystemFailure{Step::deviceName, 5},
         studioAggTicked,
         false,
         {"", "unable to fetch device name", "Error- no device name"}},
    };
    for (const DecisionCase& c : cases) {
        SCOPED_TRACE(c.label);
        log.clear();
        // Removing the key first stops a row with nothing saved from seeing the previous row's
        // dictionary.
        defaults.remove(savedKey);
        if (c.saved) {
            store(*c.saved);
        }
        audio.setDefaultOutputDeviceName(c.defaultOutput);
        EXPECT_EQ(tracker.defaultOutputIsInterface(), c.expected);
        EXPECT_EQ(log.lines(), c.lines);
    }
}

// Refresh keeps the audio system's order and drops devices with zero output channels, no name or
// no UID. A tick comes only from the entry under the device's exact uid. The entry Agg does not
// affect agg, and a non-boolean flag such as "yes" reads as unticked. Saved uids with no present
// device are ignored. Subscribers hear once per refresh, and the list is logged with its quotes
// escaped.
TEST_F(OutputDeviceTrackerTest, RefreshListsOutputDevicesInOrderAndAppliesStoredTicks) {
    audio.setDevices(std::vector<AudioDevice>{
        outputDevice(0, "ua", "Universal Audio Thunderbolt"),
        outputDevice(1, "mic", "USB Microphone", 0),
        AudioDevice{2, "no-name", std::nullopt, 2},
        AudioDevice{3, std::nullopt, "No UID", 2},
        outputDevice(4, "speakers", "Built-in \"Speakers\""),
        outputDevice(5, "agg", "Studio Agg"),
        outputDevice(6, "hdmi", "HDMI"),
    });
    store(json{{"agg", {"Studio Agg", true}},
               {"ua", {"Universal Audio Thunderbolt", false}},
               {"gone", {"Old Device", true}},
               {"Agg", {"Studio Agg", false}},
               {"hdmi", {"HDMI", "yes"}},
               {"speakers", {"Built-in \"Speakers\"", false}}});
    int changes = 0;
    const Subscription subscription =
        tracker.subscribe([&](const std::vector<SimpleAudioDevice>&) { ++changes; });

    tracker.refreshAllAudioDevices();

    const std::vector<SimpleAudioDevice> expected{
        {"ua", "Universal Audio Thunderbolt", false},
        {"speakers", "Built-in \"Speakers\"", false},
        {"agg", "Studio Agg", true},
        {"hdmi", "HDMI", false},
    };
    EXPECT_EQ(tracker.allAudioDevices(), expected);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(log.lines(),
              Lines{"[SimpleAudioDevice(id: \"ua\", name: \"Universal Audio Thunderbolt\", "
                    "isChecked: false), SimpleAudioDevice(id: \"speakers\", name: \"Built-in "
                    "\\\"Speakers\\\"\", isChecked: false), SimpleAudioDevice(id: \"agg\", name: "
                    "\"Studio Agg\", isChecked: true), SimpleAudioDevice(id: \"hdmi\", name: "
                    "\"HDMI\", isChecked: false)]"});
}

// With no saved dictionary, only names containing the interface words start ticked, wherever the
// words sit in the name.
TEST_F(OutputDeviceTrackerTest, RefreshWithoutSavedDevicesTicksOnlyInterfaceNames) {
    audio.setDevices(std::vector<AudioDevice>{outputDevice(0, "agg", "Studio Agg"),
                                              outputDevice(1, "ua", "UA Universal Audio x4")});
    tracker.refreshAllAudioDevices();
    EXPECT_EQ(tracker.allAudioDevices(),
              (std::vector<SimpleAudioDevice>{{"agg", "Studio Agg", false},
                                              {"ua", "UA Universal Audio x4", true}}));
}

// A failure at either listing step replaces the previous list with an empty one, still notifies
// subscribers once, and logs the failing call and its code before the empty list.
TEST_F(OutputDeviceTrackerTest, RefreshAfterAFailureEmptiesTheListAndLogsTheStep) {
    struct FailureCase {
        AudioSystemFailure failure;
        const char* line;
    };
    const FailureCase cases[] = {
        {{Step::deviceListSize, 6}, "Error 6 from AudioObjectGetPropertyDataSize"},
        {{Step::deviceList, 8}, "Error 8 from AudioObjectGetPropertyData"},
    };
    int changes = 0;
    const Subscription subscription =
        tracker.subscribe([&](const std::vector<SimpleAudioDevice>&) { ++changes; });
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.line);
        audio.setDevices(std::vector<AudioDevice>{outputDevice(0, "ua", "Universal Audio")});
        // A good listing is refreshed first so that the emptying can be seen.
        tracker.refreshAllAudioDevices();
        ASSERT_EQ(tracker.allAudioDevices().size(), 1U);
        log.clear();
        changes = 0;

        audio.setDevices(c.failure);
        tracker.refreshAllAudioDevices();
        EXPECT_TRUE(tracker.allAudioDevices().empty());
        EXPECT_EQ(log.lines(), (Lines{c.line, "[]"}));
        EXPECT_EQ(changes, 1);
    }
}

// Anything under the key that is not a dictionary counts as absent. Toggling then starts a fresh
// dictionary holding only this row's entry. It logs that none was found, then the new state, then
// the uid.
TEST_F(OutputDeviceTrackerTest, ToggleCreatesTheDictionaryWhenAbsent) {
    struct AbsentCase {
        const char* label;
        std::optional<SettingsValue> before;
    };
    const AbsentCase cases[] = {
        {"missing", std::nullopt},
        {"of another type", SettingsValue{true}},
        {"an array, not a dictionary", SettingsValue{json::array({"agg", "Studio Agg"})}},
    };
    for (const AbsentCase& c : cases) {
        SCOPED_TRACE(c.label);
        log.clear();
        defaults.remove(savedKey);
        if (c.before) {
            store(*c.before);
        }
        CheckView row(log.log(), defaults, {"agg", "Studio Agg", false});
        row.toggleChecked();
        EXPECT_TRUE(row.isChecked());
        EXPECT_EQ(stored(), (json{{"agg", {"Studio Agg", true}}}));
        EXPECT_EQ(log.lines(), (Lines{"Couldn't find saved audio devices", "true", "agg"}));
    }
}

// Toggling writes [current name, new state] under the row's uid, which replaces a stale name, and
// leaves every other entry as it was, malformed ones included.
TEST_F(OutputDeviceTrackerTest, ToggleReplacesItsOwnEntryAndKeepsEveryOtherOne) {
    const json others = {
        {"gone", {"Old Device", true}}, {"bad", json::array({"Half"})}, {"odd", 3}};
    json before = others;
    before["agg"] = {"Renamed Agg", false};
    store(before);

    CheckView row(log.log(), defaults, {"agg", "Studio Agg", true});
    row.toggleChecked();
    json expected = others;
    expected["agg"] = {"Studio Agg", false};
    EXPECT_FALSE(row.isChecked());
    EXPECT_EQ(stored(), expected);

    row.toggleChecked();
    expected["agg"] = {"Studio Agg", true};
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(log.lines(), (Lines{"Found saved audio devices", "false", "agg",
                                  "Found saved audio devices", "true", "agg"}));
}

// Rows built from the list are enabled except for the interface device, which counts anyway.
// Ticking Studio Agg changes the decision at once because the decision rereads the store. The
// tracker's list keeps the old tick until the next refresh.
TEST_F(OutputDeviceTrackerTest, ATickCountsAtTheNextDecisionAndTheListAtTheNextRefresh) {
    audio.setDevices(std::vector<AudioDevice>{outputDevice(0, "ua", "Universal Audio"),
                                              outputDevice(1, "agg", "Studio Agg")});
    audio.setDefaultOutputDeviceName(std::string("Studio Agg"));
    tracker.refreshAllAudioDevices();
    ASSERT_FALSE(tracker.defaultOutputIsInterface());

    std::vector<CheckView> rows;
    for (const SimpleAudioDevice& device : tracker.allAudioDevices()) {
        rows.emplace_back(log.log(), defaults, device);
    }
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_FALSE(rows[0].isEnabled());
    EXPECT_TRUE(rows[1].isEnabled());
    rows[1].toggleChecked();

    EXPECT_TRUE(tracker.defaultOutputIsInterface());
    EXPECT_FALSE(tracker.allAudioDevices()[1].isChecked);
    tracker.refreshAllAudioDevices();
    EXPECT_TRUE(tracker.allAudioDevices()[1].isChecked);
}

// The decision runs on key-repeat threads while the main thread writes ticks.
TEST_F(OutputDeviceTrackerTest, DecisionsFromSeveralThreadsWhileTicksChange) {
    audio.setDefaultOutputDeviceName(std::string("Studio Agg"));
    // Three repeater threads call the decision in a loop until stop is set. answers counts those
    // calls so the main thread can tell that both sides ran together.
    std::atomic<bool> stop{false};
    std::atomic<int> answers{0};
    std::vector<std::thread> repeaters;
    for (int i = 0; i < 3; ++i) {
        repeaters.emplace_back([&] {
            while (!stop) {
                tracker.defaultOutputIsInterface();
                ++answers;
            }
        });
    }
    CheckView row(log.log(), defaults, {"agg", "Studio Agg", false});
    int pairs = 0;
    // Toggles come in pairs so the stored tick ends where it began. The condition waits for at
    // least 25 pairs and more than 200 answers, and overlapped records whether waitUntil saw it
    // met.
    const bool overlapped = waitUntil([&] {
        row.toggleChecked();
        row.toggleChecked();
        return ++pairs >= 25 && answers > 200;
    });
    // The threads are stopped and joined before the checks, so none is still using the tracker
    // when the fixture is torn down.
    stop = true;
    for (std::thread& t : repeaters) {
        t.join();
    }
    EXPECT_TRUE(overlapped);
    EXPECT_FALSE(tracker.defaultOutputIsInterface());  // flips in pairs leave it unticked
}

}  // namespace
}  // namespace fadewell::test
