/*
 * Covers the scripting path from text to engine command. parseScriptPhrase turns a phrase, with or
 * without the tell application prefix, into a ScriptableCommandModel, or into a ScriptPhraseError
 * carrying a message and the closest command. parseScriptNumber and the exact conversions decide
 * which numbers count. ScriptCommandRunner logs each command and runs it through the volume and
 * switch actions; those actions post work to the main queue, and draining it yields the engine
 * commands checked here. The example list and the titles shown to users are checked against the
 * command table.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "actions/ActionsHarness.h"
#include "support/Text.h"
#include "triggers/ScriptCommandRunner.h"
#include "triggers/ScriptPhrase.h"
#include "triggers/ScriptableCommand.h"

namespace fadewell::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using enum ScriptableCommand;

constexpr long long maxInteger = std::numeric_limits<long long>::max();
constexpr long long minInteger = std::numeric_limits<long long>::min();

// Builds the expected model; an omitted value means a command without an argument.
ScriptableCommandModel command(ScriptableCommand which, std::optional<ScriptValue> value = {}) {
    return {which, std::move(value)};
}

// The command a text reads as; fails the test when it is refused.
std::optional<ScriptableCommandModel> parsed(std::string_view text) {
    // Fails through ADD_FAILURE rather than an assertion, so one bad case does not stop the loop;
    // the nullopt it returns then also fails the comparison.
    auto result = parseScriptPhrase(text);
    if (const auto* error = std::get_if<ScriptPhraseError>(&result)) {
        ADD_FAILURE() << "refused '" << text << "': " << error->message;
        return std::nullopt;
    }
    return std::get<ScriptableCommandModel>(result);
}

// Why a text is refused; fails the test when it is accepted.
ScriptPhraseError refused(std::string_view text) {
    auto result = parseScriptPhrase(text);
    if (const auto* error = std::get_if<ScriptPhraseError>(&result)) {
        return *error;
    }
    // A default error is returned so that the caller's checks still run, and fail, after an
    // unexpected acceptance.
    ADD_FAILURE() << "accepted '" << text << "' as "
                  << caseName(std::get<ScriptableCommandModel>(result).scriptableCommand);
    return {};
}

// Uppercases ASCII letters only, which is enough to show that the phrases here ignore letter case.
std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

TEST(ScriptableCommands, TheExampleListFollowsThePageOrder) {
    const auto rows = asExamples();
    // 24 rows, one per command, indexed in page order, so rows[3] is the fourth entry.
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows[3].title, "set volume to [number between -96 and 0]");
    EXPECT_EQ(rows[3].example, "tell application \"Fadewell\" to set volume to -20");
    EXPECT_EQ(rows[13].title, "toggle talkback");
    EXPECT_EQ(rows[14].example, "tell application \"Fadewell\" to toggle mute on input number 1");
    EXPECT_EQ(rows[23].title, "toggle mute on virtual track number [number of virtual track]");

    // Every command appears once, and each title is its phrase and, for the numbered ones, what
    // the number means.
    std::set<ScriptableCommand> seen(examplePageOrder().begin(), examplePageOrder().end());
    // A set of the page order collapses duplicates, so a size of 24 means no command is listed
    // twice.
    EXPECT_EQ(seen.size(), 24u);
    for (const auto& info : scriptableCommands()) {
        SCOPED_TRACE(info.caseName);
        // Commands without an argument use the bare phrase as title and example; the others append
        // the argument's description in brackets.
        if (info.argument == ScriptArgumentKind::none) {
            EXPECT_EQ(info.title, info.phrase);
            EXPECT_EQ(info.example, info.phrase);
        } else {
            EXPECT_EQ(info.title, std::string(info.phrase) + " [" +
                                      std::string(argumentDescription(info.command)) + "]");
        }
    }
    // argumentDescription supplies the bracketed part of the title, as in "number of cue".
    EXPECT_EQ(argumentDescription(toggleCueSource), "number of cue");
    EXPECT_EQ(scriptableCommandInfo(setCueToMix).commandClass, "MixCueCommand");
}

TEST(ScriptPhrase, EveryExampleReadsAsItsCommandWithOrWithoutTheTellPrefix) {
    for (const auto& info : scriptableCommands()) {
        SCOPED_TRACE(info.caseName);
        std::optional<ScriptValue> value;
        // Real arguments are written as -20 in the examples, which parses as the integer -20, and
        // integer arguments as 1.
        if (info.argument == ScriptArgumentKind::real) {
            value = -20LL;
        } else if (info.argument == ScriptArgumentKind::integer) {
            value = 1LL;
        }
        const auto expected = command(info.command, value);
        const std::string example(info.example);
        EXPECT_EQ(parsed(example), expected);
        EXPECT_EQ(parsed(std::string(scriptTellPrefix) + example), expected);
        // As fadewell-ctl receives it: one word per argument.
        std::vector<std::string> words;
        std::istringstream in(example);
        for (std::string word; in >> word;) {
            words.push_back(word);
        }
        // The word-list overload gives the same model as the single string.
        EXPECT_EQ(std::get<ScriptableCommandModel>(parseScriptPhrase(words)), expected);
        // Scripts do not mind letter case or extra white space.
        EXPECT_EQ(parsed(upper(example)), expected);
        EXPECT_EQ(parsed("\t " + std::string(scriptTellPrefix) + "  " + example + " \n"), expected);
    }
}

TEST(ScriptPhrase, WrittenVariantsAndNumbers) {
    // Prefix words are case-blind, app stands for application and the application name may be
    // unquoted. Arguments keep whichever type their number text reads as: plain digits give a long
    // long, and a fraction or an exponent gives a double.
    const struct {
        const char* text;
        ScriptableCommandModel expected;
    } cases[] = {
        {"Tell Application \"fadewell\" to Toggle   Mute", command(toggleMute)},
        {"tell app \"Fadewell\" to mute", command(mute)},
        {"tell application Fadewell to unmute", command(unmute)},  // quotes eaten by a shell
        {"tell application \xE2\x80\x9C"
         "Fadewell\xE2\x80\x9D to toggle mono",
         command(toggleMono)},
        {"SET VOLUME TO DEFAULT", command(defaultVolume)},
        {"set volume to -37.5", command(setVolume, -37.5)},
        {"set volume to 0", command(setVolume, 0LL)},
        {"set volume to -96", command(setVolume, -96LL)},
        {"set volume to 3", command(setVolume, 3LL)},  // runs and is ignored there
        {"set volume to -.5", command(setVolume, -0.5)},
        {"set volume to -2e1", command(setVolume, -20.0)},
        {"toggle mute on input number 2.0", command(toggleInputMute, 2.0)},
        {"toggle mute on input number 1.5", command(toggleInputMute, 1.5)},
        {"mute input number 0", command(muteInput, 0LL)},
        {"unmute input number 99999999999999999999", command(unmuteInput, 1e20)},
        {"set source to cue on cue number 2", command(setCueToCue, 2LL)},
        {"set source to MIX on cue number 2", command(setCueToMix, 2LL)},
        {"toggle io type on input number 3", command(toggleInputIOType, 3LL)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsed(c.text), c.expected);
    }
}

TEST(ScriptPhrase, RefusalsSayWhyAndSuggestTheClosestCommand) {
    // Unknown commands echo the text with runs of white space collapsed but case kept, and suggest
    // the nearest command even across extra or misspelt words. A known command with a missing or
    // non-numeric argument names what it needs and gives an example. Phrases over 1024 characters
    // are refused with their length.
    const struct {
        std::string text;
        std::string message;  // empty: only the suggestion is checked
        std::optional<ScriptableCommand> suggestion;
    } cases[] = {
        {"toggle mutee", "unknown command 'toggle mutee'; did you mean 'toggle mute'?", toggleMute},
        {"Toggle  Mutee", "unknown command 'Toggle Mutee'; did you mean 'toggle mute'?",
         toggleMute},
        {"unmte", "", unmute},
        {"toggle vol", "", toggleVolume},
        {"turn on mon", "", mono},
        {"mute input", "", muteInput},
        {"mute input 2",
         "unknown command 'mute input 2'; did you mean 'mute input number [number of input]'?",
         muteInput},
        {"toggle mute on input 2", "", toggleInputMute},
        {"set volume too -20", "", setVolume},
        {"toggle mute on input number 1 2", "", toggleInputMute},
        {"toggle talkback now", "", toggleTalkback},
        {"set volume to",
         "set volume to needs a number between -96 and 0; for example: "
         "set volume to -20",
         setVolume},
        {"set volume to loud",
         "set volume to needs a number between -96 and 0, not 'loud'; for example: "
         "set volume to -20",
         setVolume},
        {"toggle mute on input number", "", toggleInputMute},
        {"toggle mute on input number one",
         "toggle mute on input number needs a number of input, not 'one'; for example: "
         "toggle mute on input number 1",
         toggleInputMute},
        {"set source to Mix on cue number x", "", setCueToMix},
        {"", "missing command", std::nullopt},
        {" \t\n", "missing command", std::nullopt},
        {"tell application \"Finder\" to toggle mute",
         "this command is for application 'Finder', not Fadewell", std::nullopt},
        {"tell application \"Fadewell\" to",
         "missing command after 'tell application \"Fadewell\" to'", std::nullopt},
        {"tell application \"Fadewell\" toggle mute",
         "expected 'tell application \"Fadewell\" to' followed by a command", std::nullopt},
        {"tell application \"Fadewell to toggle mute",
         "expected 'tell application \"Fadewell\" to' followed by a command", std::nullopt},
        {"tell Fadewell to mute",
         "expected 'tell application \"Fadewell\" to' followed by a command", std::nullopt},
        // Control characters are not echoed to a terminal or a log.
        {"toggle\x1b[2J mute", "unknown command 'toggle?[2J mute'; did you mean 'toggle mute'?",
         toggleMute},
        {std::string(2000, 'm'), "command too long (2000 characters, at most 1024)", std::nullopt},
    };
    // refused itself fails the test when a text is accepted, so each case also proves the refusal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto error = refused(c.text);
        if (!c.message.empty()) {
            EXPECT_EQ(error.message, c.message);
        }
        EXPECT_EQ(error.suggestion, c.suggestion) << error.message;
    }
}

// Each text must fail parseScriptNumber and, where it has no space, must also be refused as a set
// volume argument.
TEST(ScriptPhrase, OnlyPlainDecimalNumbersAreArguments) {
    for (const char* text : {"5.", "--5", "+5", "-", ".", "0x10", "1e", "1e+", "nan", "inf", "-inf",
                             "1,5", "1e999", "5-", "٣", "1 ", " 1"}) {
        SCOPED_TRACE(text);
        // 1e999 has an allowed form, since 1E2 is accepted below; it is refused because it
        // overflows a double.
        EXPECT_EQ(parseScriptNumber(text), std::nullopt);
        if (std::string_view(text).find(' ') == std::string_view::npos) {
            refused(std::string("set volume to ") + text);
        }
    }
    // -0 reads as the integer 0 and 007 as 7; any dot or exponent makes a double, so -20.0 and 1E2
    // are doubles.
    EXPECT_EQ(parseScriptNumber("-20"), ScriptValue(-20LL));
    EXPECT_EQ(parseScriptNumber("-0"), ScriptValue(0LL));
    EXPECT_EQ(parseScriptNumber("007"), ScriptValue(7LL));
    EXPECT_EQ(parseScriptNumber("-20.0"), ScriptValue(-20.0));
    EXPECT_EQ(parseScriptNumber("1E2"), ScriptValue(100.0));
    // 2^63 - 1 is the largest long long; one more no longer fits, so it is read as a double
    // instead.
    EXPECT_EQ(parseScriptNumber("9223372036854775807"), ScriptValue(maxInteger));
    EXPECT_EQ(parseScriptNumber("9223372036854775808"), ScriptValue(9223372036854775808.0));
}

// exactDouble gives the value as a double only when no rounding is needed. exactInteger gives it
// as a long long only when it is whole and within range. Text gives neither.
TEST(ScriptArguments, ConversionsAreExact) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Worked limits: 2^53 converts both ways, but 2^53 + 1 and the largest long long have no exact
    // double. 2^63 as a double is one past the largest long long, while -2^63 is exactly the
    // smallest. Negative zero is whole, giving 0.
    const struct {
        const char* name;
        ScriptValue value;
        std::optional<double> asDouble;
        std::optional<long long> asInteger;
    } cases[] = {
        {"integer", -20LL, -20.0, -20},
        {"whole real", 2.0, 2.0, 2},
        {"negative zero", -0.0, -0.0, 0},
        {"fraction", 1.5, 1.5, std::nullopt},
        {"huge real", 1e300, 1e300, std::nullopt},
        {"2^63", 9223372036854775808.0, 9223372036854775808.0, std::nullopt},
        {"-2^63", -9223372036854775808.0, -9223372036854775808.0, minInteger},
        {"infinity", infinity, infinity, std::nullopt},
        {"2^53", 9007199254740992LL, 9007199254740992.0, 9007199254740992LL},
        {"2^53 + 1", 9007199254740993LL, std::nullopt, 9007199254740993LL},
        {"largest integer", maxInteger, std::nullopt, maxInteger},
        {"smallest integer", minInteger, -9223372036854775808.0, minInteger},
        {"text", std::string("-20"), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exactDouble(c.value), c.asDouble);
        EXPECT_EQ(exactInteger(c.value), c.asInteger);
    }
    const auto nanDouble = exactDouble(nan);
    ASSERT_TRUE(nanDouble.has_value());  // a real, which then fails every range test
    EXPECT_TRUE(std::isnan(*nanDouble));
    // NaN is not whole, so it has no integer.
    EXPECT_EQ(exactInteger(nan), std::nullopt);
}

TEST(ScriptArguments, PrintedAsOptionals) {
    // Values print in the Optional(...) form used in the log lines: nil when absent, doubles with
    // their fraction, and text quoted with its quotes and newlines escaped.
    EXPECT_EQ(printedValue(std::nullopt), "nil");
    EXPECT_EQ(printedValue(ScriptValue(-20LL)), "Optional(-20)");
    EXPECT_EQ(printedValue(ScriptValue(-37.5)), "Optional(-37.5)");
    EXPECT_EQ(printedValue(ScriptValue(2.0)), "Optional(2.0)");
    EXPECT_EQ(printedValue(ScriptValue(std::string("a \"b\"\n"))), "Optional(\"a \\\"b\\\"\\n\")");
}

// The actions wired as the application wires them, a device with analog inputs 0 (Mic) and 1
// (Line), virtual tracks 12 and 13, cues 0 and 1 (source "mix" of "mix"/"cue"), two aux buses
// (the second muted), and every value reported: level -20 dB at taper 0.5, unmuted, not mono,
// talkback off, phantom power available and off on input 0, one alternate monitor enabled.
struct ScriptFixture {
    ScriptFixture() {
        // Inputs 12 and 13 are the two virtual tracks, so virtual track number 2 maps to input 13.
        h.discover({}, {{0, "Mic"}, {1, "Line"}, {12, "Virtual"}, {13, "Virtual"}}, {0, 1});
        h.reportMonitor(0.5f, false, -20.0);
        h.report("/devices/0/outputs/4/MixToMono/value", false);
        h.report("/TalkbackOn/value", false);
        h.report("/devices/0/auxs/0/Mute/value", false);
        h.report("/devices/0/auxs/1/Mute/value", true);
        h.report("/devices/0/inputs/0/preamps/0/48V/enabled", true);
        h.report("/devices/0/inputs/0/preamps/0/48V/value", false);
        h.writePreferences(preferenceXml("1", "0"));
        // Clears the discovery's engine traffic and log, so each run sees only its own.
        h.engine.clear();
        h.log.clear();
    }

    // Runs a command as the scripting service does on the main thread, with the work it posts.
    std::vector<std::string> run(const ScriptableCommandModel& model) {
        h.engine.clear();
        runner.run(model);
        // The actions post their work to the main queue, so it is drained before the engine
        // commands are collected.
        h.queue.drain();
        return h.takeCommands();
    }

    ActionsHarness h;
    ScriptCommandRunner runner{h.volume, h.switches, h.model, h.log.log()};
};

TEST(ScriptCommandRunner, EachCommandSendsItsEngineCommand) {
    const std::string out = "set /devices/0/outputs/4/";
    const std::string level = out + "CRMonitorLevel/value/ ";
    // Decrease volume lowers the taper 0.5 by the large increment, so its expected text is built
    // with the same formatFloat. Increase's 0.537037 is what formatFloat prints for 0.5 + 1/27.
    const float lowered = 0.5f - rawValue(VolumeIncrement::large);
    // Set volume sends only for numbers within -96 to 0; -96.5, 0.5, 3, text, no value and NaN
    // send nothing. Numbered targets count from 1: input 1 is inputs/0, input 2.0 is inputs/1, cue
    // 2 is outputs/1, and aux 2 is auxs/1, which was reported muted and so toggles to false. A
    // fraction such as 1.5 or 0.5 sends nothing, and neither does the lowest long long.
    // setCueToMix sends the engine value mon.
    const struct {
        const char* name;
        ScriptableCommandModel model;
        std::vector<std::string> expected;
    } cases[] = {
        // The level is the default volume, so toggling goes to the secondary one.
        {"toggle volume", command(toggleVolume), {level + "-37.0"}},
        {"default volume", command(defaultVolume), {level + "-20.0"}},
        {"secondary volume", command(secondaryVolume), {level + "-37.0"}},
        {"set volume integer", command(setVolume, -20LL), {level + "-20.0"}},
        {"set volume real", command(setVolume, -37.5), {level + "-37.5"}},
        {"set volume lowest", command(setVolume, -96LL), {level + "-96.0"}},
        {"set volume highest", command(setVolume, 0LL), {level + "0.0"}},
        {"set volume below range", command(setVolume, -96.5), {}},
        {"set volume above range", command(setVolume, 3LL), {}},
        {"set volume just above range", command(setVolume, 0.5), {}},
        {"set volume text", command(setVolume, std::string("-20")), {}},
        {"set volume without value", command(setVolume), {}},
        {"set volume NaN", command(setVolume, std::numeric_limits<double>::quiet_NaN()), {}},
        {"increase volume",
         command(increaseVolume),
         {out + "CRMonitorLevelTapered/value 0.537037"}},
        {"decrease volume",
         command(decreaseVolume),
         {out + "CRMonitorLevelTapered/value " + formatFloat(lowered)}},
        {"toggle mute", command(toggleMute), {out + "Mute/value/ true"}},
        {"mute", command(mute), {out + "Mute/value/ true"}},
        {"unmute", command(unmute), {out + "Mute/value/ false"}},
        {"toggle mono", command(toggleMono), {out + "MixToMono/value/ true"}},
        {"mono", command(mono), {out + "MixToMono/value/ true"}},
        {"unmono", command(unmono), {out + "MixToMono/value/ false"}},
        {"alt monitors", command(toggleAltMon), {"set /devices/0/AltMonSelection/value/ 1"}},
        {"toggle input mute 1",
         command(toggleInputMute, 1LL),
         {"set /devices/0/inputs/0/Mute/value/ true"}},
        {"toggle input mute 2.0",
         command(toggleInputMute, 2.0),
         {"set /devices/0/inputs/1/Mute/value/ true"}},
        {"toggle input mute 1.5", command(toggleInputMute, 1.5), {}},
        {"toggle input mute text", command(toggleInputMute, std::string("1")), {}},
        {"toggle input mute without value", command(toggleInputMute), {}},
        {"toggle input mute lowest integer", command(toggleInputMute, minInteger), {}},
        {"mute input 2", command(muteInput, 2LL), {"set /devices/0/inputs/1/Mute/value/ true"}},
        {"unmute input 1",
         command(unmuteInput, 1LL),
         {"set /devices/0/inputs/0/Mute/value/ false"}},
        {"input type 1",
         command(toggleInputIOType, 1LL),
         {"set /devices/0/inputs/0/IOType/value/ Line"}},
        {"phantom 1",
         command(toggleInputPhantom, 1LL),
         {"set /devices/0/inputs/0/preamps/0/48V/value/ true"}},
        {"cue source toggle 1",
         command(toggleCueSource, 1LL),
         {"set /devices/0/outputs/0/MixInSource/value/ cue"}},
        {"cue to cue 2",
         command(setCueToCue, 2LL),
         {"set /devices/0/outputs/1/MixInSource/value/ cue"}},
        {"cue to mix 2",
         command(setCueToMix, 2LL),
         {"set /devices/0/outputs/1/MixInSource/value/ mon"}},
        {"talkback", command(toggleTalkback), {"set /TalkbackOn/value true"}},
        {"aux 2 (muted)", command(toggleAuxMute, 2LL), {"set /devices/0/auxs/1/Mute/value/ false"}},
        {"aux 1.0", command(toggleAuxMute, 1.0), {"set /devices/0/auxs/0/Mute/value/ true"}},
        {"virtual track 2",
         command(toggleVirtualTrackMute, 2LL),
         {"set /devices/0/inputs/13/Mute/value/ true"}},
        {"virtual track 0.5", command(toggleVirtualTrackMute, 0.5), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptFixture f;  // fresh, so the model changes of one case do not carry over
        // Matching against an empty list checks that nothing at all was sent.
        EXPECT_THAT(f.run(c.model), ElementsAreArray(c.expected));
    }
}

TEST(ScriptCommandRunner, AnnouncesEachCommandAndLogsWhatTheActionsLog) {
    // Each run first logs a Got line with the printed argument. A number past the end, or 0, is
    // logged as the missing index one below it, such as input 16 as 15 and input 0 as -1. An
    // out-of-range volume, text or an inexact number is dropped without a further line.
    const struct {
        const char* name;
        ScriptableCommandModel model;
        std::vector<std::string> lines;
    } cases[] = {
        {"set volume in range",
         command(setVolume, -20LL),
         {"Got a setVolume with value of Optional(-20)", "Number is inside the range"}},
        {"set volume out of range",
         command(setVolume, -96.5),
         {"Got a setVolume with value of Optional(-96.5)"}},
        {"set volume text",
         command(setVolume, std::string("loud")),
         {"Got a setVolume with value of Optional(\"loud\")"}},
        {"no argument", command(toggleTalkback), {"Got a toggleTalkback with value of nil"}},
        {"input past the end",
         command(toggleInputMute, 16LL),
         {"Got a toggleInputMute with value of Optional(16)",
          "Input number 15 doesn't exist in this device"}},
        {"input number 0",
         command(muteInput, 0LL),
         {"Got a muteInput with value of Optional(0)",
          "Input number -1 doesn't exist in this device"}},
        {"aux past the end",
         command(toggleAuxMute, 3.0),
         {"Got a toggleAuxMute with value of Optional(3.0)",
          "Aux number 2 doesn't exist in this device"}},
        {"virtual track past the end",
         command(toggleVirtualTrackMute, 3LL),
         {"Got a toggleVirtualTrackMute with value of Optional(3)",
          "Virtual Track number 2 doesn't exist in this device"}},
        {"inexact number",
         command(toggleInputPhantom, 1.5),
         {"Got a toggleInputPhantom with value of Optional(1.5)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptFixture f;
        // Only the log is checked here, not the engine commands.
        f.run(c.model);
        EXPECT_THAT(f.h.log.lines(), ElementsAreArray(c.lines));
    }
}

TEST(ScriptCommandRunner, PhrasesFromOutsideAreReadAgainBeforeTheyRun) {
    ScriptFixture f;
    // runPhrase parses the text, returns the model it read and runs it; the engine command appears
    // once the main queue drains.
    const auto ran =
        f.runner.runPhrase("tell application \"Fadewell\" to set source to Mix on cue number 2");
    // error() is printed only on failure, to show why the phrase was refused.
    ASSERT_TRUE(ran.ok()) << ran.error();
    EXPECT_EQ(ran.value(), command(setCueToMix, 2LL));
    f.h.queue.drain();
    EXPECT_THAT(f.h.takeCommands(), ElementsAre("set /devices/0/outputs/1/MixInSource/value/ mon"));
    // Only the Got line: setting a cue source logs nothing further.
    EXPECT_THAT(f.h.log.lines(), ElementsAre("Got a setCueToMix with value of Optional(2)"));

    f.h.log.clear();
    // A refused phrase is not run; its error is returned, and logged after "Ignoring a script
    // command".
    const auto refusedCommand = f.runner.runPhrase("toggle mute on input number one");
    ASSERT_FALSE(refusedCommand.ok());
    EXPECT_EQ(refusedCommand.error(),
              "toggle mute on input number needs a number of input, not 'one'; for example: "
              "toggle mute on input number 1");
    f.h.queue.drain();
    EXPECT_THAT(f.h.takeCommands(), IsEmpty());
    EXPECT_THAT(f.h.log.lines(),
                ElementsAre("Ignoring a script command: " + refusedCommand.error()));
}

TEST(ScriptCommandRunner, RelativeStepsGoToTheSystemWhenTheInterfaceIsNotTheDefaultOutput) {
    const struct {
        ScriptableCommand which;
        MediaKey key;
    } cases[] = {{increaseVolume, MediaKey::soundUp}, {decreaseVolume, MediaKey::soundDown}};
    for (const auto& c : cases) {
        SCOPED_TRACE(caseName(c.which));
        ScriptFixture f;
        // With the interface not the default output, a relative step becomes a media key pressed
        // and released instead of an engine command.
        f.h.routing.isInterface = false;
        EXPECT_THAT(f.run(command(c.which)), IsEmpty());
        const auto events = f.h.keys.events();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].key, c.key);
        EXPECT_TRUE(events[0].down);
        EXPECT_EQ(events[1].key, c.key);
        EXPECT_FALSE(events[1].down);
    }
    // Mute always acts on the interface.
    ScriptFixture f;
    f.h.routing.isInterface = false;
    EXPECT_THAT(f.run(command(mute)), ElementsAre("set /devices/0/outputs/4/Mute/value/ true"));
}

TEST(ScriptCommandRunner, WithoutASelectedDeviceNoExampleSendsAnything) {
    // A fresh harness with no device discovered.
    ActionsHarness h;
    ScriptCommandRunner runner{h.volume, h.switches, h.model, h.log.log()};
    // asExamples gives every command once, so each one is tried without a device.
    for (const auto& row : asExamples()) {
        SCOPED_TRACE(row.example);
        // Every example still parses and runs without error; only the engine commands and key
        // events stay empty.
        EXPECT_TRUE(runner.runPhrase(row.example).ok());
        h.queue.drain();
        EXPECT_THAT(h.takeCommands(), IsEmpty());
    }
    EXPECT_TRUE(h.keys.events().empty());
}

}  // namespace
}  // namespace fadewell::test
