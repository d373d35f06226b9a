#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "triggers/ScriptableCommand.h"

namespace fadewell {

// Reading a script command from its text, as fadewell-ctl checks it before sending and as the
// application reads it again on arrival (it never trusts the sender).
//
// Accepted: a whole script line as the examples write it, or just the command after the tell
// prefix. Like the scripting language, the words are matched without regard to letter case and
// with any run of white space between them ("Toggle   Mute" is "toggle mute"). The prefix is
// `tell application "Fadewell" to` (also `app`, curly quotes, or the name unquoted because a shell
// has already eaten the quotes); a tell to any other application is refused.
//
// A command that takes a number must end in exactly one number: an optional minus, digits with an
// optional fraction (".5", "-37.5"), an optional exponent ("1e1"). Whole numbers stay integers,
// the rest are reals; whether the value suits the command (range, whole number) is decided when
// the command runs, not here.

// Why a text is not a command, ready to show ("unknown command 'toggle mutee'; did you mean
// 'toggle mute'?", "set volume to needs a number between -96 and 0").
struct ScriptPhraseError {
    std::string message;
    // The known command closest to what was written, when there is one to offer.
    std::optional<ScriptableCommand> suggestion;
};

using ScriptPhraseResult = std::variant<ScriptableCommandModel, ScriptPhraseError>;

// Longer texts are refused outright: no command comes near this length.
inline constexpr std::size_t maximumScriptPhraseLength = 1024;

ScriptPhraseResult parseScriptPhrase(std::string_view text);

// The words of a command line, joined with single spaces (fadewell-ctl toggle mute on input
// number 2, or the whole example as one word).
ScriptPhraseResult parseScriptPhrase(const std::vector<std::string>& words);

// A number as a script command's argument, or nullopt when the text is not one.
std::optional<ScriptValue> parseScriptNumber(std::string_view text);

}  // namespace fadewell
