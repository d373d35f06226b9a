/*
 * Tests ShortcutRegistry against an in-memory settings store, a fake hot-key service, an alert
 * presenter with a scripted answer and a capturing log. A binding is kept under
 * keyboardShortcutKey(name) as a string holding JSON. It is handed to the service when the handler
 * table arrives or when bindShortcut is called, and presses and releases from the service are
 * routed to every name bound to that combination. The service receives ids that start at one and
 * only grow. The suspend/resume tests cover grabs lifted while a recorder records and restored
 * afterwards, with any bindings changed in between applied at resume.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/MemorySettingsStore.h"
#include "common/TemporaryFolder.h"
#include "common/TestSupport.h"
#include "settings/FileSettingsStore.h"
#include "settings/SettingsKeys.h"
#include "triggers/FakeHotKeyService.h"
#include "triggers/ShortcutNames.h"
#include "triggers/ShortcutRegistry.h"

namespace fadewell::test {
namespace {

// Modifier masks for building combinations; the stored JSON shows ctrl as 4 (rebinding test) and
// ctrl|alt as 12 (stored-value table).
constexpr std::uint32_t ctrl = shortcut_modifiers::control;
constexpr std::uint32_t alt = shortcut_modifiers::alt;
// Each Shortcut is a keysym plus a modifier mask; in stored JSON f12's keysym appears as 65481 and
// ctrlUp's as 65362.
const Shortcut f12{0xFFC9, 0};
const Shortcut f11{0xFFC8, 0};
const Shortcut ctrlUp{0xFF52, ctrl};
const Shortcut ctrlAltM{'m', ctrl | alt};

// Records every alert it is shown and returns `answer` as the chosen button index, so 0 picks "OK"
// and 1 picks "Cancel" in the reset tests.
class AnsweringAlerts final : public AlertPresenter {
  public:
    std::size_t present(const Alert& alert) override {
        shown.push_back(alert);
        return answer;
    }
    std::size_t answer = 0;
    std::vector<Alert> shown;
};

// Members are built in declaration order, so the registry, declared last, is constructed after the
// store, service, alerts and log it is given.
class ShortcutRegistryTest : public ::testing::Test {
  protected:
    void store(std::string_view name, const Shortcut& shortcut) {
        defaults.set(keyboardShortcutKey(name), encodeShortcut(shortcut));
    }

    // Every name with handlers that record "name down" / "name up".
    ShortcutHandlerTable recordingTable() {
        ShortcutHandlerTable table;
        for (const ShortcutRegistration& entry : shortcutRegistrationOrder) {
            const std::string name(entry.name);
            // `name` is captured by value, because `entry` and the local string are gone by the
            // time a key is pressed.
            table[name].onKeyDown = [this, name] { ran.push_back(name + " down"); };
            if (entry.keyUp) {
                table[name].onKeyUp = [this, name] { ran.push_back(name + " up"); };
            }
        }
        return table;
    }

    MemorySettingsStore defaults;
    FakeHotKeyService hotKeys;
    AnsweringAlerts alerts;
    CapturingLog log;
    std::vector<std::string> announced;
    std::vector<std::string> ran;
    // The fifth argument is called with each name whose binding changes; the tests collect those
    // names in `announced`.
    ShortcutRegistry registry{defaults, hotKeys, alerts, log.log(),
                              [this](std::string_view name) { announced.emplace_back(name); }};
};

// Checks that there are 76 distinct names, that 73 distinct names have handlers, and that every
// handled name is a known name. It also checks that each legacy name is known but never handled,
// and that exactly these seven names take a key-up handler, in registration order.
TEST(ShortcutNamesTable, SeventySixNamesOnceEachAndEveryHandledNameAmongThem) {
    std::set<std::string_view> unique(shortcutNames.begin(), shortcutNames.end());
    EXPECT_EQ(unique.size(), 76U);
    std::set<std::string_view> handled;
    for (const ShortcutRegistration& entry : shortcutRegistrationOrder) {
        EXPECT_TRUE(isShortcutName(entry.name)) << entry.name;
        handled.insert(entry.name);
    }
    EXPECT_EQ(handled.size(), 73U);
    for (const std::string_view legacy : legacyShortcutNames) {
        EXPECT_TRUE(unique.contains(legacy));
        EXPECT_FALSE(handled.contains(legacy));
    }
    std::vector<std::string_view> withKeyUp;
    for (const ShortcutRegistration& entry : shortcutRegistrationOrder) {
        if (entry.keyUp) {
            withKeyUp.push_back(entry.name);
        }
    }
    EXPECT_EQ(withKeyUp, (std::vector<std::string_view>{"brightnessDown", "brightnessUp",
                                                        "mediaBack", "mediaForward", "volumeDown",
                                                        "volumeUp", "talkbackMomentary"}));
}

// Registration follows shortcutRegistrationOrder, not store order: brightnessDown's f11 gets id 1
// even though it was stored after the others. ctrlUp, shared by two names, gets the single id 2.
// ctrlAltM is registered once, through "Analog 3". Four registrations leave the next id at 5.
TEST_F(ShortcutRegistryTest, StoredBindingsRegisterInHandlerOrderOnceEachWithIdsFromOne) {
    store("Analog 3", ctrlAltM);
    store("volumeUp", f12);
    store("toggleVolume", ctrlUp);
    store("toggleMute", ctrlUp);  // shares a combination: registered once
    store("brightnessDown", f11);
    store("volumeUpS", ctrlAltM);  // a legacy name has no handlers and so registers nothing
    // Malformed JSON for a handled name: it is skipped, and the empty log below shows it is
    // skipped quietly.
    defaults.set(keyboardShortcutKey("toggleMono"), std::string("{not json"));

    registry.registerHandlers(recordingTable());

    const std::vector<FakeHotKeyService::Call> expected{
        {true, 1, f11}, {true, 2, ctrlUp}, {true, 3, f12}, {true, 4, ctrlAltM}};
    EXPECT_EQ(hotKeys.calls, expected);
    EXPECT_EQ(registry.nextHotKeyId(), 5U);
    EXPECT_TRUE(log.lines().empty());
}

// Both names on ctrlUp run in handler-table order. Neither has a key-up handler, so the release
// adds nothing. addKeyDownHandler appends after the table's handler, so both of volumeUp's downs
// run before its up.
TEST_F(ShortcutRegistryTest, PressAndReleaseRunTheHandlersOfEveryNameBoundToTheCombination) {
    store("toggleMute", ctrlUp);
    store("toggleVolume", ctrlUp);
    store("volumeUp", f12);
    registry.registerHandlers(recordingTable());
    registry.addKeyDownHandler("volumeUp", [this] { ran.push_back("volumeUp second"); });

    ASSERT_TRUE(hotKeys.press(ctrlUp));
    ASSERT_TRUE(hotKeys.release(ctrlUp));
    EXPECT_EQ(ran, (std::vector<std::string>{"toggleMute down", "toggleVolume down"}));

    ran.clear();
    hotKeys.press(f12);
    hotKeys.release(f12);
    EXPECT_EQ(ran, (std::vector<std::string>{"volumeUp down", "volumeUp second", "volumeUp up"}));
}

// Rebinding unregisters id 1 before registering id 2. After an unbind, rebinding to f12 gets id 3,
// not 1. announced gets volumeUp once for each of the four changes: bind, rebind, unbind, bind.
TEST_F(ShortcutRegistryTest, RebindingStopsTheOldCombinationAtOnceAndIdsAreNeverReused) {
    registry.registerHandlers(recordingTable());
    registry.bindShortcut("volumeUp", f12);
    registry.bindShortcut("volumeUp", ctrlUp);

    EXPECT_EQ(hotKeys.calls, (std::vector<FakeHotKeyService::Call>{
                                 {true, 1, f12}, {false, 1, f12}, {true, 2, ctrlUp}}));
    EXPECT_FALSE(hotKeys.press(f12));
    EXPECT_TRUE(hotKeys.press(ctrlUp));
    EXPECT_EQ(ran, std::vector<std::string>{"volumeUp down"});
    EXPECT_EQ(registry.storedShortcut("volumeUp"), ctrlUp);
    // The raw stored value is a string holding JSON: keycode 65362 for ctrlUp's keysym and
    // modifiers 4 for ctrl.
    EXPECT_EQ(std::get<std::string>(*defaults.object("KeyboardShortcuts_volumeUp")),
              R"({"carbonKeyCode":65362,"carbonModifiers":4})");

    registry.unbindShortcut("volumeUp");
    registry.bindShortcut("volumeUp", f12);
    EXPECT_EQ(hotKeys.calls.back(), (FakeHotKeyService::Call{true, 3, f12}));
    EXPECT_EQ(announced,
              (std::vector<std::string>{"volumeUp", "volumeUp", "volumeUp", "volumeUp"}));
}

// Unbinding writes false rather than removing the key, and storedShortcut reads false as no
// binding. The shared hot key stays registered while toggleVolume still holds it, and goes only
// when the last name lets go.
TEST_F(ShortcutRegistryTest, UnbindStoresFalseAndLeavesASharedCombinationToTheOtherName) {
    registry.registerHandlers(recordingTable());
    registry.bindShortcut("toggleMute", ctrlUp);
    registry.bindShortcut("toggleVolume", ctrlUp);
    ASSERT_EQ(hotKeys.active.size(), 1U);

    registry.unbindShortcut("toggleMute");
    EXPECT_EQ(std::get<bool>(*defaults.object("KeyboardShortcuts_toggleMute")), false);
    EXPECT_EQ(registry.storedShortcut("toggleMute"), std::nullopt);
    ASSERT_TRUE(hotKeys.press(ctrlUp));
    EXPECT_EQ(ran, std::vector<std::string>{"toggleVolume down"});

    registry.unbindShortcut("toggleVolume");
    EXPECT_TRUE(hotKeys.active.empty());

    announced.clear();
    registry.unbindShortcut("toggleVolume");  // already unbound: nothing, not even an announcement
    EXPECT_TRUE(announced.empty());
}

// Only a string holding a JSON object with both members, each a non-negative integer that fits in
// 32 bits, decodes. Every other case in this table reads as no binding, including the same text
// stored as a blob.
TEST_F(ShortcutRegistryTest, StoredShortcutReadsOnlyWellFormedObjects) {
    struct Case {
        const char* what;
        std::optional<SettingsValue> stored;
        std::optional<Shortcut> expected;
    };
    const std::vector<Case> cases{
        {"missing", std::nullopt, std::nullopt},
        {"false", SettingsValue(false), std::nullopt},
        {"valid", SettingsValue(std::string(R"({"carbonKeyCode":65481,"carbonModifiers":12})")),
         Shortcut{0xFFC9, ctrl | alt}},
        {"not JSON", SettingsValue(std::string("F12")), std::nullopt},
        {"a member missing", SettingsValue(std::string(R"({"carbonKeyCode":65481})")),
         std::nullopt},
        {"a text member",
         SettingsValue(std::string(R"({"carbonKeyCode":"65481","carbonModifiers":0})")),
         std::nullopt},
        {"a negative code",
         SettingsValue(std::string(R"({"carbonKeyCode":-1,"carbonModifiers":0})")), std::nullopt},
        {"beyond 32 bits",
         SettingsValue(std::string(R"({"carbonKeyCode":4294967296,"carbonModifiers":0})")),
         std::nullopt},
        {"a fraction", SettingsValue(std::string(R"({"carbonKeyCode":1.5,"carbonModifiers":0})")),
         std::nullopt},
        {"stored as data", SettingsValue(SettingsBlob{'{', '}'}), std::nullopt},
    };
    // Every case reuses the one key, so each case first sets or removes it before reading it back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stored) {
            defaults.set("KeyboardShortcuts_toggleMono", *c.stored);
        } else {
            defaults.remove("KeyboardShortcuts_toggleMono");
        }
        EXPECT_EQ(registry.storedShortcut("toggleMono"), c.expected);
    }
}

// A combination held elsewhere is still stored and has a hot-key entry marked inactive. Its log
// line names the reason. The refused attempt uses id 1, so the retry after the combination is
// freed registers with id 2.
TEST_F(ShortcutRegistryTest, RefusedCombinationStaysStoredInactiveAndLogged) {
    hotKeys.taken.insert(ctrlUp);
    registry.registerHandlers(recordingTable());
    registry.bindShortcut("toggleAltMon", ctrlUp);

    EXPECT_EQ(registry.storedShortcut("toggleAltMon"), ctrlUp);
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "Shortcut toggleAltMon stays inactive: held by another program"});
    ASSERT_EQ(registry.registeredHotKeys().size(), 1U);
    EXPECT_FALSE(registry.registeredHotKeys()[0].active);
    EXPECT_EQ(registry.nextHotKeyId(), 2U);  // the refused attempt used its id

    // Recording the same combination again retries it.
    hotKeys.taken.clear();
    registry.bindShortcut("toggleAltMon", ctrlUp);
    EXPECT_EQ(hotKeys.calls.back(), (FakeHotKeyService::Call{true, 2, ctrlUp}));
    EXPECT_TRUE(hotKeys.press(ctrlUp));
    EXPECT_EQ(ran, std::vector<std::string>{"toggleAltMon down"});
}

// With the service unavailable, both the stored binding and the new one stay stored, and nothing
// is logged for either.
TEST_F(ShortcutRegistryTest, WithoutGlobalShortcutsBindingsAreStoredSilently) {
    hotKeys.unavailable = true;
    store("volumeUp", f12);
    registry.registerHandlers(recordingTable());
    registry.bindShortcut("toggleMute", ctrlUp);
    EXPECT_EQ(registry.storedShortcut("toggleMute"), ctrlUp);
    EXPECT_TRUE(log.lines().empty());
}

// While recording, presses are not dispatched. A key pressed before recording began still gets its
// up handler, so whatever its down started can stop.
TEST_F(ShortcutRegistryTest, RecordingSilencesHotKeysButNotTheReleaseOfAKeyAlreadyDown) {
    registry.registerHandlers(recordingTable());
    registry.bindShortcut("volumeDown", f11);

    registry.setRecording(true);
    hotKeys.press(f11);
    hotKeys.release(f11);
    EXPECT_TRUE(ran.empty());

    registry.setRecording(false);
    hotKeys.press(f11);
    registry.setRecording(true);  // the recorder took focus while the key was held
    hotKeys.release(f11);
    EXPECT_EQ(ran, (std::vector<std::string>{"volumeDown down", "volumeDown up"}));
}

// ---- grabs lifted while a recorder records ----

// The hot keys the service holds, by id.
using Grabbed = std::map<std::uint32_t, Shortcut>;

// `whileSuspended` runs between suspend and resume. `after` is the id-to-combination map the fake
// service must hold after resume, and `stored` lists names whose storedShortcut is checked then.
struct SuspensionCase {
    const char* what;
    std::function<void(ShortcutRegistry&)> whileSuspended;
    Grabbed after;
    std::map<std::string, std::optional<Shortcut>> stored;
};

// Each case starts from id 1 f12 (volumeUp), id 2 ctrlUp (shared by toggleMute and toggleVolume)
// and id 3 ctrlAltM (toggleMono). For example, rebinding volumeUp to f11 while suspended drops id
// 1 and adds id 4. Binding toggleAltMon to f12, which volumeUp already holds, adds no id.
TEST(ShortcutRegistrySuspension, NothingIsGrabbedWhileSuspendedAndEveryBindingAsItStandsAfter) {
    const std::vector<SuspensionCase> cases{
        {"nothing changes",
         [](ShortcutRegistry&) {},
         {{1, f12}, {2, ctrlUp}, {3, ctrlAltM}},
         {{"volumeUp", f12}, {"toggleMute", ctrlUp}, {"toggleMono", ctrlAltM}}},
        {"a name is rebound",
         [](ShortcutRegistry& r) { r.bindShortcut("volumeUp", f11); },
         {{2, ctrlUp}, {3, ctrlAltM}, {4, f11}},
         {{"volumeUp", f11}}},
        {"a name is bound for the first time",
         [](ShortcutRegistry& r) { r.bindShortcut("toggleAltMon", f11); },
         {{1, f12}, {2, ctrlUp}, {3, ctrlAltM}, {4, f11}},
         {{"toggleAltMon", f11}}},
        {"a name is rebound twice",
         [](ShortcutRegistry& r) {
             // The first rebind takes id 4 and the second takes id 5; only id 5 is grabbed at
             // resume.
             r.bindShortcut("toggleMono", f11);
             r.bindShortcut("toggleMono", Shortcut{'q', ctrl});
         },
         {{1, f12}, {2, ctrlUp}, {5, Shortcut{'q', ctrl}}},
         {{"toggleMono", Shortcut{'q', ctrl}}}},
        {"a name is unbound",
         [](ShortcutRegistry& r) { r.unbindShortcut("toggleMono"); },
         {{1, f12}, {2, ctrlUp}},
         {{"toggleMono", std::nullopt}}},
        {"one of two names sharing a combination is unbound",
         [](ShortcutRegistry& r) { r.unbindShortcut("toggleMute"); },
         {{1, f12}, {2, ctrlUp}, {3, ctrlAltM}},
         {{"toggleMute", std::nullopt}, {"toggleVolume", ctrlUp}}},
        {"a name takes a combination another name holds",
         [](ShortcutRegistry& r) { r.bindShortcut("toggleAltMon", f12); },
         {{1, f12}, {2, ctrlUp}, {3, ctrlAltM}},
         {{"toggleAltMon", f12}, {"volumeUp", f12}}},
    };
    for (const SuspensionCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemorySettingsStore defaults;
        FakeHotKeyService hotKeys;
        AnsweringAlerts alerts;
        CapturingLog log;
        // A fresh store, service and registry per case, so ids start at 1 in every case.
        ShortcutRegistry registry{defaults, hotKeys, alerts, log.log()};
        // Entries are {onKeyDown, onKeyUp}; only volumeUp has a key-up handler.
        registry.registerHandlers(ShortcutHandlerTable{{"volumeUp", {[] {}, [] {}}},
                                                       {"toggleMute", {[] {}, {}}},
                                                       {"toggleVolume", {[] {}, {}}},
                                                       {"toggleMono", {[] {}, {}}},
                                                       {"toggleAltMon", {[] {}, {}}}});
        registry.bindShortcut("volumeUp", f12);
        registry.bindShortcut("toggleMute", ctrlUp);
        registry.bindShortcut("toggleVolume", ctrlUp);
        registry.bindShortcut("toggleMono", ctrlAltM);
        // value() throws if the binding was not stored as a string, which would end the case.
        const std::string storedBefore = defaults.string("KeyboardShortcuts_volumeUp").value();

        registry.suspendGrabs();
        EXPECT_TRUE(registry.grabsSuspended());
        EXPECT_TRUE(hotKeys.active.empty());
        // The store is not touched by the suspension itself.
        EXPECT_EQ(defaults.string("KeyboardShortcuts_volumeUp"), storedBefore);
        // Calls from here on happen during the suspension; the loop below fails on any
        // registration among them.
        const std::size_t callsBefore = hotKeys.calls.size();
        c.whileSuspended(registry);
        EXPECT_TRUE(hotKeys.active.empty()) << "grabbed before the recording ended";
        for (std::size_t i = callsBefore; i < hotKeys.calls.size(); ++i) {
            EXPECT_FALSE(hotKeys.calls[i].registered)
                << "registration of id " << hotKeys.calls[i].id;
        }

        registry.resumeGrabs();
        EXPECT_FALSE(registry.grabsSuspended());
        EXPECT_EQ(hotKeys.active, c.after);
        for (const auto& [name, shortcut] : c.stored) {
            EXPECT_EQ(registry.storedShortcut(name), shortcut) << name;
        }
        // The fake refuses nothing here, so every hot key the registry keeps must be active after
        // resume.
        for (const ShortcutRegistry::RegisteredHotKey& hotKey : registry.registeredHotKeys()) {
            EXPECT_TRUE(hotKey.active) << hotKey.id;
        }
        EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
    }
}

// A second suspend or resume adds no calls: each id is unregistered once and later registered once
// with its old id, so the next id stays 3.
TEST_F(ShortcutRegistryTest, SuspendingOrResumingTwiceIsHarmless) {
    registry.registerHandlers(recordingTable());
    registry.bindShortcut("volumeUp", f12);
    registry.bindShortcut("toggleMono", ctrlUp);
    hotKeys.calls.clear();

    registry.resumeGrabs();  // not suspended: nothing to do
    EXPECT_TRUE(hotKeys.calls.empty());
    registry.suspendGrabs();
    registry.suspendGrabs();
    EXPECT_EQ(hotKeys.calls,
              (std::vector<FakeHotKeyService::Call>{{false, 1, f12}, {false, 2, ctrlUp}}));
    hotKeys.calls.clear();
    registry.resumeGrabs();
    registry.resumeGrabs();
    EXPECT_EQ(hotKeys.calls,
              (std::vector<FakeHotKeyService::Call>{{true, 1, f12}, {true, 2, ctrlUp}}));
    EXPECT_EQ(registry.nextHotKeyId(), 3U) << "grabbing again is not a new registration";

    ASSERT_TRUE(hotKeys.press(ctrlUp));
    EXPECT_EQ(ran, std::vector<std::string>{"toggleMono down"});
}

// At resume, the refused ctrlUp is logged once per name sharing it. toggleAltMon, bound during the
// suspension, is logged too. Only id 2 (volumeUp's f12) is grabbed. Binding toggleMute to ctrlUp
// again once it is free makes both sharing names run on the press.
TEST_F(ShortcutRegistryTest, ACombinationRefusedOnResumeIsLoggedPerNameAndTheRestAreGrabbed) {
    registry.registerHandlers(recordingTable());
    registry.bindShortcut("toggleMute", ctrlUp);
    registry.bindShortcut("toggleVolume", ctrlUp);
    registry.bindShortcut("volumeUp", f12);
    registry.suspendGrabs();
    registry.bindShortcut("toggleAltMon", f11);
    hotKeys.taken = {ctrlUp, f11};  // another program grabbed them meanwhile

    registry.resumeGrabs();
    EXPECT_EQ(
        log.lines(),
        (std::vector<std::string>{
            "Shortcut toggleMute stays inactive after recording: held by another program",
            "Shortcut toggleVolume stays inactive after recording: held by another program",
            "Shortcut toggleAltMon stays inactive after recording: held by another program"}));
    EXPECT_EQ(hotKeys.active, (Grabbed{{2, f12}}));
    EXPECT_EQ(registry.storedShortcut("toggleMute"), ctrlUp) << "the binding stays stored";
    EXPECT_TRUE(hotKeys.press(f12));

    // Once the other program lets go, recording the combination again takes it.
    hotKeys.taken.clear();
    registry.bindShortcut("toggleMute", ctrlUp);
    EXPECT_TRUE(hotKeys.press(ctrlUp));
    EXPECT_EQ(ran,
              (std::vector<std::string>{"volumeUp down", "toggleMute down", "toggleVolume down"}));
}

// Suspending while f12 is down runs volumeUp's up at once, since no release will reach the
// registry after the grab is lifted. Events for ids 1 and 2 that arrive while suspended are
// dropped.
TEST_F(ShortcutRegistryTest, SuspendingReleasesHeldKeysAndIgnoresEventsStillOnTheirWay) {
    registry.registerHandlers(recordingTable());
    registry.bindShortcut("volumeUp", f12);
    registry.bindShortcut("toggleMono", ctrlUp);
    ASSERT_TRUE(hotKeys.press(f12));

    registry.suspendGrabs();
    EXPECT_EQ(ran, (std::vector<std::string>{"volumeUp down", "volumeUp up"}))
        << "a held key's repeat loop must stop: no release comes now";
    hotKeys.send({1, false});
    hotKeys.send({2, true});
    hotKeys.send({2, false});
    EXPECT_EQ(ran.size(), 2U);

    registry.resumeGrabs();
    hotKeys.press(ctrlUp);
    EXPECT_EQ(ran.back(), "toggleMono down");
}

// Unbinding runs the held key's up at once; the real release that follows finds no binding and is
// ignored.
TEST_F(ShortcutRegistryTest, UnbindingAHeldCombinationReleasesItAtOnce) {
    registry.registerHandlers(recordingTable());
    registry.bindShortcut("volumeUp", f12);
    hotKeys.press(f12);
    registry.unbindShortcut("volumeUp");
    EXPECT_EQ(ran, (std::vector<std::string>{"volumeUp down", "volumeUp up"}));
    hotKeys.release(f12);  // a release that still arrives is ignored
    EXPECT_EQ(ran.size(), 2U);
}

// Answer 1 chooses "Cancel", so resetAllShortcuts returns false. The log gets an empty line and
// then the button text, and neither the binding nor assignFunctionToSystem changes.
TEST_F(ShortcutRegistryTest, ResetAllAnsweredCancelChangesNothing) {
    registry.registerHandlers(recordingTable());
    registry.bindShortcut("volumeUp", f12);
    defaults.set("assignFunctionToSystem", true);
    alerts.answer = 1;

    EXPECT_FALSE(registry.resetAllShortcuts());
    ASSERT_EQ(alerts.shown.size(), 1U);
    EXPECT_EQ(alerts.shown[0].messageText, "Resetting all Shortcuts");
    EXPECT_EQ(alerts.shown[0].informativeText, "Proceed?");
    EXPECT_EQ(alerts.shown[0].buttons, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"", "Cancel Button Clicked"}));
    EXPECT_EQ(registry.storedShortcut("volumeUp"), f12);
    EXPECT_TRUE(defaults.boolValue("assignFunctionToSystem"));
}

// Every name with a stored binding is unbound, including the legacy volumeDownS, which was only
// stored and never had handlers. false is written for each, and assignFunctionToSystem is turned
// off.
TEST_F(ShortcutRegistryTest, ResetAllUnbindsEveryNameAndTurnsTheFunctionKeysOff) {
    store("volumeDownS", ctrlAltM);
    registry.registerHandlers(recordingTable());
    registry.bindShortcut("volumeUp", f12);
    registry.bindShortcut("Toggle Virtual Track 4 Mute", ctrlUp);
    defaults.set("assignFunctionToSystem", true);
    announced.clear();

    EXPECT_TRUE(registry.resetAllShortcuts());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"", "Clicked OK"}));
    EXPECT_FALSE(defaults.boolValue("assignFunctionToSystem"));
    EXPECT_TRUE(hotKeys.active.empty());
    EXPECT_EQ(announced,
              (std::vector<std::string>{"volumeUp", "volumeDownS", "Toggle Virtual Track 4 Mute"}));
    for (const std::string_view name : {"volumeUp", "volumeDownS", "Toggle Virtual Track 4 Mute"}) {
        EXPECT_EQ(std::get<bool>(*defaults.object(keyboardShortcutKey(name))), false) << name;
    }
    // Names that were never bound stay missing.
    EXPECT_FALSE(defaults.contains("KeyboardShortcuts_toggleMono"));
}

// volumeUpS is a legacy name with no handler slot, so its handler is dropped with a log line;
// volumeUp is accepted quietly.
TEST_F(ShortcutRegistryTest, UnknownNamesInTheHandlerTableAreLogged) {
    ShortcutHandlerTable table;
    table["volumeUp"].onKeyDown = [] {};
    table["volumeUpS"].onKeyDown = [] {};
    registry.registerHandlers(table);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"No shortcut named \"volumeUpS\" takes handlers; ignored"});
}

// The fake holds one handler: after `other` is destroyed it has none, even though the fixture's
// registry still exists.
TEST_F(ShortcutRegistryTest, DestroyingTheRegistryDetachesItFromTheService) {
    auto other = std::make_unique<ShortcutRegistry>(defaults, hotKeys, alerts, log.log());
    EXPECT_TRUE(hotKeys.hasHandler());
    other.reset();
    EXPECT_FALSE(hotKeys.hasHandler());
}

// Settings files keep the member names "carbonKeyCode" and "carbonModifiers" for the keysym and
// the modifier mask: a file written by an earlier version binds its keys, and what is bound now
// is written under the same names.
TEST(ShortcutRegistryFile, StoredMemberNamesSurviveALoadAndABind) {
    // The binding file is written before the store reads it, in the store's format: a type plus a
    // value, here a string holding JSON.
    TemporaryFolder folder;
    const std::filesystem::path file = folder.path() / "settings.json";
    writeFile(file, R"({"KeyboardShortcuts_volumeUp": {"type": "string",
                       "value": "{\"carbonKeyCode\":65481,\"carbonModifiers\":4}"}})");
    CapturingLog log;
    AnsweringAlerts alerts;
    FakeHotKeyService hotKeys;
    {
        // The inner scope ends the store and registry; flush writes the file before the scope ends
        // and it is read back.
        FileSettingsStore store(file, log.log());
        ShortcutRegistry registry(store, hotKeys, alerts, log.log());
        std::vector<std::string> ran;
        registry.registerHandlers({{"volumeUp", {[&ran] { ran.emplace_back("volumeUp"); }, {}}}});

        const std::optional<Shortcut> loaded = registry.storedShortcut("volumeUp");
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->x11Keysym, 0xFFC9U);  // F12
        EXPECT_EQ(loaded->x11Modifiers, ctrl);
        ASSERT_EQ(hotKeys.calls.size(), 1U);
        EXPECT_EQ(hotKeys.calls[0], (FakeHotKeyService::Call{true, 1, Shortcut{0xFFC9, ctrl}}));
        EXPECT_TRUE(hotKeys.press(Shortcut{0xFFC9, ctrl}));
        EXPECT_EQ(ran, std::vector<std::string>{"volumeUp"});

        // alt (8) plus shift (1) is written as modifiers 9, and keysym 0xFF54 as keycode 65364.
        EXPECT_EQ(
            registry.bindShortcut("volumeDown", Shortcut{0xFF54, alt | shortcut_modifiers::shift}),
            std::nullopt);
        store.flush();
    }
    // Parsed after the store is gone, so this checks what flush left on disk.
    const nlohmann::json document = nlohmann::json::parse(readFile(file));
    EXPECT_EQ(document["KeyboardShortcuts_volumeUp"]["value"],
              R"({"carbonKeyCode":65481,"carbonModifiers":4})");
    EXPECT_EQ(document["KeyboardShortcuts_volumeDown"],
              (nlohmann::json{{"type", "string"},
                              {"value", R"({"carbonKeyCode":65364,"carbonModifiers":9})"}}));
}

}  // namespace
}  // namespace fadewell::test
