/*
 * Test support for the model: the messages builders turn arguments into the engine's JSON text,
 * each a "path" and "data" object, and ModelHarness wires the model and dispatcher to recording
 * fakes. A test feeds messages through deliver(), which drains the main queue after each one so
 * posted work runs before the next message arrives. takeCommands() then hands back and clears
 * whatever the model sent to the engine, and RecordingOverlay keeps every overlay request the
 * on-screen display made.
 */
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/OnScreenDisplay.h"
#include "common/MemorySettingsStore.h"
#include "common/RecordingCommandSink.h"
#include "common/TestSupport.h"
#include "model/ContentViewModel.h"
#include "model/MessageDispatcher.h"
#include "settings/SettingsKeys.h"
#include "support/ManualMainQueue.h"

namespace fadewell::test {

// Keeps each request in arrival order, so a test can check what the display asked to show and in
// which sequence.
class RecordingOverlay final : public VolumeOverlay {
  public:
    void showImage(const OverlayRequest& request) override { requests.push_back(request); }
    std::vector<OverlayRequest> requests;
};

// Engine messages as the engine writes them.
namespace messages {

inline std::string value(std::string_view path, const nlohmann::json& data) {
    return nlohmann::json{{"path", path}, {"data", data}}.dump();
}

// The child names are "child0" up to "child" plus count minus one, each an empty object; for
// example, count 2 gives {"children":{"child0":{},"child1":{}}}, and a count of zero or less gives
// an empty children object.
inline std::string children(std::string_view path, int count) {
    nlohmann::json list = nlohmann::json::object();
    for (int i = 0; i < count; ++i) {
        list["child" + std::to_string(i)] = nlohmann::json::object();
    }
    return value(path, {{"children", list}});
}

// The defaults give the device the name the tests expect after discovery, "Apollo Twin X", online,
// with unit order 0 and hardware id 1234.
struct DeviceFields {
    std::string name = "Apollo Twin X";
    std::string type = "Apollo Twin X";
    long long multiUnitOrder = 0;
    bool online = true;
    long long hardwareId = 1234;
};

inline std::string device(int position, const DeviceFields& d) {
    nlohmann::json properties = {
        {"DeviceHwID", {{"value", d.hardwareId}}},
        {"DeviceOnline", {{"value", d.online}}},
        {"DeviceName", {{"value", d.name}}},
        {"MultiUnitOrder", {{"value", d.multiUnitOrder}}},
        {"DeviceTypeID", {{"value", d.type}}},
        {"AltMonSelection", {{"min", 0}, {"max", 2}, {"value", 0}}},
    };
    return value("/devices/" + std::to_string(position), {{"properties", properties}});
}

// Only a "Cue" output gets a MixInSource property, with value "mix" and the choices mix and cue;
// every other type carries only IOType.
inline std::string output(long long device, long long number, std::string_view ioType) {
    nlohmann::json properties = {{"IOType", {{"value", ioType}}}};
    if (ioType == "Cue") {
        properties["MixInSource"] = {{"value", "mix"}, {"values", {"mix", "cue"}}};
    }
    return value("/devices/" + std::to_string(device) + "/outputs/" + std::to_string(number),
                 {{"properties", properties}});
}

// Mute is always false; an empty ioType leaves IOType out entirely, and "Virtual" gets an IOType
// without a list of values.
inline std::string input(long long device, long long number, std::string_view ioType) {
    nlohmann::json properties = {{"Mute", {{"value", false}}}};
    if (!ioType.empty()) {
        properties["IOType"] = {{"value", ioType}, {"enabled", true}};
        if (ioType != "Virtual") {
            properties["IOType"]["values"] = {"Mic", "Line"};
        }
    }
    return value("/devices/" + std::to_string(device) + "/inputs/" + std::to_string(number),
                 {{"properties", properties}});
}

}  // namespace messages

// The model and dispatcher with recording fakes; the test thread acts as both the reading
// thread (deliver) and the main thread (the queue is drained after each message).
struct ModelHarness {
    // Members are built in declaration order, and display, model, the subscription and dispatcher
    // take references to members above them, so moving a line up can hand them an object not yet
    // constructed.
    CapturingLog log;
    ManualMainQueue queue;
    RecordingCommandSink engine;
    MemorySettingsStore settings;
    RecordingOverlay overlay;
    OnScreenDisplay display{log.log(), settings, &overlay};
    ContentViewModel model{log.log(), engine, settings};
    // Declared after display and model, so it is destroyed before either of them.
    Subscription overlayFollowsModel = display.follow(model);
    MessageDispatcher dispatcher{log.log(), queue, engine, model};

    // The test thread plays both threads here: handleMessage runs as the reading thread would,
    // then draining runs the posted work as the main thread.
    void deliver(std::string_view message) {
        dispatcher.handleMessage(message);
        queue.drain();
    }

    // Runs a discovery pass that selects one device of `fields`, with a monitor output 4, and
    // the given inputs and cues answered in order.
    void discover(const messages::DeviceFields& fields = {}) {
        // The output's device number in its path is fields.multiUnitOrder, while the device answer
        // itself is always at list position 0.
        deliver(messages::value("/TalkbackMaster/value", 0));
        deliver(messages::children("/devices", 1));
        deliver(messages::device(0, fields));
        deliver(messages::output(fields.multiUnitOrder, 4, "Monitor"));
    }

    // Clearing the sink after copying means each call returns only the commands sent since the
    // previous call.
    std::vector<std::string> takeCommands() {
        auto commands = engine.commands();
        engine.clear();
        return commands;
    }
};

}  // namespace fadewell::test
