/*
 * Checks that the builders in the commands namespace produce exactly the text lines the engine
 * expects, comparing each returned string or list against a literal. Single commands go through
 * expectAll, which tags each check with its expected text so a failure names the case. Lists of
 * subscriptions, unsubscriptions and surround preset steps are compared as whole vectors, so the
 * order of entries is checked as well as their content. Optional arguments (monitor output, output
 * destination, talkback input) are tried both present and absent, which pins down exactly which
 * lines each one adds.
 */
#include "engine/Commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fadewell::commands {
namespace {

// Pairs a built command with its expected literal; actual is computed when the case list is built,
// before any comparison runs.
struct TextCase {
    std::string actual;
    const char* expected;
};

// Every case is compared, because EXPECT_EQ records a failure and carries on rather than stopping
// at the first mismatch.
void expectAll(const std::vector<TextCase>& cases) {
    for (const auto& c : cases) {
        // Tags any failure in this iteration with the expected text, so a failure in a long list
        // shows which entry broke.
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.actual, c.expected);
    }
}

// Commands that address the engine as a whole rather than one device; setTalkbackOn is checked
// with both spellings, "true" and "false".
TEST(Commands, EngineWide) {
    expectAll({
        {subscribeTalkbackMaster(), "subscribe /TalkbackMaster"},
        {getVersion(), "get /Version"},
        {getDevices(), "get /devices"},
        {subscribeTalkbackOn(), "subscribe /TalkbackOn"},
        {unsubscribeTalkbackOn(), "unsubscribe /TalkbackOn"},
        {setTalkbackOn(true), "set /TalkbackOn/value true"},
        {setTalkbackOn(false), "set /TalkbackOn/value false"},
        {getPlugins(), "get /plugins"},
        {getPlugin(7), "get /plugins/7"},
    });
}

// getCollectionChild takes the device as text while the others take numbers, and getOutputs and
// getInputs end with a trailing slash that getDevice does not.
TEST(Commands, Discovery) {
    expectAll({
        {getDevice(0), "get /devices/0"},
        {getDevice(12), "get /devices/12"},
        {getCollectionChild("0", "inputs", 3), "get /devices/0/inputs/3"},
        {getCollectionChild("2", "outputs", 0), "get /devices/2/outputs/0"},
        {getOutputs(0), "get /devices/0/outputs/"},
        {getInputs(1), "get /devices/1/inputs/"},
        {getPhantomEnabled(0, 2), "get /devices/0/inputs/2/preamps/0/48V/enabled"},
    });
}

// Each list is compared whole. analogInputSubscriptions places a get for the phantom power enabled
// flag third of its five lines, between the subscribes.
TEST(Commands, SubscriptionsPerStepInOrder) {
    EXPECT_EQ(deviceSelectedSubscriptions(1), (std::vector<std::string>{
                                                  "subscribe /devices/1/AltMonSelection/value",
                                                  "subscribe /devices/1/auxs/0/Mute/value",
                                                  "subscribe /devices/1/auxs/1/Mute/value",
                                              }));
    // A monitor output has four subscriptions, always in the order level, tapered level, mono,
    // mute.
    EXPECT_EQ(monitorOutputSubscriptions(0, 4),
              (std::vector<std::string>{
                  "subscribe /devices/0/outputs/4/CRMonitorLevel/value",
                  "subscribe /devices/0/outputs/4/CRMonitorLevelTapered/value",
                  "subscribe /devices/0/outputs/4/MixToMono/value",
                  "subscribe /devices/0/outputs/4/Mute/value",
              }));
    EXPECT_EQ(cueSubscriptions(0, 14),
              (std::vector<std::string>{"subscribe /devices/0/outputs/14/MixInSource/value"}));
    EXPECT_EQ(virtualInputSubscriptions(0, 12),
              (std::vector<std::string>{"subscribe /devices/0/inputs/12/Mute/value"}));
    EXPECT_EQ(analogInputSubscriptions(0, 1),
              (std::vector<std::string>{
                  "subscribe /devices/0/inputs/1/IOType/value",
                  "subscribe /devices/0/inputs/1/IOType/enabled",
                  "get /devices/0/inputs/1/preamps/0/48V/enabled",
                  "subscribe /devices/0/inputs/1/preamps/0/48V/value",
                  "subscribe /devices/0/inputs/1/Mute/value",
              }));
}

// The order traced from this call is: the four monitor output lines for output 4, then per input
// its Mute and 48V lines plus IOType, then each cue's MixInSource, then the device-wide
// AltMonSelection and the two aux mutes last.
TEST(Commands, UnsubscriptionsInOrder) {
    // The bool in each SubscribedInput decides whether an IOType unsubscribe is added: {0, true}
    // yields three lines and {12, false} yields two.
    const SubscribedInput inputs[] = {{0, true}, {12, false}};
    const long long cues[] = {14, 15};
    EXPECT_EQ(unsubscriptions(0, 4, inputs, cues),
              (std::vector<std::string>{
                  "unsubscribe /devices/0/outputs/4/CRMonitorLevel/value",
                  "unsubscribe /devices/0/outputs/4/CRMonitorLevelTapered/value",
                  "unsubscribe /devices/0/outputs/4/MixToMono/value",
                  "unsubscribe /devices/0/outputs/4/Mute/value",
                  "unsubscribe /devices/0/inputs/0/Mute/value",
                  "unsubscribe /devices/0/inputs/0/preamps/0/48V/value",
                  "unsubscribe /devices/0/inputs/0/IOType/value",
                  "unsubscribe /devices/0/inputs/12/Mute/value",
                  "unsubscribe /devices/0/inputs/12/preamps/0/48V/value",
                  "unsubscribe /devices/0/outputs/14/MixInSource/value",
                  "unsubscribe /devices/0/outputs/15/MixInSource/value",
                  "unsubscribe /devices/0/AltMonSelection/value",
                  "unsubscribe /devices/0/auxs/0/Mute/value",
                  "unsubscribe /devices/0/auxs/1/Mute/value",
              }));
}

// With no monitor output and empty input and cue lists, only the three device-wide lines remain,
// here for device 2.
TEST(Commands, UnsubscriptionsWithoutMonitorOutputOrChannels) {
    EXPECT_EQ(unsubscriptions(2, std::nullopt, {}, {}),
              (std::vector<std::string>{
                  "unsubscribe /devices/2/AltMonSelection/value",
                  "unsubscribe /devices/2/auxs/0/Mute/value",
                  "unsubscribe /devices/2/auxs/1/Mute/value",
              }));
}

// "/value/ X" for most device values, "/value X" for the taper level.
TEST(Commands, ValueChanges) {
    // Doubles print with at least one decimal ("-20.0", "0.0"). The tapered float 0.5 + 1/27 =
    // 0.537037… prints with six significant digits as "0.537037". AltMonSelection also accepts -1,
    // and text values such as "Mic 2" pass through with their inner space unchanged.
    expectAll({
        {setMonitorLevel(0, 4, -20.0), "set /devices/0/outputs/4/CRMonitorLevel/value/ -20.0"},
        {setMonitorLevel(0, 4, -37.5), "set /devices/0/outputs/4/CRMonitorLevel/value/ -37.5"},
        {setMonitorLevel(0, 4, 0.0), "set /devices/0/outputs/4/CRMonitorLevel/value/ 0.0"},
        {setMonitorLevelTapered(0, 4, 0.5f),
         "set /devices/0/outputs/4/CRMonitorLevelTapered/value 0.5"},
        {setMonitorLevelTapered(0, 4, 1.0f),
         "set /devices/0/outputs/4/CRMonitorLevelTapered/value 1.0"},
        {setMonitorLevelTapered(0, 4, 0.5f + 1.0f / 27.0f),
         "set /devices/0/outputs/4/CRMonitorLevelTapered/value 0.537037"},
        {setMonitorMute(0, 4, true), "set /devices/0/outputs/4/Mute/value/ true"},
        {setMonitorMute(0, 4, false), "set /devices/0/outputs/4/Mute/value/ false"},
        {setMonitorMono(0, 4, true), "set /devices/0/outputs/4/MixToMono/value/ true"},
        {setAltMonSelection(0, 2), "set /devices/0/AltMonSelection/value/ 2"},
        {setAltMonSelection(0, -1), "set /devices/0/AltMonSelection/value/ -1"},
        {setInputMute(0, 12, true), "set /devices/0/inputs/12/Mute/value/ true"},
        {setInputType(0, 1, "Line"), "set /devices/0/inputs/1/IOType/value/ Line"},
        {setInputType(0, 1, "Mic 2"), "set /devices/0/inputs/1/IOType/value/ Mic 2"},
        {setPhantomPower(0, 1, false), "set /devices/0/inputs/1/preamps/0/48V/value/ false"},
        {setCueSource(0, 14, "cue"), "set /devices/0/outputs/14/MixInSource/value/ cue"},
        {setAuxMute(0, 1, true), "set /devices/0/auxs/1/Mute/value/ true"},
        {setAuxMute(0, 0, false), "set /devices/0/auxs/0/Mute/value/ false"},
    });
}

// These builders take the device as a number and every other index as text, and several write
// fixed values: Mute true, Stereo true, FaderLevel 0, Pan -1.0, Pan2 1.0, talkback Bypass 1 and
// GainTapered 0. Unlike ValueChanges there is no slash after "value", and the virtual input lines
// have no "/value" at all.
TEST(Commands, SurroundSetUpCommands) {
    expectAll({
        {setMaxSpans(0, "2"), "set /devices/0/MaxSpans/value 2"},
        {setSurroundVirtualMute(0, "12"), "set /devices/0/inputs/12/Mute true"},
        {setSurroundVirtualStereo(0, "12"), "set /devices/0/inputs/12/Stereo true"},
        {setSurroundVirtualFaderLevel(0, "12"), "set /devices/0/inputs/12/FaderLevel 0"},
        {setSurroundVirtualPan(0, "12"), "set /devices/0/inputs/12/Pan -1.0"},
        {setSurroundVirtualPan2(0, "12"), "set /devices/0/inputs/12/Pan2 1.0"},
        {setSurroundCueSource(0, "1", "cue"), "set /devices/0/outputs/1/MixInSource/value cue"},
        {setSurroundCueOutputDestination(0, "14", "Line 1-2"),
         "set /devices/0/outputs/14/OutputDestination/value Line 1-2"},
        {setSurroundTalkbackBypass(0, "20", "3"),
         "set /devices/0/inputs/20/sends/3/Bypass/value 1"},
        {setSurroundTalkbackGainTapered(0, "20", "3"),
         "set /devices/0/inputs/20/sends/3/GainTapered/value 0"},
        {setSurroundSendGain(0, "12", "3", -12.0),
         "set /devices/0/inputs/12/sends/3/Gain/value -12.0"},
        {setSurroundSendBypass(0, "12", "3", true),
         "set /devices/0/inputs/12/sends/3/Bypass/value true"},
        {setSurroundSendBypass(0, "12", "3", false),
         "set /devices/0/inputs/12/sends/3/Bypass/value false"},
        {getMonitorLevel(0, 1), "get /devices/0/outputs/1/CRMonitorLevel/value"},
        {getMonitorMute(0, 1), "get /devices/0/outputs/1/Mute/value"},
    });
}

TEST(Commands, SurroundPresetWithTalkbackButNoDestination) {
    // Read against the output, the fields are: virtual input 12, send 3, cue output 1, cue source
    // "cue", no output destination, talkback input 20.
    const SurroundPresetTexts twinX{"12", "3", "1", "cue", std::nullopt, "20"};
    // With a talkback input and no destination the result has eight lines: five for the virtual
    // input, the cue source, then the two talkback lines.
    EXPECT_EQ(surroundPresetCommands(0, twinX),
              (std::vector<std::string>{
                  "set /devices/0/inputs/12/Mute true",
                  "set /devices/0/inputs/12/Stereo true",
                  "set /devices/0/inputs/12/FaderLevel 0",
                  "set /devices/0/inputs/12/Pan -1.0",
                  "set /devices/0/inputs/12/Pan2 1.0",
                  "set /devices/0/outputs/1/MixInSource/value cue",
                  "set /devices/0/inputs/20/sends/3/Bypass/value 1",
                  "set /devices/0/inputs/20/sends/3/GainTapered/value 0",
              }));
}

TEST(Commands, SurroundPresetWithDestinationAndWithNeither) {
    // This preset has both optional fields, a destination and a talkback input.
    const SurroundPresetTexts x4{"16", "3", "15", "cue", "Line 3-4", "22"};
    const auto withAll = surroundPresetCommands(1, x4);
    // Uses ASSERT so that a wrong count stops the test before the indexing below reads past the
    // end.
    ASSERT_EQ(withAll.size(), 9u);
    EXPECT_EQ(withAll[5], "set /devices/1/outputs/15/MixInSource/value cue");
    // The destination line goes right after the cue source at index 6, which moves the talkback
    // lines to indexes 7 and 8.
    EXPECT_EQ(withAll[6], "set /devices/1/outputs/15/OutputDestination/value Line 3-4");
    EXPECT_EQ(withAll[7], "set /devices/1/inputs/22/sends/3/Bypass/value 1");
    EXPECT_EQ(withAll[8], "set /devices/1/inputs/22/sends/3/GainTapered/value 0");

    const SurroundPresetTexts twin{"12", "3", "1", "cue", std::nullopt, std::nullopt};
    const auto plain = surroundPresetCommands(0, twin);
    // With neither optional field, only the five virtual input lines and the cue source remain, so
    // the cue source comes last.
    ASSERT_EQ(plain.size(), 6u);
    EXPECT_EQ(plain.back(), "set /devices/0/outputs/1/MixInSource/value cue");
}

}  // namespace
}  // namespace fadewell::commands
