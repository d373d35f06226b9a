/*
 * Drives FunctionKeys, the preference that binds F1, F2 and F7 to F12 as system shortcuts. It runs
 * against a shortcut harness, a fake hot-key service and a keyboard mode read from the test's own
 * sysfs folder. Turning the preference on binds the eight keys only when the keyboard sends
 * function keys; otherwise an alert explains how to switch and the preference stays off. Turning
 * it off stores each of the eight names as unbound. Revalidation, a fatal unreadable mode and
 * resetting all shortcuts are checked as well, with AppErrorManager counting terminations instead
 * of ending the process.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "settings/SettingsKeys.h"
#include "support/AppErrorManager.h"
#include "triggers/FunctionKeyMode.h"
#include "triggers/FunctionKeys.h"
#include "triggers/ShortcutHarness.h"

namespace fadewell::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The settings name under which the preference's flag is stored.
const std::string assignKey(settings_keys::assignFunctionToSystem.name);

// The shortcut harness with the function-key assignment over a sysfs folder of the test's own.
class FunctionKeysTest : public ::testing::Test {
  protected:
    std::filesystem::path parameter() const {
        return sysfs.path() / "module" / "hid_apple" / "parameters" / "fnmode";
    }
    // nullopt: no hid_apple module.
    void setMode(const std::optional<std::string>& text) {
        // Removing first lets one fixture switch between modes, and between a file and no module,
        // across cases.
        std::filesystem::remove_all(parameter());
        if (text) {
            std::filesystem::create_directories(parameter().parent_path());
            writeFile(parameter(), *text);
        }
    }
    // A folder where the parameter file should be: it exists but cannot be read.
    void makeModeUnreadable() {
        std::filesystem::remove_all(parameter());
        std::filesystem::create_directories(parameter());
    }

    // nullopt when nothing is stored under the preference's key, or when the stored value is not a
    // bool.
    std::optional<bool> storedFlag() const {
        const auto value = s.h.settings.object(assignKey);
        if (!value || !std::holds_alternative<bool>(*value)) {
            return std::nullopt;
        }
        return std::get<bool>(*value);
    }

    // The names of the table whose stored binding is their function key with no modifiers.
    std::vector<std::string> boundFunctionKeys() const {
        std::vector<std::string> bound;
        for (const FunctionKeyBinding& row : functionKeyTable) {
            // Only an exact match counts: a row rebound with modifiers, or left unbound, is left
            // out.
            if (s.registry.storedShortcut(row.shortcutName) == Shortcut{row.keysym, 0}) {
                bound.emplace_back(row.key);
            }
        }
        return bound;
    }

    // Turns the assignment on with the keyboard in function-keys mode, then forgets the
    // lines and calls.
    void turnOn() {
        // Mode 2 is function keys, so turning on succeeds and all eight keys bind.
        setMode("2\n");
        keys.assignFunctionToSystemChanged(true);
        ASSERT_EQ(boundFunctionKeys().size(), functionKeyTable.size());
        s.h.log.clear();
        s.hotKeys.calls.clear();
    }

    TemporaryFolder sysfs;
    ShortcutHarness s;
    // Member order matters: keyboard uses sysfs and the harness log, and keys is built last from
    // everything above it.
    FKeyManager keyboard{s.h.log.log(), sysfs.path()};
    int terminated = 0;
    // The termination callback only counts, so a fatal error can be checked without ending the
    // test.
    AppErrorManager errors{s.h.alerts, [this] { ++terminated; }};
    FunctionKeys keys{s.h.model,  s.registry, s.h.settings, keyboard,
                      s.h.alerts, errors,     s.h.log.log()};
};

const std::vector<std::string> allKeys{"F1", "F2", "F7", "F8", "F9", "F10", "F11", "F12"};

TEST_F(FunctionKeysTest, TurningOnBindsTheKeysOnlyWhenTheKeyboardSendsFunctionKeys) {
    struct Case {
        std::optional<std::string> fnmode;
        bool bound;
    };
    // Without the module, and with 0 or 2, the keyboard sends function keys; 1, 3 and unknown text
    // count as media keys.
    const Case cases[] = {
        {std::nullopt, true}, {"0\n", true},  {"2\n", true},
        {"1\n", false},       {"3\n", false}, {"garbage\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fnmode.value_or("no hid_apple module"));
        // Each case starts with the preference off and with its stored flag, calls and log lines
        // cleared.
        keys.assignFunctionToSystemChanged(false);
        s.h.settings.remove(assignKey);
        s.hotKeys.calls.clear();
        s.h.log.clear();
        setMode(c.fnmode);
        if (!c.bound) {
            // The refusal alert needs an answer queued; unanswered() being zero afterwards shows
            // that the answer was used.
            s.h.alerts.answer("Cancel");
        }

        keys.assignFunctionToSystemChanged(true);

        EXPECT_EQ(s.h.model.assignFunctionToSystem(), c.bound);
        EXPECT_EQ(storedFlag(), c.bound);
        // The change is logged first, even when the alert then keeps the preference off.
        EXPECT_EQ(s.h.log.lines().front(), "New value of assignFunctionToSystem is: true");
        if (c.bound) {
            EXPECT_THAT(boundFunctionKeys(), ElementsAreArray(allKeys));
            // Registered in table order, each as the bare key.
            std::vector<FakeHotKeyService::Call> expected;
            for (const FunctionKeyBinding& row : functionKeyTable) {
                expected.push_back({true, 0, Shortcut{row.keysym, 0}});
            }
            auto calls = s.hotKeys.calls;
            for (auto& call : calls) {
                // Ids come from the registry and are not checked, so they are zeroed before
                // comparing.
                call.id = 0;
            }
            EXPECT_THAT(calls, ElementsAreArray(expected));
        } else {
            EXPECT_THAT(boundFunctionKeys(), IsEmpty());
            EXPECT_THAT(s.hotKeys.calls, IsEmpty());
        }
        EXPECT_EQ(s.h.alerts.unanswered(), 0U);
    }
    EXPECT_EQ(terminated, 0);
}

TEST_F(FunctionKeysTest, TheRefusalNamesTheWayToGetFunctionKeys) {
    // Media-keys mode, so turning on is refused with one alert that offers only Cancel.
    setMode("1\n");
    s.h.alerts.answer("Cancel");
    keys.assignFunctionToSystemChanged(true);
    ASSERT_EQ(s.h.alerts.shown().size(), 1U);
    const Alert& alert = s.h.alerts.shown().front();
    EXPECT_EQ(alert.messageText, "Before you proceed");
    EXPECT_THAT(alert.buttons, ElementsAre("Cancel"));
    EXPECT_THAT(alert.informativeText,
                HasSubstr("\"echo 2 | sudo tee /sys/module/hid_apple/parameters/fnmode\""));
    EXPECT_THAT(alert.informativeText, HasSubstr("Fn Lock"));
}

TEST_F(FunctionKeysTest, BoundKeysActAsTheirMediaKeys) {
    turnOn();
    s.selectFullDevice();
    s.h.routing.isInterface = false;  // everything goes to the desktop as media keys
    struct Case {
        std::string key;
        std::vector<KeyEvent> onPress;    // at once (for held keys: the first step)
        std::vector<KeyEvent> onRelease;  // after the press's events
    };
    // F7 and F9 send their key down on press and up on release; the other six send down and up
    // together on the press.
    const Case cases[] = {
        {"F1", {{MediaKey::brightnessDown, true}, {MediaKey::brightnessDown, false}}, {}},
        {"F2", {{MediaKey::brightnessUp, true}, {MediaKey::brightnessUp, false}}, {}},
        {"F7", {{MediaKey::rewind, true}}, {{MediaKey::rewind, false}}},
        {"F8", {{MediaKey::play, true}, {MediaKey::play, false}}, {}},
        {"F9", {{MediaKey::next, true}}, {{MediaKey::next, false}}},
        {"F10", {{MediaKey::mute, true}, {MediaKey::mute, false}}, {}},
        {"F11", {{MediaKey::soundDown, true}, {MediaKey::soundDown, false}}, {}},
        {"F12", {{MediaKey::soundUp, true}, {MediaKey::soundUp, false}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Finds the table row for the key, so that its bare keysym can be pressed.
        const auto row = std::find_if(functionKeyTable.begin(), functionKeyTable.end(),
                                      [&](const FunctionKeyBinding& b) { return b.key == c.key; });
        ASSERT_NE(row, functionKeyTable.end());
        const Shortcut key{row->keysym, 0};
        const std::size_t before = s.h.keys.events().size();
        // Events posted since this key's press, sliced off the harness's running list.
        const auto postedSince = [&] {
            const std::vector<KeyEvent> all = keyEvents(s.h.keys);
            return std::vector<KeyEvent>(all.begin() + static_cast<long>(before), all.end());
        };
        ASSERT_TRUE(s.hotKeys.press(key));
        // Held keys step on their own thread.
        ASSERT_TRUE(waitUntil([&] { return postedSince().size() >= c.onPress.size(); }));
        ASSERT_TRUE(s.hotKeys.release(key));
        std::vector<KeyEvent> expected = c.onPress;
        expected.insert(expected.end(), c.onRelease.begin(), c.onRelease.end());
        EXPECT_THAT(postedSince(), ElementsAreArray(expected));
    }
    // Draining the main queue shows that no engine command came from any of the presses.
    s.h.queue.drain();
    EXPECT_THAT(s.h.takeCommands(), IsEmpty());
}

TEST_F(FunctionKeysTest, F10MutesTheInterfaceWhenItIsTheDefaultOutput) {
    turnOn();
    s.selectFullDevice();
    // F10's X11 keysym. With the interface as default output, it mutes output 4 on the engine
    // instead of posting a media key.
    ASSERT_TRUE(s.hotKeys.press(Shortcut{0xFFC7, 0}));
    s.hotKeys.release(Shortcut{0xFFC7, 0});
    s.h.queue.drain();
    EXPECT_THAT(s.h.takeCommands(), ElementsAre("set /devices/0/outputs/4/Mute/value/ true"));
    EXPECT_THAT(s.h.keys.events(), IsEmpty());
}

TEST_F(FunctionKeysTest, TurningOffClearsTheEightNamesWithTheUsersOwnBindings) {
    turnOn();
    const Shortcut ctrlUp{0xFF52, shortcut_modifiers::control};
    s.registry.bindShortcut("volumeUp", ctrlUp);  // the user's recorder, after turning on
    const Shortcut other = s.bind("toggleVolume");

    // volumeUp, rebound by the user to Control+Up, is one of the eight names and loses that
    // binding too; toggleVolume is not one of them and keeps its own binding.
    keys.assignFunctionToSystemChanged(false);

    EXPECT_THAT(s.h.log.lines(), ElementsAre("New value of assignFunctionToSystem is: false"));
    EXPECT_FALSE(s.h.model.assignFunctionToSystem());
    EXPECT_EQ(storedFlag(), false);
    for (const std::string_view name : functionKeyShortcutNames) {
        SCOPED_TRACE(name);
        // Each name is stored as false, not removed.
        EXPECT_EQ(s.h.settings.object(keyboardShortcutKey(name)), SettingsValue(false));
    }
    EXPECT_EQ(s.registry.storedShortcut("toggleVolume"), other);
    for (const FunctionKeyBinding& row : functionKeyTable) {
        EXPECT_FALSE(s.hotKeys.press(Shortcut{row.keysym, 0})) << row.key;
    }
    EXPECT_FALSE(s.hotKeys.press(ctrlUp));
    EXPECT_TRUE(s.hotKeys.press(other));
}

TEST_F(FunctionKeysTest, RevalidationTurnsTheAssignmentOffOnlyWhenTheKeyboardSendsMediaKeys) {
    struct Case {
        bool on;
        std::optional<std::string> fnmode;  // at the time of revalidation
        bool staysOn;
    };
    // Only a keyboard now sending media keys turns an active preference off; an inactive one stays
    // off and logs nothing.
    const Case cases[] = {
        {true, "1\n", false},       {true, "3\n", false},  {true, "2\n", true},
        {true, std::nullopt, true}, {false, "1\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.on ? "on, " : "off, ") + c.fnmode.value_or("no module"));
        // Resets to off, so each case starts from a known state before turnOn.
        keys.assignFunctionToSystemChanged(false);
        if (c.on) {
            turnOn();
        }
        s.h.log.clear();
        setMode(c.fnmode);

        keys.revalidateFunctionKeyAssignment();

        EXPECT_EQ(s.h.model.assignFunctionToSystem(), c.staysOn);
        EXPECT_EQ(storedFlag(), c.staysOn);
        EXPECT_EQ(boundFunctionKeys().size(), c.staysOn ? functionKeyTable.size() : 0U);
        // Only a preference that was on and went off logs the line.
        const bool turnedOff = c.on && !c.staysOn;
        EXPECT_EQ(s.h.log.lines(), turnedOff ? std::vector<std::string>{"Turning function keys off"}
                                             : std::vector<std::string>{});
    }
    EXPECT_EQ(terminated, 0);
}

TEST_F(FunctionKeysTest, AModeThatCannotBeReadIsFatal) {
    struct Case {
        const char* when;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"turning on", [this] { keys.assignFunctionToSystemChanged(true); }},
        {"revalidating", [this] { keys.revalidateFunctionKeyAssignment(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        keys.assignFunctionToSystemChanged(false);
        if (std::string(c.when) == "revalidating") {
            turnOn();
        }
        // Captured before the mode is broken, to show that the fatal path writes nothing to the
        // store.
        const std::optional<bool> flagBefore = storedFlag();
        const std::size_t bindingsBefore = boundFunctionKeys().size();
        terminated = 0;
        makeModeUnreadable();
        std::size_t shownBefore = s.h.alerts.shown().size();
        // The callback runs when OK is given, and terminated being 0 there shows that termination
        // comes only after the alert is dismissed.
        s.h.alerts.answer("OK", [&] { EXPECT_EQ(terminated, 0); });  // ends only once dismissed

        c.run();

        ASSERT_EQ(s.h.alerts.shown().size(), shownBefore + 1);
        const Alert& alert = s.h.alerts.shown().back();
        EXPECT_EQ(alert.messageText, "Sorry, an unexpected error occured.");
        EXPECT_EQ(alert.style, Alert::Style::critical);
        EXPECT_THAT(alert.informativeText, HasSubstr(parameter().string()));
        // Exactly one termination per case, since terminated was reset before the run.
        EXPECT_EQ(terminated, 1);
        // Nothing changed in the store: the application is ending.
        EXPECT_EQ(storedFlag(), flagBefore);
        EXPECT_EQ(boundFunctionKeys().size(), bindingsBefore);
        shownBefore = s.h.alerts.shown().size();
    }
}

TEST_F(FunctionKeysTest, ResetAllShortcutsTurnsThePreferenceOff) {
    turnOn();
    // Cancel declines the reset: resetAllShortcuts returns false and the preference is left on.
    s.h.alerts.answer("Cancel");
    EXPECT_FALSE(keys.resetAllShortcuts());
    EXPECT_TRUE(s.h.model.assignFunctionToSystem());
    EXPECT_EQ(storedFlag(), true);

    // OK confirms the reset: the preference is turned off, its flag is stored as false and the
    // function keys are unbound.
    s.h.alerts.answer("OK");
    EXPECT_TRUE(keys.resetAllShortcuts());
    EXPECT_FALSE(s.h.model.assignFunctionToSystem());
    EXPECT_EQ(storedFlag(), false);
    EXPECT_THAT(boundFunctionKeys(), IsEmpty());
}

TEST(AppErrorManager, ShowsTheGivenTitleOrTheDefaultThenTerminates) {
    ScriptedAlertPresenter alerts;
    std::vector<std::string> order;
    AppErrorManager errors{alerts, [&] { order.push_back("terminate"); }};
    // Each answer's callback records when its alert is answered, so order shows that the alert
    // always comes before terminate.
    alerts.answer("OK", [&] { order.push_back("alert"); });
    alerts.answer("OK", [&] { order.push_back("alert"); });

    errors.reportFatal("The disk is on fire.");
    // The second call gives its own title, which replaces the default message text.
    errors.reportFatal("It went wrong.", "Cannot continue");

    EXPECT_THAT(order, ElementsAre("alert", "terminate", "alert", "terminate"));
    ASSERT_EQ(alerts.shown().size(), 2U);
    EXPECT_EQ(alerts.shown()[0].messageText, "Sorry, an unexpected error occured.");
    EXPECT_EQ(alerts.shown()[0].informativeText, "The disk is on fire.");
    EXPECT_EQ(alerts.shown()[0].style, Alert::Style::critical);
    EXPECT_EQ(alerts.shown()[1].messageText, "Cannot continue");
    EXPECT_EQ(alerts.shown()[1].informativeText, "It went wrong.");
}

}  // namespace
}  // namespace fadewell::test
