#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fadewell {

// The script commands, numbered in this order.
enum class ScriptableCommand {
    toggleVolume,
    defaultVolume,
    secondaryVolume,
    setVolume,
    increaseVolume,
    decreaseVolume,
    toggleMute,
    mute,
    unmute,
    toggleMono,
    mono,
    unmono,
    toggleAltMon,
    toggleInputMute,
    muteInput,
    unmuteInput,
    toggleInputIOType,
    toggleInputPhantom,
    toggleCueSource,
    setCueToCue,
    setCueToMix,
    toggleTalkback,
    toggleAuxMute,
    toggleVirtualTrackMute,
};

inline constexpr std::size_t scriptableCommandCount = 24;

// What a command takes after its phrase: nothing, a level in decibels, or a channel number
// counted from 1.
enum class ScriptArgumentKind { none, real, integer };

// One script command: its names, its wording and an example.
struct ScriptableCommandInfo {
    ScriptableCommand command;
    std::string_view caseName;      // "toggleInputMute": what the announce line prints
    std::string_view commandClass;  // "ToggleInputMuteCommand"
    std::string_view title;         // "toggle mute on input number [number of input]"
    std::string_view phrase;        // "toggle mute on input number": the words before the argument
    std::string_view example;       // "toggle mute on input number 1", without the tell prefix
    ScriptArgumentKind argument;
};

// Every command, in case order (scriptableCommands()[n].command has the number n).
const std::array<ScriptableCommandInfo, scriptableCommandCount>& scriptableCommands();
const ScriptableCommandInfo& scriptableCommandInfo(ScriptableCommand command);
std::string_view caseName(ScriptableCommand command);

// What a command with an argument says about it: "number between -96 and 0", "number of input"
// (the bracketed part of the title); empty for commands without one.
std::string_view argumentDescription(ScriptableCommand command);

// Every script example begins with this.
inline constexpr std::string_view scriptTellPrefix = "tell application \"Fadewell\" to ";

// The commands in the order the preference page lists their examples (talkback comes right after
// the alternate monitors there).
const std::array<ScriptableCommand, scriptableCommandCount>& examplePageOrder();

// One row of the preference page's example list.
struct ASExample {
    std::string title;
    std::string example;  // the whole script line, tell prefix included
};

// The 24 example rows in page order.
std::vector<ASExample> asExamples();

// A command's argument as the scripting side evaluated it: a whole number, a real, or (from a
// caller that does not check) a text. Whole numbers written without a fraction stay integers
// ("-20"); anything written with a fraction or an exponent is a real ("2.0", "-37.5").
using ScriptValue = std::variant<long long, double, std::string>;

// One script command to run: which command, and its argument (none when it was given none).
struct ScriptableCommandModel {
    ScriptableCommand scriptableCommand = ScriptableCommand::toggleVolume;
    std::optional<ScriptValue> value;

    bool operator==(const ScriptableCommandModel&) const = default;
};

// The value as the announce line prints it, written as an optional: "Optional(-20)",
// "Optional(-37.5)", "Optional(2.0)", "Optional(\"loud\")", or "nil" without one.
std::string printedValue(const std::optional<ScriptValue>& value);

// The argument as a 64-bit float, when it is a number that converts exactly (every real, and
// integers up to 2^53 in size); nullopt for a text or an inexact integer.
std::optional<double> exactDouble(const ScriptValue& value);

// The argument as an integer, when it is one or is a real without a fraction inside the integer
// range (2.0 gives 2; 1.5, 1e300, infinities and NaN give nullopt; a text gives nullopt).
std::optional<long long> exactInteger(const ScriptValue& value);

}  // namespace fadewell
