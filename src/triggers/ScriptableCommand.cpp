/*
 * Holds one fixed table describing each script command and answers lookups by using the command's
 * enum value as an index into it, which a compile-time check keeps valid. A second array gives the
 * order the preference page lists examples in. asExamples builds its rows by walking that order
 * and putting scriptTellPrefix in front of each example. The rest formats and converts a command's
 * argument: printedValue for the announce line, and exactDouble and exactInteger, which give a
 * value only when the conversion loses nothing.
 */
#include "triggers/ScriptableCommand.h"

#include <cmath>
#include <cstdio>
#include <type_traits>

#include "support/Text.h"

namespace fadewell {

namespace {

using enum ScriptableCommand;
using Kind = ScriptArgumentKind;

// Rows must follow the enum's order, because scriptableCommandInfo finds a row by using the enum
// value as its index. Each title is its phrase plus a bracketed description, and
// argumentDescription relies on that.
constexpr std::array<ScriptableCommandInfo, scriptableCommandCount> commandTable{{
    {toggleVolume, "toggleVolume", "ToggleVolumeCommand", "toggle volume", "toggle volume",
     "toggle volume", Kind::none},
    {defaultVolume, "defaultVolume", "DefaultVolumeCommand", "set volume to default",
     "set volume to default", "set volume to default", Kind::none},
    {secondaryVolume, "secondaryVolume", "SecondaryVolumeCommand", "set volume to secondary",
     "set volume to secondary", "set volume to secondary", Kind::none},
    {setVolume, "setVolume", "SetVolumeCommand", "set volume to [number between -96 and 0]",
     "set volume to", "set volume to -20", Kind::real},
    {increaseVolume, "increaseVolume", "IncreaseVolumeCommand", "increase volume",
     "increase volume", "increase volume", Kind::none},
    {decreaseVolume, "decreaseVolume", "DecreaseVolumeCommand", "decrease volume",
     "decrease volume", "decrease volume", Kind::none},
    {toggleMute, "toggleMute", "ToggleMuteCommand", "toggle mute", "toggle mute", "toggle mute",
     Kind::none},
    {mute, "mute", "MuteCommand", "mute", "mute", "mute", Kind::none},
    {unmute, "unmute", "UnmuteCommand", "unmute", "unmute", "unmute", Kind::none},
    {toggleMono, "toggleMono", "ToggleMonoCommand", "toggle mono", "toggle mono", "toggle mono",
     Kind::none},
    {mono, "mono", "MonoCommand", "turn on mono", "turn on mono", "turn on mono", Kind::none},
    {unmono, "unmono", "UnmonoCommand", "turn off mono", "turn off mono", "turn off mono",
     Kind::none},
    {toggleAltMon, "toggleAltMon", "ToggleAltMonCommand", "toggle alt monitors",
     "toggle alt monitors", "toggle alt monitors", Kind::none},
    {toggleInputMute, "toggleInputMute", "ToggleInputMuteCommand",
     "toggle mute on input number [number of input]", "toggle mute on input number",
     "toggle mute on input number 1", Kind::integer},
    {muteInput, "muteInput", "MuteInputCommand", "mute input number [number of input]",
     "mute input number", "mute input number 1", Kind::integer},
    {unmuteInput, "unmuteInput", "UnmuteInputCommand", "unmute input number [number of input]",
     "unmute input number", "unmute input number 1", Kind::integer},
    {toggleInputIOType, "toggleInputIOType", "ToggleInputIOTypeCommand",
     "toggle IO Type on input number [number of input]", "toggle IO Type on input number",
     "toggle IO Type on input number 1", Kind::integer},
    {toggleInputPhantom, "toggleInputPhantom", "ToggleInputPhantomCommand",
     "toggle phantom on input number [number of input]", "toggle phantom on input number",
     "toggle phantom on input number 1", Kind::integer},
    {toggleCueSource, "toggleCueSource", "ToggleCueSourceCommand",
     "toggle source on cue number [number of cue]", "toggle source on cue number",
     "toggle source on cue number 1", Kind::integer},
    {setCueToCue, "setCueToCue", "CueCueCommand", "set source to Cue on cue number [number of cue]",
     "set source to Cue on cue number", "set source to Cue on cue number 1", Kind::integer},
    {setCueToMix, "setCueToMix", "MixCueCommand", "set source to Mix on cue number [number of cue]",
     "set source to Mix on cue number", "set source to Mix on cue number 1", Kind::integer},
    {toggleTalkback, "toggleTalkback", "ToggleTalkbackCommand", "toggle talkback",
     "toggle talkback", "toggle talkback", Kind::none},
    {toggleAuxMute, "toggleAuxMute", "ToggleAuxMuteCommand",
     "toggle mute on aux number [number of aux]", "toggle mute on aux number",
     "toggle mute on aux number 1", Kind::integer},
    {toggleVirtualTrackMute, "toggleVirtualTrackMute", "ToggleVirtualTrackMuteCommand",
     "toggle mute on virtual track number [number of virtual track]",
     "toggle mute on virtual track number", "toggle mute on virtual track number 1", Kind::integer},
}};

// Fails when any row sits at the wrong position. A table with a missing row also fails, since its
// unfilled slots are value-initialized with command 0 (toggleVolume) at indices above 0.
constexpr bool tableIsInCaseOrder() {
    for (std::size_t i = 0; i < commandTable.size(); ++i) {
        if (static_cast<std::size_t>(commandTable[i].command) != i) {
            return false;
        }
    }
    return true;
}
static_assert(tableIsInCaseOrder(), "the command table is indexed by case");

// Lists the same members as the enum, but moves toggleTalkback up to follow toggleAltMon; lookups
// still go through commandTable.
constexpr std::array<ScriptableCommand, scriptableCommandCount> pageOrder{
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
    toggleTalkback,
    toggleInputMute,
    muteInput,
    unmuteInput,
    toggleInputIOType,
    toggleInputPhantom,
    toggleCueSource,
    setCueToCue,
    setCueToMix,
    toggleAuxMute,
    toggleVirtualTrackMute,
};

// A text the way a debug description writes it: quoted, with quotes, backslashes and control
// characters escaped, so the announce line stays one line.
std::string quotedText(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[12];
            std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(byte));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// 2^63: the first double above the integer range (the range's top, 2^63 - 1, is not a double).
constexpr double twoToThe63 = 9223372036854775808.0;

}  // namespace

// Returns the static table itself, so references into it stay valid for the whole run.
const std::array<ScriptableCommandInfo, scriptableCommandCount>& scriptableCommands() {
    return commandTable;
}

const ScriptableCommandInfo& scriptableCommandInfo(ScriptableCommand command) {
    return commandTable[static_cast<std::size_t>(command)];
}

std::string_view caseName(ScriptableCommand command) {
    return scriptableCommandInfo(command).caseName;
}

std::string_view argumentDescription(ScriptableCommand command) {
    const auto& info = scriptableCommandInfo(command);
    // Commands without an argument use only their phrase as the title, so there is no bracket to
    // cut.
    if (info.argument == ScriptArgumentKind::none) {
        return {};
    }
    // The title is the phrase followed by " [description]".
    std::string_view rest = info.title.substr(info.phrase.size());
    // For setVolume, cutting the phrase "set volume to" leaves " [number between -96 and 0]".
    // Dropping the first two characters and the last one gives "number between -96 and 0". A title
    // without that bracketed tail gives an empty result.
    if (rest.size() >= 3 && rest.substr(0, 2) == " [" && rest.back() == ']') {
        return rest.substr(2, rest.size() - 3);
    }
    return {};
}

const std::array<ScriptableCommand, scriptableCommandCount>& examplePageOrder() {
    return pageOrder;
}

// Builds one row per command in page order; the setVolume row, for instance, pairs its title with
// tell application "Fadewell" to set volume to -20.
std::vector<ASExample> asExamples() {
    std::vector<ASExample> rows;
    rows.reserve(pageOrder.size());
    for (const ScriptableCommand command : pageOrder) {
        const auto& info = scriptableCommandInfo(command);
        rows.push_back({std::string(info.title), cat(scriptTellPrefix, info.example)});
    }
    return rows;
}

std::string printedValue(const std::optional<ScriptValue>& value) {
    if (!value) {
        return "nil";
    }
    // Texts go through quotedText so that quotes and control characters are escaped; integers and
    // reals are handed to cat unchanged.
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::string>) {
                return cat("Optional(", quotedText(v), ")");
            } else {
                return cat("Optional(", v, ")");
            }
        },
        *value);
}

std::optional<double> exactDouble(const ScriptValue& value) {
    if (const auto* real = std::get_if<double>(&value)) {
        return *real;
    }
    if (const auto* integer = std::get_if<long long>(&value)) {
        // For example, 9007199254740993 (2^53 + 1) converts to 9007199254740992.0, which does not
        // cast back to the same integer, so the result is nullopt. The < 2^63 test comes first
        // because casting 2^63 back to long long would be out of range.
        const auto converted = static_cast<double>(*integer);
        // Only a converted value below 2^63 may be cast back; 2^63 - 1 rounds up to 2^63.
        if (converted < twoToThe63 && static_cast<long long>(converted) == *integer) {
            return converted;
        }
    }
    return std::nullopt;
}

std::optional<long long> exactInteger(const ScriptValue& value) {
    if (const auto* integer = std::get_if<long long>(&value)) {
        return *integer;
    }
    if (const auto* real = std::get_if<double>(&value)) {
        // These bounds keep the cast in range: -2^63 is the smallest long long and converts
        // exactly, while 2^63 itself is already too large. NaN and infinities are refused by the
        // first test.
        if (std::isfinite(*real) && std::trunc(*real) == *real && *real >= -twoToThe63 &&
            *real < twoToThe63) {
            return static_cast<long long>(*real);
        }
    }
    return std::nullopt;
}

}  // namespace fadewell
