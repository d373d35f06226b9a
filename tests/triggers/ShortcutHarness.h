#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actions/ActionsHarness.h"
#include "triggers/FakeHotKeyService.h"
#include "triggers/KeyRepeat.h"
#include "triggers/ScriptedSleeper.h"
#include "triggers/ShortcutActions.h"
#include "triggers/ShortcutRegistry.h"

namespace fadewell::test {

// A synthetic key event as (key, down).
using KeyEvent = std::pair<MediaKey, bool>;

inline std::vector<KeyEvent> keyEvents(const RecordingKeyPoster& keys) {
    std::vector<KeyEvent> events;
    for (const MediaKeyEvent& event : keys.events()) {
        events.emplace_back(event.key, event.down);
    }
    return events;
}

// The actions of ActionsHarness behind the real shortcut registry, as the application wires
// them: the handler table registered at start, hot keys from a fake service, repeat loops whose
// pauses end when the test says so.
struct ShortcutHarness {
    ShortcutHarness() { registry.registerHandlers(actions.table()); }

    // Analog inputs 0 … 15 (even Mic, odd Line, each unmuted with phantom power available and
    // off), virtual tracks 16 … 19, cues 0 … 3 (sources "mix" and "cue"), monitor output 4 at
    // -20 dB, unmuted, not mono, talkback off, aux 1 unmuted, aux 2 muted, one alternate monitor.
    void selectFullDevice() {
        std::vector<std::pair<long long, std::string>> inputs;
        for (long long n = 0; n < 16; ++n) {
            inputs.emplace_back(n, n % 2 == 0 ? "Mic" : "Line");
        }
        for (long long n = 16; n < 20; ++n) {
            inputs.emplace_back(n, "Virtual");
        }
        h.discover({}, inputs, {0, 1, 2, 3});
        for (long long n = 0; n < 16; ++n) {
            const std::string preamp = "/devices/0/inputs/" + std::to_string(n) + "/preamps/0/48V/";
            h.report(preamp + "enabled", true);
            h.report(preamp + "value", false);
        }
        h.report("/devices/0/outputs/4/MixToMono/value", false);
        h.report("/TalkbackOn/value", false);
        h.report("/devices/0/auxs/0/Mute/value", false);
        h.report("/devices/0/auxs/1/Mute/value", true);
        h.writePreferences(preferenceXml("1", "0"));
        h.reportMonitor(0.5f, false);
        h.log.clear();
    }

    // Binds `name` to a combination of its own (ctrl + a letter per call) and returns it.
    Shortcut bind(std::string_view name) {
        const Shortcut shortcut{nextKeysym++, shortcut_modifiers::control};
        registry.bindShortcut(name, shortcut);
        return shortcut;
    }

    ActionsHarness h;
    ScriptedSleeper sleeper;
    KeyRepeat repeat{ShortcutActions::repeatSteps(h.volume, h.model, h.keys), sleeper};
    ShortcutActions actions{h.model, h.volume, h.switches, repeat, h.keys, h.routing, h.engine};
    FakeHotKeyService hotKeys;
    ShortcutRegistry registry{h.settings, hotKeys, h.alerts, h.log.log()};
    std::uint32_t nextKeysym = 'a';
};

}  // namespace fadewell::test
