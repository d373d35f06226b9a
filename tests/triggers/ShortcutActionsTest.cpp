/*
 * Checks that each shortcut name in the registration table is wired to the right action. A
 * ShortcutHarness holds the actions, a registry over a settings store, fake hot keys, a command
 * queue, recorded key events and the repeat loops paced by a ScriptedSleeper. Each test binds a
 * name to a combination, presses and releases it through the fake hot key service, drains the
 * queue, then compares the engine's commands and the synthesized media-key events. Held-key tests
 * move time forward only through the sleeper's waitFor and elapse, so every repeat step can be
 * counted exactly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/Commands.h"
#include "triggers/ShortcutHarness.h"
#include "triggers/ShortcutNames.h"

namespace fadewell::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Raw size of one volume step; the held-key cases start from a tapered level of 0.5, so step n
// expects 0.5 plus or minus n times this value.
constexpr float large = rawValue(VolumeIncrement::large);

// Rows must match shortcutRegistrationOrder index by index: each row has a key-down handler, a
// key-up handler only where the table's keyUp flag is set, and no legacy name appears in the
// table.
TEST(ShortcutActions, OneRowPerHandledNameInRegistrationOrder) {
    ShortcutHarness s;
    const std::vector<ShortcutActions::Row> rows = s.actions.rows();
    ASSERT_EQ(rows.size(), shortcutRegistrationOrder.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(rows[i].name, shortcutRegistrationOrder[i].name);
        EXPECT_TRUE(rows[i].onKeyDown);
        EXPECT_EQ(static_cast<bool>(rows[i].onKeyUp), shortcutRegistrationOrder[i].keyUp);
    }
    for (const std::string_view legacy : legacyShortcutNames) {
        EXPECT_FALSE(s.actions.table().contains(legacy)) << legacy;
    }
}

TEST(ShortcutActions, BindingsFoundAtStartAreRegisteredInTheTablesOrder) {
    // Binding every name first fills the shared settings store, so the second registry finds all
    // of them already bound when it registers handlers.
    ShortcutHarness s;
    // A second registry over the same store, as at the next start: every name was bound.
    std::vector<Shortcut> expected;
    for (const ShortcutRegistration& entry : shortcutRegistrationOrder) {
        expected.push_back(s.bind(entry.name));
    }
    FakeHotKeyService hotKeys;
    ShortcutRegistry registry{s.h.settings, hotKeys, s.h.alerts, s.h.log.log()};
    registry.registerHandlers(s.actions.table());
    // Asserted rather than expected so the loop below never indexes past the recorded calls.
    ASSERT_EQ(hotKeys.calls.size(), expected.size());
    // The ith call carries id i + 1 and the ith binding, so ids follow the table's order starting
    // at 1.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(hotKeys.calls[i],
                  (FakeHotKeyService::Call{true, static_cast<std::uint32_t>(i + 1), expected[i]}));
    }
}

// What pressing and releasing one name's combination does, with the full device selected.
struct Effect {
    // Engine commands expected after draining the queue, in order.
    std::vector<std::string> commands;
    // Synthesized key events expected, in order; a tap shows up as a press followed by a release.
    std::vector<KeyEvent> keys;
};

// An empty up Effect means the release must produce nothing at all.
struct PressCase {
    std::string name;
    Effect down;
    Effect up;
    // When false, the interface is not the default output, and toggleMute sends the media mute key
    // instead of a command.
    bool interfaceIsDefaultOutput = true;
};

// Expected effects with the full device selected; toggleMute appears twice, once for each routing.
std::vector<PressCase> pressCases() {
    using namespace commands;
    constexpr bool pressed = true;
    constexpr bool released = false;
    std::vector<PressCase> cases{
        {"mediaBack", {{}, {{MediaKey::rewind, pressed}}}, {{}, {{MediaKey::rewind, released}}}},
        {"mediaPlay", {{}, {{MediaKey::play, pressed}, {MediaKey::play, released}}}, {}},
        {"mediaForward", {{}, {{MediaKey::next, pressed}}}, {{}, {{MediaKey::next, released}}}},
        {"toggleMute", {{setMonitorMute(0, 4, true)}, {}}, {}},
        {"toggleMute", {{}, {{MediaKey::mute, pressed}, {MediaKey::mute, released}}}, {}, false},
        {"toggleAltMon", {{setAltMonSelection(0, 1)}, {}}, {}},
        {"toggleVolume", {{setMonitorLevel(0, 4, -37.0)}, {}}, {}},
        {"defaultVolume", {{setMonitorLevel(0, 4, -20.0)}, {}}, {}},
        {"secondaryVolume", {{setMonitorLevel(0, 4, -37.0)}, {}}, {}},
        {"toggleMono", {{setMonitorMono(0, 4, true)}, {}}, {}},
        {"talkbackToggle", {{setTalkbackOn(true)}, {}}, {}},
        {"talkbackMomentary", {{setTalkbackOn(true)}, {}}, {{setTalkbackOn(false)}, {}}},
        {"toggleMuteAux1", {{setAuxMute(0, 0, true)}, {}}, {}},
        {"toggleMuteAux2", {{setAuxMute(0, 1, false)}, {}}, {}},
    };
    // Numbered names act on position N - 1; here inputs and cues are numbered as their position.
    for (long long n = 1; n <= 4; ++n) {
        // Cue n acts on position n - 1, while Virtual Track n acts on input 15 + n, so Virtual
        // Track 1 mutes input 16.
        cases.push_back({"Toggle Cue " + std::to_string(n) + " Source",
                         {{setCueSource(0, n - 1, "cue")}, {}},
                         {}});
        cases.push_back({"Toggle Virtual Track " + std::to_string(n) + " Mute",
                         {{setInputMute(0, 15 + n, true)}, {}},
                         {}});
    }
    // The type toggle expects Line at even positions and Mic at odd ones: Analog 1 (position 0)
    // gives Line, Analog 2 gives Mic.
    for (long long n = 1; n <= 16; ++n) {
        const std::string analog = "Analog " + std::to_string(n);
        cases.push_back(
            {analog, {{setInputType(0, n - 1, (n - 1) % 2 == 0 ? "Line" : "Mic")}, {}}, {}});
        cases.push_back({analog + " Mute", {{setInputMute(0, n - 1, true)}, {}}, {}});
        cases.push_back({analog + " Phantom", {{setPhantomPower(0, n - 1, true)}, {}}, {}});
    }
    return cases;
}

// Names with a repeat loop are exempt from the coverage check because HeldKeysRepeatUntilReleased
// tests them.
TEST(ShortcutActions, EachNameDoesItsActionOnPressAndRelease) {
    const std::vector<PressCase> cases = pressCases();
    // Every name without a repeat loop is covered.
    std::set<std::string> covered;
    for (const PressCase& c : cases) {
        covered.insert(c.name);
    }
    for (const ShortcutRegistration& entry : shortcutRegistrationOrder) {
        EXPECT_TRUE(covered.contains(std::string(entry.name)) || repeatLoopOf(entry.name))
            << entry.name;
    }

    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name + (c.interfaceIsDefaultOutput ? "" : " (other default output)"));
        // A fresh harness per case keeps one case's toggled state from leaking into the next.
        ShortcutHarness s;
        s.selectFullDevice();
        s.h.routing.isInterface = c.interfaceIsDefaultOutput;
        const Shortcut shortcut = s.bind(c.name);

        ASSERT_TRUE(s.hotKeys.press(shortcut));
        s.h.queue.drain();
        EXPECT_THAT(s.h.takeCommands(), ElementsAreArray(c.down.commands));
        EXPECT_THAT(keyEvents(s.h.keys), ElementsAreArray(c.down.keys));

        // Counted before the release so the check below sees only key events the release itself
        // produced.
        const std::size_t keysBefore = s.h.keys.events().size();
        ASSERT_TRUE(s.hotKeys.release(shortcut));
        s.h.queue.drain();
        EXPECT_THAT(s.h.takeCommands(), ElementsAreArray(c.up.commands));
        const std::vector<KeyEvent> all = keyEvents(s.h.keys);
        EXPECT_THAT(std::vector<KeyEvent>(all.begin() + static_cast<long>(keysBefore), all.end()),
                    ElementsAreArray(c.up.keys));
        // Any handler that wrongly started a held-key loop would leave it running here.
        EXPECT_FALSE(s.repeat.isRepeating(RepeatLoop::volumeUp));
    }
}

// Each of these names depends on a reported value, and none must act either with no device or with
// a device that has reported nothing yet.
TEST(ShortcutActions, NamesThatNeedAStateNotYetKnownDoNothing) {
    struct Case {
        std::string name;
        bool discover;  // a device selected, with no values reported
    };
    const Case cases[] = {
        {"talkbackMomentary", true}, {"talkbackMomentary", false}, {"toggleVolume", false},
        {"defaultVolume", false},    {"secondaryVolume", false},   {"toggleMute", false},
        {"toggleMono", true},        {"talkbackToggle", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.discover ? " with a device" : " without a device"));
        ShortcutHarness s;
        if (c.discover) {
            s.h.discover();
        }
        const Shortcut shortcut = s.bind(c.name);
        s.hotKeys.press(shortcut);
        s.h.queue.drain();
        s.hotKeys.release(shortcut);
        s.h.queue.drain();
        EXPECT_THAT(s.h.takeCommands(), IsEmpty());
        EXPECT_THAT(s.h.keys.events(), IsEmpty());
    }
}

// Four key events are queued before a single drain, and they must come out in that order.
TEST(ShortcutActions, MomentaryTalkbackFollowsTheKeyNotTheReportedState) {
    ShortcutHarness s;
    s.selectFullDevice();
    s.h.report("/TalkbackOn/value", true);  // already on: press still says on, release off
    // Drops the commands recorded while selecting the device and reporting, so only the shortcut's
    // commands remain.
    s.h.engine.clear();
    const Shortcut shortcut = s.bind("talkbackMomentary");
    s.hotKeys.press(shortcut);
    s.hotKeys.release(shortcut);
    s.hotKeys.press(shortcut);
    s.hotKeys.release(shortcut);
    s.h.queue.drain();
    EXPECT_THAT(s.h.takeCommands(),
                ElementsAre("set /TalkbackOn/value true", "set /TalkbackOn/value false",
                            "set /TalkbackOn/value true", "set /TalkbackOn/value false"));
}

// Held keys: one step at once, one per pause after that, none after the release.
TEST(ShortcutActions, HeldKeysRepeatUntilReleased) {
    using namespace commands;
    struct Case {
        std::string name;
        bool interfaceIsDefaultOutput;
        std::vector<std::string> commandPerStep;  // for steps 1, 2, 3
        // Used only when commandPerStep is empty.
        std::optional<MediaKey> keyPerStep;       // a press and release each, when no command
        RepeatLoop loop;
    };
    const Case cases[] = {
        {"volumeUp",
         true,
         {setMonitorLevelTapered(0, 4, 0.5f + large),
          setMonitorLevelTapered(0, 4, 0.5f + large + large),
          setMonitorLevelTapered(0, 4, 0.5f + large + large + large)},
         std::nullopt,
         RepeatLoop::volumeUp},
        {"volumeDown",
         true,
         {setMonitorLevelTapered(0, 4, 0.5f - large),
          setMonitorLevelTapered(0, 4, 0.5f - large - large),
          setMonitorLevelTapered(0, 4, 0.5f - large - large - large)},
         std::nullopt,
         RepeatLoop::volumeDown},
        {"volumeUp", false, {}, MediaKey::soundUp, RepeatLoop::volumeUp},
        {"volumeDown", false, {}, MediaKey::soundDown, RepeatLoop::volumeDown},
        {"brightnessUp", true, {}, MediaKey::brightnessUp, RepeatLoop::brightnessUp},
        {"brightnessDown", true, {}, MediaKey::brightnessDown, RepeatLoop::brightnessDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.interfaceIsDefaultOutput ? "" : " (other default output)"));
        ShortcutHarness s;
        s.selectFullDevice();
        s.h.routing.isInterface = c.interfaceIsDefaultOutput;
        const Shortcut shortcut = s.bind(c.name);

        std::vector<std::string> commands;
        std::vector<KeyEvent> keys;
        // Rebuilds the expected totals after `steps` steps: engine.commands() keeps the whole
        // record, so commands become a prefix of commandPerStep, and key steps add one
        // press-and-release pair each. For example, steps = 2 on volumeDown expects 0.5 - large
        // and then 0.5 - 2 * large.
        const auto expectSteps = [&](std::size_t steps) {
            s.h.queue.drain();
            if (!c.commandPerStep.empty()) {
                commands.assign(c.commandPerStep.begin(),
                                c.commandPerStep.begin() + static_cast<long>(steps));
            } else {
                keys.clear();
                for (std::size_t i = 0; i < steps; ++i) {
                    keys.insert(keys.end(), {{*c.keyPerStep, true}, {*c.keyPerStep, false}});
                }
            }
            EXPECT_THAT(s.h.engine.commands(), ElementsAreArray(commands));
            EXPECT_THAT(keyEvents(s.h.keys), ElementsAreArray(keys));
        };

        ASSERT_TRUE(s.hotKeys.press(shortcut));
        EXPECT_TRUE(s.repeat.isRepeating(c.loop));
        // One pause recorded with one loop asleep shows the first step ran before any waiting.
        ASSERT_TRUE(s.sleeper.waitFor(1, 1));  // first step done, first pause begun
        expectSteps(1);
        // Ends the current pause, so the loop takes its next step and begins another pause.
        s.sleeper.elapse();
        ASSERT_TRUE(s.sleeper.waitFor(2, 1));
        expectSteps(2);
        s.sleeper.elapse();
        ASSERT_TRUE(s.sleeper.waitFor(3, 1));
        expectSteps(3);

        // Releasing stops the loop, so the pause in progress returns on its stop check without
        // granting another step.
        ASSERT_TRUE(s.hotKeys.release(shortcut));
        EXPECT_FALSE(s.repeat.isRepeating(c.loop));
        // Sleeping drops to 0 while pauses stays at 3, confirming that no fourth pause began.
        ASSERT_TRUE(s.sleeper.waitFor(3, 0));  // the loop ended in its pause, with no step
        expectSteps(3);
        // Only the first pause uses firstRepeatSleep; each later one uses repeatSleep.
        EXPECT_THAT(s.sleeper.pauses(),
                    ElementsAre(KeyRepeat::firstRepeatSleep, KeyRepeat::repeatSleep,
                                KeyRepeat::repeatSleep));
    }
}

// Even when the release comes before any pause ends, the loop has already taken its first step;
// waitFor(1, 0) waits for its only pause to finish.
TEST(ShortcutActions, AQuickPressAndReleaseStepsOnce) {
    ShortcutHarness s;
    s.selectFullDevice();
    const Shortcut shortcut = s.bind("volumeDown");
    s.hotKeys.press(shortcut);
    s.hotKeys.release(shortcut);
    ASSERT_TRUE(s.sleeper.waitFor(1, 0));
    s.h.queue.drain();
    EXPECT_THAT(s.h.takeCommands(),
                ElementsAre(commands::setMonitorLevelTapered(0, 4, 0.5f - large)));
}

// Both names bound to one combination run on the same press; their order is not fixed, so the
// match is unordered.
TEST(ShortcutActions, OneCombinationForTwoNamesRunsBoth) {
    ShortcutHarness s;
    s.selectFullDevice();
    const Shortcut shortcut = s.bind("toggleMute");
    s.registry.bindShortcut("toggleMono", shortcut);
    s.hotKeys.press(shortcut);
    s.hotKeys.release(shortcut);
    s.h.queue.drain();
    EXPECT_THAT(s.h.takeCommands(),
                ::testing::UnorderedElementsAre(commands::setMonitorMute(0, 4, true),
                                                commands::setMonitorMono(0, 4, true)));
}

}  // namespace
}  // namespace fadewell::test
