/*
 * Builds the pair of handlers run when a named global shortcut is pressed and when it is released.
 * It also builds the steps KeyRepeat performs while a volume or brightness key is held. rows()
 * produces one Row per name, and table() rekeys those same rows by name for ShortcutRegistry.
 * repeatSteps is used separately, when KeyRepeat is built. Held volume and brightness names only
 * start their repeat loop on key-down and stop the same loop on key-up.
 */
#include "triggers/ShortcutActions.h"

#include <optional>
#include <string_view>
#include <utility>

#include "engine/Commands.h"
#include "model/VolumeIncrement.h"
#include "support/Text.h"

namespace fadewell {

namespace {

using Handler = std::function<void()>;

// Captures the loop by value and the KeyRepeat by reference, so the handler may outlive this call
// but not the KeyRepeat.
Handler startRepeat(KeyRepeat& repeat, RepeatLoop loop) {
    return [&repeat, loop] { repeat.startRepeat(loop); };
}

Handler stopRepeat(KeyRepeat& repeat, RepeatLoop loop) {
    return [&repeat, loop] { repeat.stopRepeat(loop); };
}

// With KeyState::down and KeyState::up, a name holds the system key for as long as the shortcut is
// held (mediaBack, mediaForward). KeyState::both gives a single press-and-release on key-down.
Handler post(KeyPoster& keys, MediaKey key, KeyState state) {
    return [&keys, key, state] { postSystemKey(keys, key, state); };
}

// Presets and the toggle need a device to act on.
Handler withDevice(const ContentViewModel& model, Handler action) {
    // The device is checked each time the handler runs, not when the table is built. A handler
    // built before a device appears therefore starts working once one does.
    return [&model, action = std::move(action)] {
        if (model.state().uaDevice) {
            action();
        }
    };
}

// Straight to the engine, not through toggleTalkback: held, talkback is on; released, off.
// Nothing while the engine has not reported talkback yet.
Handler momentaryTalkback(const ContentViewModel& model, CommandSink& engine, bool on) {
    return [&model, &engine, on] {
        if (model.state().talkbackOn) {
            engine.sendCommand(commands::setTalkbackOn(on));
        }
    };
}

}  // namespace

ShortcutActions::ShortcutActions(ContentViewModel& model, VolumeControl& volume,
                                 SwitchActions& switches, KeyRepeat& repeat, KeyPoster& keys,
                                 OutputRouting& routing, CommandSink& engine)
    : model_(model),
      volume_(volume),
      switches_(switches),
      repeat_(repeat),
      keys_(keys),
      routing_(routing),
      engine_(engine) {}

std::vector<ShortcutActions::Row> ShortcutActions::rows() const {
    // Lambdas written inside a member would reach members through this. Copying each reference
    // into a local first lets the lambdas capture the referenced objects directly.
    ContentViewModel& model = model_;
    VolumeControl& volume = volume_;
    SwitchActions& switches = switches_;
    KeyRepeat& repeat = repeat_;
    KeyPoster& keys = keys_;
    OutputRouting& routing = routing_;
    CommandSink& engine = engine_;

    std::vector<Row> rows{
        {"brightnessDown", startRepeat(repeat, RepeatLoop::brightnessDown),
         stopRepeat(repeat, RepeatLoop::brightnessDown)},
        {"brightnessUp", startRepeat(repeat, RepeatLoop::brightnessUp),
         stopRepeat(repeat, RepeatLoop::brightnessUp)},
        {"mediaBack", post(keys, MediaKey::rewind, KeyState::down),
         post(keys, MediaKey::rewind, KeyState::up)},
        {"mediaPlay", post(keys, MediaKey::play, KeyState::both), {}},
        {"mediaForward", post(keys, MediaKey::next, KeyState::down),
         post(keys, MediaKey::next, KeyState::up)},
        {"toggleMute",
         [&routing, &switches, &keys] {
             // When the default output is the interface, this passes no explicit state to
             // setMonitorMute. Otherwise the shortcut acts as the system mute key, with one
             // press-and-release.
             if (routing.defaultOutputIsInterface()) {
                 switches.setMonitorMute(std::nullopt);
             } else {
                 postSystemKey(keys, MediaKey::mute, KeyState::both);
             }
         },
         {}},
        {"toggleAltMon", [&switches] { switches.toggleAltMonitors(); }, {}},
        {"volumeDown", startRepeat(repeat, RepeatLoop::volumeDown),
         stopRepeat(repeat, RepeatLoop::volumeDown)},
        {"volumeUp", startRepeat(repeat, RepeatLoop::volumeUp),
         stopRepeat(repeat, RepeatLoop::volumeUp)},
        {"toggleVolume", withDevice(model, [&volume] { volume.toggleMonitorLevel(); }), {}},
        {"defaultVolume",
         withDevice(model,
                    [&volume] { volume.recallVolume(VolumeControl::Preset::defaultVolume); }),
         {}},
        {"secondaryVolume",
         withDevice(model,
                    [&volume] { volume.recallVolume(VolumeControl::Preset::secondaryVolume); }),
         {}},
        {"toggleMono", [&switches] { switches.setMonitorMono(std::nullopt); }, {}},
    };
    // Numbered names act on position N - 1 of the device's cues, inputs or virtual tracks.
    for (long long n = 1; n <= 4; ++n) {
        // For example, n = 2 gives the name "Toggle Cue 2 Source" and a handler for cue index 1;
        // each lambda captures its own copy of n.
        rows.push_back({cat("Toggle Cue ", n, " Source"),
                        [&switches, n] { switches.setCueSource(n - 1, std::nullopt); },
                        {}});
    }
    rows.push_back({"talkbackToggle", [&switches] { switches.toggleTalkback(); }, {}});
    rows.push_back({"talkbackMomentary", momentaryTalkback(model, engine, true),
                    momentaryTalkback(model, engine, false)});
    // Three blocks of 16 follow, one for each input action, so all 16 "Analog N" names come before
    // any "Analog N Mute" name.
    for (long long n = 1; n <= 16; ++n) {
        rows.push_back(
            {cat("Analog ", n), [&switches, n] { switches.toggleInputType(n - 1); }, {}});
    }
    for (long long n = 1; n <= 16; ++n) {
        rows.push_back({cat("Analog ", n, " Mute"),
                        [&switches, n] { switches.setInputMute(n - 1, std::nullopt); },
                        {}});
    }
    for (long long n = 1; n <= 16; ++n) {
        rows.push_back({cat("Analog ", n, " Phantom"),
                        [&switches, n] { switches.toggleInputPhantom(n - 1); },
                        {}});
    }
    for (long long n = 1; n <= 2; ++n) {
        rows.push_back(
            {cat("toggleMuteAux", n), [&switches, n] { switches.toggleAuxMute(n - 1); }, {}});
    }
    for (long long n = 1; n <= 4; ++n) {
        rows.push_back({cat("Toggle Virtual Track ", n, " Mute"),
                        [&switches, n] { switches.toggleVirtualTrackMute(n - 1); },
                        {}});
    }
    // Counting every block gives 73 rows: 13 fixed, 4 cues, 2 talkback, 48 inputs, 2 aux and 4
    // virtual tracks.
    return rows;
}

ShortcutHandlerTable ShortcutActions::table() const {
    ShortcutHandlerTable table;
    // rows() builds fresh handlers on each call. They are moved into the table because the
    // temporary vector is thrown away after the loop.
    for (Row& row : rows()) {
        table.emplace(std::move(row.name),
                      ShortcutHandlers{std::move(row.onKeyDown), std::move(row.onKeyUp)});
    }
    return table;
}

RepeatSteps ShortcutActions::repeatSteps(VolumeControl& volume, const ContentViewModel& model,
                                         KeyPoster& keys) {
    // Designated initializers must follow RepeatSteps' member order. volumeDown negates the same
    // increment that volumeUp adds, so the two steps move the volume by equal amounts.
    return RepeatSteps{
        .volumeUp = [&volume,
                     &model] { volume.changeVolume(rawValue(model.selectedVolumeIncrement())); },
        .volumeDown = [&volume,
                       &model] { volume.changeVolume(-rawValue(model.selectedVolumeIncrement())); },
        .brightnessUp = post(keys, MediaKey::brightnessUp, KeyState::both),
        .brightnessDown = post(keys, MediaKey::brightnessDown, KeyState::both),
    };
}

}  // namespace fadewell
