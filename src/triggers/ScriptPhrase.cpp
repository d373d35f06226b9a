#include "triggers/ScriptPhrase.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "support/Text.h"

namespace fadewell {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

std::vector<std::string_view> splitWords(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !isSpace(text[i])) {
            ++i;
        }
        if (i > start) {
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}

std::string joined(const std::vector<std::string_view>& words, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            out += ' ';
        }
        out += words[i];
    }
    return out;
}

// What was written, fit to quote in a message: control characters would upset a terminal or a
// log line.
std::string echo(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            c = '?';
        }
    }
    return out;
}

ScriptPhraseError failure(std::string message, std::optional<ScriptableCommand> suggestion = {}) {
    return {std::move(message), suggestion};
}

// The tell prefix without its trailing blank, to quote in messages.
std::string_view tellWords() {
    return scriptTellPrefix.substr(0, scriptTellPrefix.size() - 1);
}

// Reads the tell prefix off the front of `text`. Returns the command after it, the text itself
// when there is no prefix, or an error.
std::variant<std::string_view, ScriptPhraseError> withoutTellPrefix(std::string_view text) {
    std::size_t i = 0;
    const auto skipSpace = [&] {
        while (i < text.size() && isSpace(text[i])) {
            ++i;
        }
    };
    const auto word = [&] {
        const std::size_t start = i;
        while (i < text.size() && !isSpace(text[i])) {
            ++i;
        }
        return text.substr(start, i - start);
    };

    skipSpace();
    const std::size_t begin = i;
    if (!equalsIgnoringCase(word(), "tell")) {
        return text.substr(begin);
    }
    const auto malformed = [] {
        return failure(cat("expected '", tellWords(), "' followed by a command"));
    };

    skipSpace();
    const std::string_view target = word();
    if (!equalsIgnoringCase(target, "application") && !equalsIgnoringCase(target, "app")) {
        return malformed();
    }
    skipSpace();
    std::string_view name;
    const std::string_view rest = text.substr(i);
    constexpr std::string_view openCurly = "\xE2\x80\x9C";
    constexpr std::string_view closeCurly = "\xE2\x80\x9D";
    if (rest.starts_with('"') || rest.starts_with(openCurly)) {
        const bool curly = !rest.starts_with('"');
        const std::size_t open = curly ? openCurly.size() : 1;
        const std::size_t close = rest.find(curly ? closeCurly : std::string_view("\""), open);
        if (close == std::string_view::npos) {
            return malformed();
        }
        name = rest.substr(open, close - open);
        i += close + (curly ? closeCurly.size() : 1);
    } else {
        // A shell has already taken the quotes away.
        name = word();
    }
    if (!equalsIgnoringCase(name, "Fadewell")) {
        return failure(cat("this command is for application '", echo(name), "', not Fadewell"));
    }
    skipSpace();
    if (!equalsIgnoringCase(word(), "to")) {
        return malformed();
    }
    skipSpace();
    if (i == text.size()) {
        return failure(cat("missing command after '", tellWords(), "'"));
    }
    return text.substr(i);
}

// Edit distance from what was written to a known phrase. Leaving out letters of the phrase costs
// less than adding letters it does not have, so a command written short ("mute input" for "mute
// input number") is closer to the longer phrase than to a shorter one it merely contains.
std::size_t distance(std::string_view written, std::string_view phrase) {
    constexpr std::size_t missing = 1;
    constexpr std::size_t extra = 2;
    constexpr std::size_t changed = 1;
    std::vector<std::size_t> row(phrase.size() + 1);
    for (std::size_t j = 0; j <= phrase.size(); ++j) {
        row[j] = j * missing;
    }
    for (std::size_t i = 1; i <= written.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i * extra;
        for (std::size_t j = 1; j <= phrase.size(); ++j) {
            const std::size_t above = row[j];
            const std::size_t substitution =
                diagonal + (written[i - 1] == phrase[j - 1] ? 0 : changed);
            row[j] = std::min({above + extra, row[j - 1] + missing, substitution});
            diagonal = above;
        }
    }
    return row[phrase.size()];
}

// The known command nearest to the lower-cased words. When they end in a number, the writer
// meant a command with an argument: only those are considered, against the words before it.
ScriptableCommand closestCommand(const std::vector<std::string_view>& words) {
    const bool endsInNumber = words.size() >= 2 && parseScriptNumber(words.back()).has_value();
    const std::string written =
        lowered(joined(words, endsInNumber ? words.size() - 1 : words.size()));
    ScriptableCommand best = ScriptableCommand::toggleVolume;
    std::size_t bestDistance = std::numeric_limits<std::size_t>::max();
    for (const auto& info : scriptableCommands()) {
        if (endsInNumber && info.argument == ScriptArgumentKind::none) {
            continue;
        }
        const std::size_t d = distance(written, lowered(info.phrase));
        if (d < bestDistance) {
            best = info.command;
            bestDistance = d;
        }
    }
    return best;
}

ScriptPhraseError needsNumber(const ScriptableCommandInfo& info,
                              std::optional<std::string_view> given) {
    std::string message = cat(info.phrase, " needs a ", argumentDescription(info.command));
    if (given) {
        message += cat(", not '", echo(*given), "'");
    }
    return failure(cat(message, "; for example: ", info.example), info.command);
}

ScriptPhraseResult parseCommand(std::string_view text) {
    const auto words = splitWords(text);
    if (words.empty()) {
        return failure("missing command");
    }
    const std::string all = lowered(joined(words, words.size()));
    // Commands without an argument first: "set volume to default" is not a level.
    for (const auto& info : scriptableCommands()) {
        if (info.argument == ScriptArgumentKind::none && all == lowered(info.phrase)) {
            return ScriptableCommandModel{info.command, std::nullopt};
        }
    }
    const std::string allButLast = lowered(joined(words, words.size() - 1));
    for (const auto& info : scriptableCommands()) {
        if (info.argument == ScriptArgumentKind::none) {
            continue;
        }
        const std::string phrase = lowered(info.phrase);
        if (all == phrase) {
            return needsNumber(info, std::nullopt);
        }
        if (allButLast == phrase) {
            if (auto number = parseScriptNumber(words.back())) {
                return ScriptableCommandModel{info.command, std::move(number)};
            }
            return needsNumber(info, words.back());
        }
    }
    const ScriptableCommand suggestion = closestCommand(words);
    return failure(cat("unknown command '", echo(joined(words, words.size())), "'; did you mean '",
                       scriptableCommandInfo(suggestion).title, "'?"),
                   suggestion);
}

}  // namespace

std::optional<ScriptValue> parseScriptNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    bool whole = true;
    if (i < text.size() && text[i] == '.') {
        whole = false;
        ++i;
        std::size_t fraction = 0;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++fraction;
        }
        // "5." is not a number; ".5" is.
        if (fraction == 0) {
            return std::nullopt;
        }
        digits += fraction;
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        whole = false;
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        std::size_t exponent = 0;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++exponent;
        }
        if (exponent == 0) {
            return std::nullopt;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (whole) {
        long long integer = 0;
        const auto result = std::from_chars(first, last, integer);
        if (result.ec == std::errc() && result.ptr == last) {
            return integer;
        }
        // Beyond the integer range a whole number becomes a real, as scripts have it.
    }
    double real = 0.0;
    const auto result = std::from_chars(first, last, real);
    if (result.ec != std::errc() || result.ptr != last) {
        return std::nullopt;  // too large or too small for a 64-bit float
    }
    return real;
}

// GCC 12 at -O2 reports the error message's copy out of the variant below as reading past the
// variant (-Warray-bounds, -Wstringop-overflow); it is the string's own buffer, and sanitizer
// runs agree.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
ScriptPhraseResult parseScriptPhrase(std::string_view text) {
    if (text.size() > maximumScriptPhraseLength) {
        return failure(cat("command too long (", text.size(), " characters, at most ",
                           maximumScriptPhraseLength, ")"));
    }
    auto command = withoutTellPrefix(text);
    if (auto* error = std::get_if<ScriptPhraseError>(&command)) {
        return std::move(*error);
    }
    return parseCommand(std::get<std::string_view>(command));
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

ScriptPhraseResult parseScriptPhrase(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) {
        if (!text.empty()) {
            text += ' ';
        }
        text += word;
    }
    return parseScriptPhrase(text);
}

}  // namespace fadewell
