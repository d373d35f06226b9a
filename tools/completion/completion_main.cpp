// fadewell-completion: writes fadewell-ctl's bash completion script from its template. The
// commands with their argument words, the shortcut names and the script phrases come from the
// program's own tables, so the completion never drifts from what fadewell-ctl accepts.
//
//   fadewell-completion TEMPLATE OUTPUT
//
// The template's line "@FADEWELL_CTL_WORDS@" becomes the bash arrays the completion reads.
#include <cctype>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/CtlCommands.h"
#include "triggers/ScriptableCommand.h"
#include "triggers/ShortcutNames.h"

namespace {

// What an argument slot written as NAME accepts.
constexpr std::string_view kShortcutNameSlot = ":shortcut-name:";

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : text) {
        if (c == separator) {
            if (!piece.empty()) {
                pieces.push_back(piece);
            }
            piece.clear();
        } else {
            piece.push_back(c);
        }
    }
    if (!piece.empty()) {
        pieces.push_back(piece);
    }
    return pieces;
}

// Words typed as they are ("on", "arrange", "function-keys"), as opposed to placeholders
// ("POSITION", "DB").
bool isLiteral(std::string_view word) {
    for (const char c : word) {
        if (!(std::islower(static_cast<unsigned char>(c)) ||
              std::isdigit(static_cast<unsigned char>(c)) || c == '-')) {
            return false;
        }
    }
    return !word.empty();
}

// A bash word in single quotes.
std::string quoted(std::string_view text) {
    std::string result = "'";
    for (const char c : text) {
        if (c == '\'') {
            result += "'\\''";
        } else {
            result.push_back(c);
        }
    }
    return result + "'";
}

using ArgumentWords = std::map<std::string, std::set<std::string>>;

// Adds the completions of one help line ("arrange aax|logic", "default|secondary [DB]",
// "bind NAME COMBINATION"): each word's alternatives complete after the words before it.
void addArguments(const std::string& prefix, const std::vector<std::string>& words,
                  std::size_t index, ArgumentWords& arguments) {
    if (index >= words.size()) {
        return;
    }
    for (const auto& alternative : split(words[index], '|')) {
        if (alternative == "NAME") {
            arguments[prefix].insert(std::string(kShortcutNameSlot));
        } else if (isLiteral(alternative)) {
            arguments[prefix].insert(alternative);
            addArguments(prefix + " " + alternative, words, index + 1, arguments);
        }
    }
}

std::string completionWords() {
    std::ostringstream out;
    std::vector<std::string> commandNames;
    ArgumentWords arguments;
    for (const auto& command : fadewell::ctlCommands()) {
        const std::string name(command.name);
        if (commandNames.empty() || commandNames.back() != name) {
            commandNames.push_back(name);
        }
        std::string usage;  // the usage words without their optional brackets
        for (const char c : command.arguments) {
            if (c != '[' && c != ']') {
                usage.push_back(c);
            }
        }
        addArguments(name, split(usage, ' '), 0, arguments);
    }

    out << "_fadewell_ctl_commands=(";
    for (const auto& name : commandNames) {
        out << " " << quoted(name);
    }
    out << " )\n";

    // -g: bash-completion sources this file inside a function.
    out << "declare -gA _fadewell_ctl_arguments=(\n";
    for (const auto& [key, words] : arguments) {
        std::string joined;
        for (const auto& word : words) {
            joined.append(joined.empty() ? "" : " ").append(word);
        }
        out << "    [" << quoted(key) << "]=" << quoted(joined) << "\n";
    }
    out << ")\n";

    out << "_fadewell_ctl_shortcut_names=(\n";
    for (const auto name : fadewell::shortcutNames) {
        out << "    " << quoted(name) << "\n";
    }
    out << ")\n";

    out << "_fadewell_ctl_phrases=(\n";
    for (const auto& info : fadewell::scriptableCommands()) {
        out << "    " << quoted(info.phrase) << "\n";
    }
    out << ")";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: fadewell-completion TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream templateFile(argv[1]);
    if (!templateFile) {
        std::cerr << "fadewell-completion: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::ostringstream script;
    bool filled = false;
    for (std::string line; std::getline(templateFile, line);) {
        if (line == "@FADEWELL_CTL_WORDS@") {
            script << completionWords() << "\n";
            filled = true;
        } else {
            script << line << "\n";
        }
    }
    if (!filled) {
        std::cerr << "fadewell-completion: " << argv[1] << " has no @FADEWELL_CTL_WORDS@ line\n";
        return 1;
    }
    std::ofstream output(argv[2], std::ios::trunc);
    output << script.str();
    output.close();
    if (!output) {
        std::cerr << "fadewell-completion: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
