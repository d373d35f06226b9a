#include <cmath>
#include <functional>

#include "app/EndToEndEnvironment.h"

namespace fadewell::test {
namespace {

using Status = nlohmann::json;
using Frames = std::vector<std::string>;

bool near(const Status& value, double expected) {
    return value.is_number() && std::abs(value.get<double>() - expected) < 1e-6;
}

// The state of the input with that engine number (null when there is none).
Status input(const Status& s, int number) {
    const auto* found = inputNumbered(s, number);
    return found != nullptr ? *found : Status();
}

// One script command: the words given to fadewell-ctl, the frames the engine receives, a line
// Fadewell logs, and the state the engine's answer leaves behind (so the next command's toggle
// reads it).
struct ScriptCase {
    std::string phrase;
    Frames frames;
    std::string logLine;
    std::function<bool(const Status&)> settled;
};

const std::string setMonitorOutput = "set /devices/0/outputs/4/";

// The 24 examples of the script page, in order, run one after the other on the simulator's
// Apollo Twin X (monitor level -20 dB, nothing muted, talkback off, input 1 a mic without
// phantom power, cue 1 on the monitor mix). The alternate monitor 1 is enabled in the engine's
// preference file.
// Script input numbers count the model's inputs: the two analog inputs, then the virtual tracks.
const std::vector<ScriptCase> examples = {
    {"toggle volume",
     {setMonitorOutput + "CRMonitorLevel/value/ -37.0"},
     "Got a toggleVolume with value of nil",
     [](const Status& s) { return s["values"]["CRMonitorLevel"] == -37.0; }},
    {"set volume to default",
     {setMonitorOutput + "CRMonitorLevel/value/ -20.0"},
     "",
     [](const Status& s) { return s["values"]["CRMonitorLevel"] == -20.0; }},
    {"set volume to secondary",
     {setMonitorOutput + "CRMonitorLevel/value/ -37.0"},
     "",
     [](const Status& s) { return s["values"]["CRMonitorLevel"] == -37.0; }},
    {"set volume to -20",
     {setMonitorOutput + "CRMonitorLevel/value/ -20.0"},
     "Number is inside the range",
     [](const Status& s) { return near(s["values"]["CRMonitorLevelTapered"], 0.46415886); }},
    // One large step (1/27) from the simulator's taper position of -20 dB, and back.
    {"increase volume",
     {setMonitorOutput + "CRMonitorLevelTapered/value 0.5011959"},
     "",
     [](const Status& s) { return near(s["values"]["CRMonitorLevelTapered"], 0.5011959); }},
    {"decrease volume",
     {setMonitorOutput + "CRMonitorLevelTapered/value 0.46415886"},
     "",
     [](const Status& s) { return near(s["values"]["CRMonitorLevelTapered"], 0.46415886); }},
    {"toggle mute",
     {setMonitorOutput + "Mute/value/ true"},
     "",
     [](const Status& s) { return s["values"]["deviceMute"] == true; }},
    {"mute", {setMonitorOutput + "Mute/value/ true"}, "", nullptr},
    {"unmute",
     {setMonitorOutput + "Mute/value/ false"},
     "",
     [](const Status& s) { return s["values"]["deviceMute"] == false; }},
    {"toggle mono",
     {setMonitorOutput + "MixToMono/value/ true"},
     "",
     [](const Status& s) { return s["values"]["deviceMono"] == true; }},
    {"turn on mono", {setMonitorOutput + "MixToMono/value/ true"}, "", nullptr},
    {"turn off mono",
     {setMonitorOutput + "MixToMono/value/ false"},
     "",
     [](const Status& s) { return s["values"]["deviceMono"] == false; }},
    {"toggle alt monitors",
     {"set /devices/0/AltMonSelection/value/ 1"},
     "",
     [](const Status& s) { return s["selectedDevice"]["altMonSelection"]["value"] == 1; }},
    {"toggle talkback",
     {"set /TalkbackOn/value true"},
     "",
     [](const Status& s) { return s["values"]["talkbackOn"] == true; }},
    {"toggle mute on input number 1",
     {"set /devices/0/inputs/0/Mute/value/ true"},
     "Got a toggleInputMute with value of Optional(1)",
     [](const Status& s) { return input(s, 0)["mute"] == true; }},
    {"mute input number 1", {"set /devices/0/inputs/0/Mute/value/ true"}, "", nullptr},
    {"unmute input number 1",
     {"set /devices/0/inputs/0/Mute/value/ false"},
     "",
     [](const Status& s) { return input(s, 0)["mute"] == false; }},
    {"toggle IO Type on input number 1",
     {"set /devices/0/inputs/0/IOType/value/ Line"},
     "",
     [](const Status& s) { return input(s, 0)["ioType"] == "Line"; }},
    {"toggle phantom on input number 1",
     {"set /devices/0/inputs/0/preamps/0/48V/value/ true"},
     "Phantom is currently Enabled",
     [](const Status& s) { return input(s, 0)["phantom"] == true; }},
    {"toggle source on cue number 1",
     {"set /devices/0/outputs/0/MixInSource/value/ cue"},
     "",
     [](const Status& s) { return s["selectedDevice"]["cues"][0]["source"] == "cue"; }},
    {"set source to Cue on cue number 1",
     {"set /devices/0/outputs/0/MixInSource/value/ cue"},
     "",
     nullptr},
    {"set source to Mix on cue number 1",
     {"set /devices/0/outputs/0/MixInSource/value/ mon"},
     "",
     [](const Status& s) { return s["selectedDevice"]["cues"][0]["source"] == "mon"; }},
    {"toggle mute on aux number 1",
     {"set /devices/0/auxs/0/Mute/value/ true"},
     "",
     [](const Status& s) { return s["selectedDevice"]["auxs"][0]["mute"] == true; }},
    {"toggle mute on virtual track number 1",
     {"set /devices/0/inputs/12/Mute/value/ true"},
     "virtual track Optional(12) mute is  Optional(false)",
     [](const Status& s) { return input(s, 12)["mute"] == true; }},
};

// Well-formed commands at the edges: the bounds of the level range act; numbers the device does
// not have, levels outside the range and inputs without the feature send nothing.
const std::vector<ScriptCase> edges = {
    {"set volume to -96",
     {setMonitorOutput + "CRMonitorLevel/value/ -96.0"},
     "Number is inside the range",
     nullptr},
    {"set volume to 0", {setMonitorOutput + "CRMonitorLevel/value/ 0.0"}, "", nullptr},
    {"set volume to 3", {}, "Got a setVolume with value of Optional(3)", nullptr},
    {"set volume to -96.5", {}, "Got a setVolume with value of Optional(-96.5)", nullptr},
    {"toggle mute on input number 11", {}, "Input number 10 doesn't exist in this device", nullptr},
    {"mute input number 0", {}, "Input number -1 doesn't exist in this device", nullptr},
    {"toggle mute on input number 1.5",
     {},
     "Got a toggleInputMute with value of Optional(1.5)",
     nullptr},
    {"toggle phantom on input number 22",
     {},
     "Input number 21 doesn't exist in this device",
     nullptr},
    // Input number 3 is the first virtual track: neither an input type to switch nor phantom
    // power.
    {"toggle IO Type on input number 3",
     {},
     "Input IO Type is not enabled. Canceling Action",
     nullptr},
    {"toggle phantom on input number 3",
     {},
     "Got a toggleInputPhantom with value of Optional(3)",
     nullptr},
    {"toggle source on cue number 3",
     {},
     "Got a toggleCueSource with value of Optional(3)",
     nullptr},
    {"toggle mute on aux number 3", {}, "Aux number 2 doesn't exist in this device", nullptr},
    {"toggle mute on virtual track number 9",
     {},
     "Virtual Track number 8 doesn't exist in this device",
     nullptr},
    // The same words after the script prefix, as one argument.
    {"tell application \"Fadewell\" to toggle mute on input number 1",
     {"set /devices/0/inputs/0/Mute/value/ true"},
     "",
     nullptr},
};

class ScriptCommandsEndToEnd : public EndToEndTest {
  protected:
    void runCases(SimulatorProcess& sim, ChildProcess& fadewell,
                  const std::vector<ScriptCase>& cases, bool asOneArgument) {
        for (const ScriptCase& c : cases) {
            SCOPED_TRACE(c.phrase);
            const auto arguments = asOneArgument || c.phrase.starts_with("tell")
                                       ? std::vector<std::string>{c.phrase}
                                       : words(c.phrase);
            Frames expected = c.frames;
            expected.push_back(markerFrame);
            EXPECT_EQ(framesOf(sim, arguments), expected);
            if (!c.logLine.empty()) {
                EXPECT_TRUE(fadewell.waitForOutput(c.logLine)) << c.logLine;
            }
            if (c.settled) {
                const auto status = statusWhen(c.settled);
                EXPECT_TRUE(c.settled(status)) << status.dump();
            }
        }
    }
};

TEST_F(ScriptCommandsEndToEnd, EachExampleSendsItsEngineCommand) {
    PrivatePulseAudio pulse(interfaceIsDefault);
    ASSERT_EQ(pulse.problem(), "");
    writeEnginePreferences(true, false);
    SimulatorProcess sim("apollo-twin-x");
    auto fadewell = startFadewell(sim, pulse.address());
    const auto ready = statusWhenReady();
    ASSERT_TRUE(ready["selectedDevice"].is_object()) << fadewell->output();
    ASSERT_EQ(ready["values"]["CRMonitorLevel"], -20.0);

    runCases(sim, *fadewell, examples, false);
    runCases(sim, *fadewell, edges, false);

    EXPECT_EQ(fadewell->terminate(), 0) << fadewell->output();
}

// Without the interface as the default output the relative steps become the system's volume keys
// (logged where no desktop takes them); the other commands still reach the interface.
struct RoutingCase {
    std::string name;
    std::optional<std::vector<NullSink>> sinks;  // nullopt: no sound server at all
    std::string reason;                          // what Fadewell logs about the default output
};

TEST_F(ScriptCommandsEndToEnd, VolumeStepsGoToTheSystemWhileAnotherOutputIsDefault) {
    const std::vector<RoutingCase> routings = {
        {"speakers", speakersAreDefault, ""},
        {"no sound server", std::nullopt, "Error- no device name"},
    };
    for (const RoutingCase& routing : routings) {
        SCOPED_TRACE(routing.name);
        std::unique_ptr<PrivatePulseAudio> pulse;
        std::string server = "unix:" + (scratch_ / "no-such-server").string();
        if (routing.sinks) {
            pulse = std::make_unique<PrivatePulseAudio>(*routing.sinks);
            ASSERT_EQ(pulse->problem(), "");
            server = pulse->address();
        }
        SimulatorProcess sim("apollo-twin-x");
        auto fadewell = startFadewell(sim, server);
        ASSERT_TRUE(statusWhenReady()["selectedDevice"].is_object()) << fadewell->output();

        EXPECT_EQ(framesOf(sim, {"increase", "volume"}), Frames{markerFrame});
        EXPECT_TRUE(
            fadewell->waitForOutput("Posted system key: type 0 down (data1 0xA00)\n"
                                    "Posted system key: type 0 up (data1 0xB00)"))
            << fadewell->output();
        EXPECT_EQ(framesOf(sim, {"decrease", "volume"}), Frames{markerFrame});
        EXPECT_TRUE(
            fadewell->waitForOutput("Posted system key: type 1 down (data1 0x10A00)\n"
                                    "Posted system key: type 1 up (data1 0x10B00)"))
            << fadewell->output();
        if (!routing.reason.empty()) {
            EXPECT_TRUE(fadewell->waitForOutput(routing.reason));
        }

        // Mute always acts on the interface.
        EXPECT_EQ(framesOf(sim, {"toggle", "mute"}),
                  (Frames{setMonitorOutput + "Mute/value/ true", markerFrame}));

        // The user makes the interface the default output: the next step is the interface's.
        if (pulse) {
            const auto changed = pulse->pactl({"set-default-sink", "ua"});
            ASSERT_EQ(changed.exitCode, 0) << changed.output;
            EXPECT_EQ(
                framesOf(sim, {"increase", "volume"}),
                (Frames{setMonitorOutput + "Mute/value/ false",
                        setMonitorOutput + "CRMonitorLevelTapered/value 0.5011959", markerFrame}))
                << "a step while muted unmutes first";
        }
        EXPECT_EQ(fadewell->terminate(), 0) << fadewell->output();
    }
}

TEST_F(ScriptCommandsEndToEnd, UsageErrorsSendNothing) {
    struct UsageCase {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<UsageCase> cases = {
        {{"toggle", "mutee"}, "unknown command 'toggle mutee'; did you mean 'toggle mute'?"},
        {{"incrase", "volume"}, "did you mean 'increase volume'?"},
        {{"set", "volume", "to", "loud"},
         "set volume to needs a number between -96 and 0, not 'loud'; for example: set volume to "
         "-20"},
        {{"toggle", "mute", "on", "input", "number"}, "for example: toggle mute on input number 1"},
        {{"slider", "1.5"}, "usage: slider POSITION (a number from 0 to 1)"},
        {{"preset", "default", "-100"}, "the preset volume must be a number from -96 to 0"},
        {{"recall", "tertiary"}, "usage: recall default|secondary"},
        {{"surround", "maybe"}, "usage: surround on|off"},
        {{"mute-button", "now"}, "'mute-button' takes no arguments"},
    };
    SimulatorProcess sim("apollo-twin-x");
    auto fadewell = startFadewell(sim, std::nullopt);
    ASSERT_TRUE(statusWhenReady()["selectedDevice"].is_object()) << fadewell->output();
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        EXPECT_EQ(framesOf(sim, c.arguments, 2), Frames{markerFrame});
        EXPECT_NE(lastCtlOutput_.find(c.message), std::string::npos) << lastCtlOutput_;
        EXPECT_NE(lastCtlOutput_.find("Try 'fadewell-ctl --help'."), std::string::npos);
    }
}

}  // namespace
}  // namespace fadewell::test
