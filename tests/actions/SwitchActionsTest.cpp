/*
 * Tests the device switch actions: monitor mute and mono, talkback, per-input mute, phantom power
 * and type, cue source, aux mute, virtual-track mute and alternate monitors. Each action posts its
 * work to h.queue, so run() clears the engine, invokes the action, drains the queue and collects
 * the commands sent. The tests check which command text each action sends and what it logs. They
 * also check when an action sends nothing: missing values, positions outside the device, or no
 * device at all. Later tests cover reading the alternate-monitor count from the engine's
 * preference file, and parseFlag, which reads that file's flags.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "actions/ActionsHarness.h"

namespace fadewell::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using Step = std::function<void(ActionsHarness&)>;

// Analog inputs 0 (Mic) and 1 (Line), virtual tracks 12 and 13, cues 0 and 1 (sources "mix" and
// "cue"), with every value reported: unmuted, not mono, talkback off, aux 1 muted, phantom power
// available and off on input 0.
void selectFullDevice(ActionsHarness& h) {
    // Input positions 0 to 3 map to input numbers 0, 1, 12 and 13, so position 3 addresses input
    // 13.
    h.discover({}, {{0, "Mic"}, {1, "Line"}, {12, "Virtual"}, {13, "Virtual"}}, {0, 1});
    h.report("/devices/0/outputs/4/Mute/value", false);
    h.report("/devices/0/outputs/4/MixToMono/value", false);
    h.report("/TalkbackOn/value", false);
    h.report("/devices/0/auxs/0/Mute/value", false);
    h.report("/devices/0/auxs/1/Mute/value", true);
    h.report("/devices/0/inputs/0/preamps/0/48V/enabled", true);
    h.report("/devices/0/inputs/0/preamps/0/48V/value", false);
    // Cleared so each test starts with no commands and no overlay requests left over from
    // discovery.
    h.engine.clear();
    h.overlay.requests.clear();
}

// Runs an action as the main thread would, including the work it posts.
std::vector<std::string> run(ActionsHarness& h, const Step& action) {
    // Cleared first so the result holds only this action's commands. The drain is needed because
    // the actions only post their work.
    h.engine.clear();
    action(h);
    h.queue.drain();
    return h.takeCommands();
}

TEST(SwitchActions, EachActionSendsItsCommandText) {
    struct Case {
        const char* name;
        Step action;
        std::vector<std::string> expected;
    };
    // Most commands end the path with "value/" and a space; the talkback command has no trailing
    // slash.
    const Case cases[] = {
        {"mute toggle",
         [](auto& x) { x.switches.setMonitorMute(std::nullopt); },
         {"set /devices/0/outputs/4/Mute/value/ true"}},
        {"mute",
         [](auto& x) { x.switches.setMonitorMute(true); },
         {"set /devices/0/outputs/4/Mute/value/ true"}},
        {"unmute",
         [](auto& x) { x.switches.setMonitorMute(false); },
         {"set /devices/0/outputs/4/Mute/value/ false"}},
        {"mono toggle",
         [](auto& x) { x.switches.setMonitorMono(std::nullopt); },
         {"set /devices/0/outputs/4/MixToMono/value/ true"}},
        {"unmono",
         [](auto& x) { x.switches.setMonitorMono(false); },
         {"set /devices/0/outputs/4/MixToMono/value/ false"}},
        {"talkback", [](auto& x) { x.switches.toggleTalkback(); }, {"set /TalkbackOn/value true"}},
        {"input mute toggle",
         [](auto& x) { x.switches.setInputMute(1, std::nullopt); },
         {"set /devices/0/inputs/1/Mute/value/ true"}},
        {"input unmute",
         [](auto& x) { x.switches.setInputMute(0, false); },
         {"set /devices/0/inputs/0/Mute/value/ false"}},
        {"input mute of a virtual track by its list position",
         [](auto& x) { x.switches.setInputMute(3, true); },
         {"set /devices/0/inputs/13/Mute/value/ true"}},
        {"phantom",
         [](auto& x) { x.switches.toggleInputPhantom(0); },
         {"set /devices/0/inputs/0/preamps/0/48V/value/ true"}},
        {"input type",
         [](auto& x) { x.switches.toggleInputType(0); },
         {"set /devices/0/inputs/0/IOType/value/ Line"}},
        {"cue source toggle",
         [](auto& x) { x.switches.setCueSource(0, std::nullopt); },
         {"set /devices/0/outputs/0/MixInSource/value/ cue"}},
        {"cue source set",
         [](auto& x) { x.switches.setCueSource(1, "mon"); },
         {"set /devices/0/outputs/1/MixInSource/value/ mon"}},
        {"aux 1 muted",
         [](auto& x) { x.switches.toggleAuxMute(1); },
         {"set /devices/0/auxs/1/Mute/value/ false"}},
        {"aux 0 unmuted",
         [](auto& x) { x.switches.toggleAuxMute(0); },
         {"set /devices/0/auxs/0/Mute/value/ true"}},
        {"virtual track 2",
         [](auto& x) { x.switches.toggleVirtualTrackMute(1); },
         {"set /devices/0/inputs/13/Mute/value/ true"}},
        {"alt monitor",
         [](auto& x) {
             // The preferences are written inside the action, so the count is read at the moment
             // the action runs.
             x.writePreferences(preferenceXml("1", "0"));
             x.switches.toggleAltMonitors();
         },
         {"set /devices/0/AltMonSelection/value/ 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActionsHarness h;
        selectFullDevice(h);
        EXPECT_THAT(run(h, c.action), ElementsAreArray(c.expected));
    }
}

TEST(SwitchActions, NothingIsSentWhileWhatTheActionNeedsIsUnknown) {
    struct Case {
        const char* name;
        Step prepare;  // after discovery with the inputs and cues of selectFullDevice, no values
        Step action;
        std::vector<std::string> lines;  // logged, in this order
    };
    // A step that prepares nothing, for cases where no value at all has been reported.
    const Step none = [](auto&) {};
    const Case cases[] = {
        {"mono not reported", none, [](auto& x) { x.switches.setMonitorMono(std::nullopt); }, {}},
        {"talkback not reported", none, [](auto& x) { x.switches.toggleTalkback(); }, {}},
        {"aux mute not reported", none, [](auto& x) { x.switches.toggleAuxMute(0); }, {}},
        {"phantom availability not reported",
         none,
         [](auto& x) { x.switches.toggleInputPhantom(0); },
         {}},
        {"phantom not available",
         [](auto& x) {
             // Availability false gives "Disabled" even though a value is also reported.
             x.report("/devices/0/inputs/0/preamps/0/48V/enabled", false);
             x.report("/devices/0/inputs/0/preamps/0/48V/value", false);
         },
         [](auto& x) { x.switches.toggleInputPhantom(0); },
         {"Phantom is currently Disabled"}},
        {"phantom value not reported",
         [](auto& x) { x.report("/devices/0/inputs/0/preamps/0/48V/enabled", true); },
         [](auto& x) { x.switches.toggleInputPhantom(0); },
         {"Phantom is currently Enabled"}},
        {"input type not changeable",
         [](auto& x) { x.report("/devices/0/inputs/1/IOType/enabled", false); },
         [](auto& x) { x.switches.toggleInputType(1); },
         {"Input IO Type is not enabled. Canceling Action"}},
        {"virtual track has no type list",
         none,
         [](auto& x) { x.switches.toggleInputType(2); },
         {"No Values. Not a Unison"}},
        {"no alternate monitor enabled",
         [](auto& x) { x.writePreferences(preferenceXml("0", "0")); },
         [](auto& x) { x.switches.toggleAltMonitors(); },
         {"AltMonSelection(min: 0, max: 2, value: 0)", "0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActionsHarness h;
        h.discover({}, {{0, "Mic"}, {1, "Line"}, {12, "Virtual"}, {13, "Virtual"}}, {0, 1});
        c.prepare(h);
        h.engine.clear();
        // Cleared after prepare so only the action's own log lines are compared.
        h.log.clear();
        EXPECT_THAT(run(h, c.action), IsEmpty());
        std::vector<std::string> logged;
        for (const auto& line : h.log.lines()) {
            // Empty log lines are dropped before the comparison.
            if (!line.empty()) {
                logged.push_back(line);
            }
        }
        EXPECT_THAT(logged, ElementsAreArray(c.lines));
    }
}

TEST(SwitchActions, NoSelectedDeviceMeansNoActionAtAll) {
    ActionsHarness h;
    // Both alternate monitors enabled, so only the missing device can stop the alt-monitor action.
    h.writePreferences(preferenceXml("1", "1"));
    const Step actions[] = {
        [](auto& x) { x.switches.setMonitorMute(std::nullopt); },
        [](auto& x) { x.switches.setMonitorMute(true); },
        [](auto& x) { x.switches.setMonitorMono(std::nullopt); },
        [](auto& x) { x.switches.toggleAltMonitors(); },
        [](auto& x) { x.switches.toggleTalkback(); },
        [](auto& x) { x.switches.setInputMute(0, true); },
        [](auto& x) { x.switches.toggleInputPhantom(40); },
        [](auto& x) { x.switches.toggleInputType(0); },
        [](auto& x) { x.switches.setCueSource(0, "cue"); },
        [](auto& x) { x.switches.toggleAuxMute(5); },
        [](auto& x) { x.switches.toggleVirtualTrackMute(0); },
    };
    // Talkback is known engine-wide even before a device is selected.
    h.report("/TalkbackOn/value", false);
    h.log.clear();
    for (const auto& action : actions) {
        // Talkback is also silent here, even though its value is known.
        EXPECT_THAT(run(h, action), IsEmpty());
    }
    EXPECT_EQ(h.state().deviceMute, std::nullopt);
    // No log lines at all: a missing device is not reported.
    EXPECT_THAT(h.log.lines(), IsEmpty());
}

TEST(SwitchActions, PositionsOutsideTheDeviceAreNamedAndSendNothing) {
    struct Case {
        Step action;
        const char* line;  // nullptr: silently nothing
    };
    // The device has four inputs, two auxes and two virtual tracks, so these positions fall
    // outside on either side.
    const Case cases[] = {
        {[](auto& x) { x.switches.setInputMute(4, true); },
         "Input number 4 doesn't exist in this device"},
        {[](auto& x) { x.switches.setInputMute(16, std::nullopt); },
         "Input number 16 doesn't exist in this device"},
        {[](auto& x) { x.switches.setInputMute(-1, true); },
         "Input number -1 doesn't exist in this device"},
        {[](auto& x) { x.switches.toggleInputPhantom(16); },
         "Input number 16 doesn't exist in this device"},
        {[](auto& x) { x.switches.toggleAuxMute(2); }, "Aux number 2 doesn't exist in this device"},
        {[](auto& x) { x.switches.toggleAuxMute(-1); },
         "Aux number -1 doesn't exist in this device"},
        {[](auto& x) { x.switches.toggleVirtualTrackMute(2); },
         "Virtual Track number 2 doesn't exist in this device"},
        {[](auto& x) { x.switches.toggleVirtualTrackMute(-1); },
         "Virtual Track number -1 doesn't exist in this device"},
        {[](auto& x) { x.switches.toggleInputType(16); }, nullptr},
        {[](auto& x) { x.switches.toggleInputType(-1); }, nullptr},
        {[](auto& x) { x.switches.setCueSource(2, std::nullopt); }, nullptr},
        {[](auto& x) { x.switches.setCueSource(-1, "cue"); }, nullptr},
    };
    // One harness serves all cases; none of them sends anything, so the device never changes
    // between cases.
    ActionsHarness h;
    selectFullDevice(h);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "silent");
        h.log.clear();
        EXPECT_THAT(run(h, c.action), IsEmpty());
        if (c.line) {
            EXPECT_THAT(h.log.lines(), ElementsAre(c.line));
        } else {
            EXPECT_THAT(h.log.lines(), IsEmpty());
        }
    }
}

TEST(SwitchActions, MuteChangesTheModelAndShowsTheOverlayBeforeTheEngineAnswers) {
    ActionsHarness h;
    selectFullDevice(h);
    // A monitor level is known before the press; the overlay for this mute still shows no filled
    // segments.
    h.report("/devices/0/outputs/4/CRMonitorLevelTapered/value", 0.5);
    h.overlay.requests.clear();

    h.switches.setMonitorMute(std::nullopt);
    // Posted: nothing has happened until the main thread runs it.
    EXPECT_EQ(h.state().deviceMute, false);
    EXPECT_THAT(h.engine.commands(), IsEmpty());
    h.queue.drain();
    EXPECT_EQ(h.state().deviceMute, true);
    EXPECT_THAT(h.takeCommands(), ElementsAre("set /devices/0/outputs/4/Mute/value/ true"));
    ASSERT_EQ(h.overlay.requests.size(), 1u);
    EXPECT_EQ(h.overlay.requests[0].image, OverlayRequest::mutedSpeakerImage);
    EXPECT_EQ(h.overlay.requests[0].filledSegments, 0u);

    // The engine's echo finds the model equal: no second overlay.
    h.report("/devices/0/outputs/4/Mute/value", true);
    // The echo matches the model already set, so no second overlay is requested.
    EXPECT_EQ(h.overlay.requests.size(), 1u);

    // Mono changes the model too, without an overlay.
    h.switches.setMonitorMono(true);
    h.queue.drain();
    EXPECT_EQ(h.state().deviceMono, true);
    EXPECT_EQ(h.overlay.requests.size(), 1u);
}

TEST(SwitchActions, ActionsThatWaitForTheEngineLeaveTheModelAlone) {
    ActionsHarness h;
    selectFullDevice(h);
    // A copy of the device to compare against after all seven actions have run.
    const UADevice before = *h.state().uaDevice;
    h.switches.toggleTalkback();
    h.switches.setInputMute(0, std::nullopt);
    h.switches.toggleInputPhantom(0);
    h.switches.toggleInputType(0);
    h.switches.setCueSource(0, std::nullopt);
    h.switches.toggleAuxMute(1);
    h.switches.toggleVirtualTrackMute(0);
    h.queue.drain();
    // One command per action; none of them updates the model before the engine answers.
    EXPECT_EQ(h.takeCommands().size(), 7u);
    EXPECT_EQ(*h.state().uaDevice, before);
    EXPECT_EQ(h.state().talkbackOn, false);
}

TEST(SwitchActions, VirtualTrackMuteLogsTheTrackAsOptionals) {
    ActionsHarness h;
    selectFullDevice(h);
    h.log.clear();
    EXPECT_THAT(run(h, [](auto& x) { x.switches.toggleVirtualTrackMute(0); }),
                ElementsAre("set /devices/0/inputs/12/Mute/value/ true"));
    // The log renders both values as "Optional(...)", with two spaces after "is".
    EXPECT_THAT(h.log.lines(), ElementsAre("virtual track Optional(12) mute is  Optional(false)"));
}

// An input whose type list the test chooses.
std::string inputWithTypes(long long number, const std::string& type,
                           const std::vector<std::string>& types) {
    // The input carries a Mute value and an IOType that is enabled, with the chosen list of types.
    nlohmann::json properties = {
        {"Mute", {{"value", false}}},
        {"IOType", {{"value", type}, {"enabled", true}, {"values", types}}}};
    return messages::value("/devices/0/inputs/" + std::to_string(number),
                           {{"properties", properties}});
}

TEST(SwitchActions, InputTypeTogglesBetweenTheFirstTwoTypes) {
    struct Case {
        std::vector<std::string> types;
        const char* current;
        std::optional<std::string> sent;
    };
    // From the first two types: the second goes to the first, the first goes to the second, and an
    // unknown current type goes to the first. A single-entry list is sent only when it differs
    // from the current type; an empty list sends nothing.
    const Case cases[] = {
        {{"Mic", "Line"}, "Line", "Mic"}, {{"Mic", "Line"}, "Mic", "Line"},
        {{"Mic", "Line"}, "Hi-Z", "Mic"}, {{"Mic", "Line", "Hi-Z"}, "Line", "Mic"},
        {{"Line"}, "Mic", "Line"},        {{"Mic"}, "Mic", std::nullopt},
        {{}, "Mic", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        ActionsHarness h;
        h.discover();
        // Delivered with "Mic" as the type; the report on the next line then sets the current type
        // each case tests.
        h.deliver(inputWithTypes(0, "Mic", c.types));
        // The engine reports the current type by input number.
        h.report("/devices/0/inputs/0/IOType/value", c.current);
        const auto sent = run(h, [](auto& x) { x.switches.toggleInputType(0); });
        if (c.sent) {
            EXPECT_THAT(sent, ElementsAre("set /devices/0/inputs/0/IOType/value/ " + *c.sent));
        } else {
            EXPECT_THAT(sent, IsEmpty());
        }
    }
}

// A cue output whose sources the test chooses; a missing current source is left out.
std::string cueWithSources(long long number, const std::optional<std::string>& source,
                           const std::vector<std::string>& sources) {
    // The "value" key is added only when a current source is given, so a cue can arrive without
    // one.
    nlohmann::json mixInSource = {{"values", sources}};
    if (source) {
        mixInSource["value"] = *source;
    }
    nlohmann::json properties = {{"IOType", {{"value", "Cue"}}}, {"MixInSource", mixInSource}};
    return messages::value("/devices/0/outputs/" + std::to_string(number),
                           {{"properties", properties}});
}

TEST(SwitchActions, CueSourceTogglesOnlyBetweenExactlyTwoSources) {
    struct Case {
        std::vector<std::string> sources;
        std::optional<std::string> current;
        std::optional<std::string> given;
        std::optional<std::string> sent;
    };
    // Toggling works only with exactly two sources. The second source goes to the first, and any
    // other goes to the first. A given source is sent as is, even when it equals the current one.
    // Three sources or one source send nothing, and so does a missing current source, even with a
    // source given.
    const Case cases[] = {
        {{"mon", "cue"}, "mon", std::nullopt, "cue"},
        {{"mon", "cue"}, "cue", std::nullopt, "mon"},
        {{"mon", "cue"}, "other", std::nullopt, "mon"},
        {{"mon", "cue"}, "cue", "cue", "cue"},
        {{"mon", "cue"}, "mon", "mon", "mon"},
        {{"mon", "cue", "aux"}, "mon", std::nullopt, std::nullopt},
        {{"mon", "cue", "aux"}, "mon", "cue", std::nullopt},
        {{"mon"}, "mon", std::nullopt, std::nullopt},
        {{"mon", "cue"}, std::nullopt, "cue", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current.value_or("(no source)") + " / " + c.given.value_or("toggle"));
        ActionsHarness h;
        h.discover();
        h.deliver(cueWithSources(3, c.current, c.sources));
        // Cue position 0 addresses output 3, the only cue delivered in this test.
        const auto sent = run(h, [&](auto& x) { x.switches.setCueSource(0, c.given); });
        if (c.sent) {
            EXPECT_THAT(sent,
                        ElementsAre("set /devices/0/outputs/3/MixInSource/value/ " + *c.sent));
        } else {
            EXPECT_THAT(sent, IsEmpty());
        }
    }
}

TEST(SwitchActions, CueSourceSendsToTheCueTheActionSawEvenIfDiscoveryStartsMeanwhile) {
    ActionsHarness h;
    selectFullDevice(h);
    // A new discovery pass, already queued, clears the device before the posted send runs.
    h.dispatcher.handleMessage(messages::value("/TalkbackMaster/value", 1));
    h.switches.setCueSource(1, std::nullopt);
    h.queue.drain();
    EXPECT_FALSE(h.state().uaDevice.has_value());
    const auto commands = h.takeCommands();
    // The target output and value were fixed when the action ran, so the send still reaches output
    // 1 after the device is gone.
    EXPECT_NE(std::find(commands.begin(), commands.end(),
                        "set /devices/0/outputs/1/MixInSource/value/ cue"),
              commands.end());
}

// Presses the alt-monitor action `presses` times; after each send the engine reports the new
// selection. Returns what each press sent ("-" for nothing).
std::vector<std::string> pressAltMonitor(ActionsHarness& h, int presses) {
    // "-" marks a press that sent nothing. Each sent value is reported back, so the next press
    // starts from it.
    std::vector<std::string> sent;
    for (int i = 0; i < presses; ++i) {
        const auto commands = run(h, [](auto& x) { x.switches.toggleAltMonitors(); });
        if (commands.empty()) {
            sent.push_back("-");
            continue;
        }
        const std::string prefix = "set /devices/0/AltMonSelection/value/ ";
        EXPECT_EQ(commands.size(), 1u);
        // rfind from position 0 checks that the command starts with the prefix.
        EXPECT_EQ(commands[0].rfind(prefix, 0), 0u) << commands[0];
        const std::string value = commands[0].substr(prefix.size());
        sent.push_back(value);
        h.report("/devices/0/AltMonSelection/value", std::stoll(value));
    }
    return sent;
}

TEST(SwitchActions, AltMonitorsCycleUpToTheNumberEnabledInTheEnginePreferences) {
    struct Case {
        const char* name;
        std::optional<std::string> file;  // nullopt: no file
        std::vector<std::string> sent;
    };
    // Counts follow the highest enabled monitor: both enabled cycle 1, 2, 0; the first alone
    // cycles 1, 0; the second alone counts two. Unreadable flags, entries without val, malformed
    // files, another top element, empty files and missing files all give a count of 0, so nothing
    // is sent.
    const Case cases[] = {
        {"both enabled", preferenceXml("1", "1"), {"1", "2", "0", "1"}},
        {"first enabled", preferenceXml("1", "0"), {"1", "0", "1", "0"}},
        {"second enabled alone counts two", preferenceXml("0", "true"), {"1", "2", "0", "1"}},
        {"none enabled", preferenceXml("0", "0"), {"-", "-", "-"}},
        {"missing file", std::nullopt, {"-", "-"}},
        {"YES", preferenceXml("YES", "no"), {"1", "0"}},
        {"2", preferenceXml("2", "0"), {"1", "0"}},
        {"maybe", preferenceXml("maybe", "maybe"), {"-", "-"}},
        {"entries without val",
         "<PROPERTIES><VALUE name=\"AltMonitor1Enable\"/></PROPERTIES>",
         {"-"}},
        {"malformed file", "<PROPERTIES><VALUE name=\"AltMonitor1Enable\" val=\"1\">", {"-"}},
        {"another top element",
         "<SETTINGS><VALUE name=\"AltMonitor1Enable\" val=\"1\"/></SETTINGS>",
         {"-"}},
        {"empty file", "", {"-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActionsHarness h;
        h.discover();
        if (c.file) {
            h.writePreferences(*c.file);
        }
        EXPECT_THAT(pressAltMonitor(h, static_cast<int>(c.sent.size())), ElementsAreArray(c.sent));
    }
}

TEST(SwitchActions, AltMonitorsNeverGoAboveTheDeviceMaximum) {
    ActionsHarness h;
    h.deliver(messages::value("/TalkbackMaster/value", 0));
    h.deliver(messages::children("/devices", 1));
    // The device message is parsed and its AltMonSelection replaced so that the maximum is 1.
    auto device = nlohmann::json::parse(messages::device(0, {}));
    device["data"]["properties"]["AltMonSelection"] = {{"min", 0}, {"max", 1}, {"value", 0}};
    h.deliver(device.dump());
    h.writePreferences(preferenceXml("1", "1"));
    // The preferences allow 2, but the device maximum of 1 caps the cycle at 1, 0.
    EXPECT_THAT(pressAltMonitor(h, 3), ElementsAre("1", "0", "1"));
}

TEST(SwitchActions, AltMonitorPressLogsTheSelectionAndTheCount) {
    ActionsHarness h;
    h.discover();
    h.writePreferences(preferenceXml("1", "0"));
    h.log.clear();
    run(h, [](auto& x) { x.switches.toggleAltMonitors(); });
    // The current selection is logged first, then the count read from the preferences.
    EXPECT_THAT(h.log.lines(), ElementsAre("AltMonSelection(min: 0, max: 2, value: 0)", "1"));
}

TEST(AltMonitorCount, MissingEntriesAreLoggedAndCountAsNotEnabled) {
    ActionsHarness h;
    // With monitor 1 missing and 2 enabled, the count is 2; the missing entry is logged by name.
    h.writePreferences(preferenceXml(nullptr, "1"));
    EXPECT_EQ(h.switches.altMonitorCount(), 2);
    EXPECT_THAT(h.log.lines(),
                ElementsAre("No VALUE element named \"AltMonitor1Enable\" under PROPERTIES"));

    h.log.clear();
    h.writePreferences(preferenceXml("1", nullptr));
    EXPECT_EQ(h.switches.altMonitorCount(), 1);
    EXPECT_THAT(h.log.lines(),
                ElementsAre("No VALUE element named \"AltMonitor2Enable\" under PROPERTIES"));
}

TEST(AltMonitorCount, UnreadableFilesCountNoneAndSayWhy) {
    ActionsHarness h;
    // A missing file is the normal case without the vendor's console: nothing to say.
    EXPECT_EQ(h.switches.altMonitorCount(), 0);
    EXPECT_THAT(h.log.lines(), IsEmpty());

    // A truncated file gives 0 and one log line naming the file.
    h.writePreferences("<PROPERTIES><VALUE");
    EXPECT_EQ(h.switches.altMonitorCount(), 0);
    ASSERT_EQ(h.log.lines().size(), 1u);
    EXPECT_THAT(h.log.lines()[0],
                ::testing::StartsWith("Could not read the engine preference file "));

    // A folder where the file should be.
    h.log.clear();
    const auto file = enginePreferenceFile(h.home.path());
    std::filesystem::remove(file);
    // A directory in place of the file also gives 0 and one log line.
    std::filesystem::create_directory(file);
    EXPECT_EQ(h.switches.altMonitorCount(), 0);
    EXPECT_EQ(h.log.lines().size(), 1u);
}

TEST(AltMonitorCount, ThePreferenceFileLivesUnderTheHomeFolder) {
    EXPECT_EQ(
        enginePreferenceFile("/home/ana"),
        std::filesystem::path("/home/ana/Library/Preferences/Universal Audio/UA Mixer Engine.ini"));
}

TEST(ParseFlag, ReadsWordsAndNumbersLikeTheEngine) {
    struct Case {
        const char* text;
        std::optional<bool> flag;
    };
    // Words are matched without regard to case: t, true, y and yes are true, while f, false, n, no
    // and the empty string are false. Integers with an optional sign are true unless zero.
    // Anything else gives nullopt, including spaces, decimals, lone or doubled signs, and numbers
    // too large to read.
    const Case cases[] = {
        {"true", true},        {"TRUE", true},
        {"t", true},           {"Yes", true},
        {"y", true},           {"Y", true},
        {"false", false},      {"F", false},
        {"no", false},         {"N", false},
        {"", false},           {"0", false},
        {"1", true},           {"2", true},
        {"-3", true},          {"+4", true},
        {"00", false},         {"maybe", std::nullopt},
        {"1.5", std::nullopt}, {" 1", std::nullopt},
        {"1 ", std::nullopt},  {"yes ", std::nullopt},
        {"-", std::nullopt},   {"+", std::nullopt},
        {"+-1", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(parseFlag(c.text), c.flag);
    }
}

}  // namespace
}  // namespace fadewell::test
