// Script command texts as fadewell-ctl and the scripting service read them. Any text must come
// out as a command or as a readable refusal; a command read must be read the same from its own
// canonical wording; suggestions must be real commands.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "FuzzSupport.h"
#include "triggers/ScriptPhrase.h"

namespace {

using fadewell::fuzz::require;

// Integers print exactly; doubles print in %.17e, which keeps more digits than any double needs to
// read back the same, e.g. 0.1 prints as "1.00000000000000006e-01".
std::string numberText(const fadewell::ScriptValue& value) {
    if (const long long* whole = std::get_if<long long>(&value)) {
        return std::to_string(*whole);
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17e", std::get<double>(value));
    return buffer;
}

// Values of the same alternative compare directly; a whole number and a double compare through
// exactDouble, and they differ if either has no exact double.
bool sameNumber(const fadewell::ScriptValue& a, const fadewell::ScriptValue& b) {
    if (a.index() == b.index()) {
        return a == b;
    }
    const auto x = fadewell::exactDouble(a);
    const auto y = fadewell::exactDouble(b);
    return x && y && *x == *y;
}

// A refusal must give a one-line reason and at most a real command index; an accepted command is
// re-read from its canonical wording and must come back the same.
void check(const fadewell::ScriptPhraseResult& result) {
    if (const auto* error = std::get_if<fadewell::ScriptPhraseError>(&result)) {
        require(!error->message.empty(), "a refusal without a reason");
        require(error->message.find('\n') == std::string::npos, "a refusal spans lines");
        if (error->suggestion) {
            require(static_cast<std::size_t>(*error->suggestion) < fadewell::scriptableCommandCount,
                    "a suggestion that is no command");
        }
        return;
    }
    const auto& model = std::get<fadewell::ScriptableCommandModel>(result);
    const auto& info = fadewell::scriptableCommandInfo(model.scriptableCommand);
    const bool takesNumber = info.argument != fadewell::ScriptArgumentKind::none;
    // A command that takes an argument must come with a value, and one that takes none must have
    // no value.
    require(model.value.has_value() == takesNumber, "an argument where none belongs, or none");
    if (model.value) {
        require(!std::holds_alternative<std::string>(*model.value), "a text read as a number");
        (void)fadewell::printedValue(model.value);
        (void)fadewell::exactInteger(*model.value);
    }
    if (model.value && std::holds_alternative<double>(*model.value) &&
        !std::isfinite(std::get<double>(*model.value))) {
        return;  // no wording writes an infinity; the command refuses it when it runs
    }
    // The command's own phrase, plus a space and the printed number when there is one.
    std::string canonical(info.phrase);
    if (model.value) {
        canonical += " " + numberText(*model.value);
    }
    const auto again = fadewell::parseScriptPhrase(canonical);
    const auto* reread = std::get_if<fadewell::ScriptableCommandModel>(&again);
    require(reread != nullptr, "a command's own wording is refused");
    require(reread->scriptableCommand == model.scriptableCommand,
            "the wording names another command");
    require(reread->value.has_value() == model.value.has_value() &&
                (!model.value || sameNumber(*reread->value, *model.value)),
            "the wording gives another number");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fadewell::fuzz::asText(data, size);
    check(fadewell::parseScriptPhrase(text));

    // The same text as command-line words, split at spaces.
    std::vector<std::string> words;
    std::size_t start = 0;
    // The bound includes text.size(), so a trailing space yields a final empty word and empty
    // input yields one empty word: "a b " becomes "a", "b", "".
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        words.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    check(fadewell::parseScriptPhrase(words));

    // Even a number read alone from arbitrary text must never hold the text alternative.
    if (const auto number = fadewell::parseScriptNumber(text)) {
        require(!std::holds_alternative<std::string>(*number), "a text read as a number");
    }
    return 0;
}
