#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "actions/ActionFakes.h"
#include "actions/SurroundSetup.h"
#include "actions/SwitchActions.h"
#include "actions/VolumeControl.h"
#include "common/TemporaryFolder.h"
#include "model/ModelHarness.h"
#include "plugins/ScriptedAlertPresenter.h"

namespace fadewell::test {

// The engine preference file with the two alternate-monitor entries; an entry given as nullptr
// is left out.
inline std::string preferenceXml(const char* altMonitor1, const char* altMonitor2) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
    xml += "  <VALUE name=\"SampleRate\" val=\"48000\"/>\n";
    if (altMonitor1) {
        xml += std::string("  <VALUE name=\"AltMonitor1Enable\" val=\"") + altMonitor1 + "\"/>\n";
    }
    if (altMonitor2) {
        xml += std::string("  <VALUE name=\"AltMonitor2Enable\" val=\"") + altMonitor2 + "\"/>\n";
    }
    return xml + "</PROPERTIES>\n";
}

// The model and dispatcher wired to the monitor actions the way the application wires them, with
// recording fakes and a temporary home folder for the engine's preference file. The test thread
// acts as both the reading thread (deliver) and the main thread (the queue is drained after each
// message and each action).
struct ActionsHarness {
    ActionsHarness() {
        settings.set("onScreenVolumeDisplay", true);
        log.clear();  // the model's start-up lines
    }

    CapturingLog log;
    ManualMainQueue queue;
    RecordingCommandSink engine;
    MemorySettingsStore settings;
    RecordingOverlay overlay;
    OnScreenDisplay display{log.log(), settings, &overlay};
    FakeOutputRouting routing;
    RecordingKeyPoster keys;
    ScriptedAlertPresenter alerts;
    TemporaryFolder home;
    ContentViewModel model{log.log(), engine, settings,
                           ModelHooks{.surroundMaxSpansStep = [this] { surround.sendMaxSpans(); }}};
    Subscription overlayFollowsModel = display.follow(model);
    MessageDispatcher dispatcher{
        log.log(), queue, engine, model,
        DispatcherHooks{.continueSurroundSetup = [this] { surround.continueSurroundSetup(); }}};
    SwitchActions switches{model, engine, queue, log.log(), enginePreferenceFile(home.path())};
    VolumeControl volume{model, engine, routing, keys, switches, queue, log.log()};
    SurroundSetup surround{model, engine, queue, alerts, switches, log.log()};

    const DeviceState& state() const { return model.state(); }

    void deliver(std::string_view message) {
        dispatcher.handleMessage(message);
        queue.drain();
    }

    void report(const std::string& path, const nlohmann::json& data) {
        deliver(messages::value(path, data));
    }

    // Selects one device (device number `fields.multiUnitOrder`) with monitor output 4 and the
    // given inputs ("Mic", "Line" or "Virtual" by number) and cues; the commands of discovery are
    // forgotten.
    void discover(const messages::DeviceFields& fields = {},
                  const std::vector<std::pair<long long, std::string>>& inputs = {},
                  const std::vector<long long>& cues = {}) {
        deliver(messages::value("/TalkbackMaster/value", 0));
        deliver(messages::children("/devices", 1));
        deliver(messages::device(0, fields));
        deliver(messages::output(fields.multiUnitOrder, 4, "Monitor"));
        for (const auto& [number, type] : inputs) {
            deliver(messages::input(fields.multiUnitOrder, number, type));
        }
        for (const long long cue : cues) {
            deliver(messages::output(fields.multiUnitOrder, cue, "Cue"));
        }
        engine.clear();
    }

    // Reports the monitor level, taper position and mute of output 4 as the engine would.
    void reportMonitor(float tapered, bool mute, double decibels = -20.0) {
        const std::string output = "/devices/0/outputs/4/";
        report(output + "CRMonitorLevel/value", decibels);
        report(output + "CRMonitorLevelTapered/value", tapered);
        report(output + "Mute/value", mute);
        engine.clear();
        overlay.requests.clear();
    }

    void writePreferences(const std::string& text) {
        const auto file = enginePreferenceFile(home.path());
        std::filesystem::create_directories(file.parent_path());
        writeFile(file, text);
    }

    std::vector<std::string> takeCommands() {
        auto commands = engine.commands();
        engine.clear();
        return commands;
    }
};

}  // namespace fadewell::test
