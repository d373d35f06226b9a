// fadewell-ctl's generated bash completion, run in a real bash the way the shell calls it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/CtlCommands.h"
#include "common/ChildProcess.h"
#include "triggers/ShortcutNames.h"

namespace fadewell {
namespace {

using test::ChildProcess;

// Completes `words` after "fadewell-ctl" (the last one is the word being typed, as the user
// typed it, backslashes and quotes included) and returns what bash would offer. The file is
// sourced inside a function, as bash-completion's loader does.
std::set<std::string> complete(const std::vector<std::string>& words) {
    std::vector<std::string> arguments{
        "--noprofile",
        "--norc",
        "-c",
        "load() { source \"$1\"; }; load \"$1\"; shift; COMP_WORDS=(fadewell-ctl \"$@\"); "
        "COMP_CWORD=$#; _fadewell_ctl; "
        "printf '%s\\n' \"${COMPREPLY[@]}\"",
        "bash",
        FADEWELL_CTL_COMPLETION};
    arguments.insert(arguments.end(), words.begin(), words.end());
    const auto finished = ChildProcess::run("/bin/bash", arguments);
    EXPECT_EQ(finished.exitCode, 0) << finished.output;
    std::set<std::string> offers;
    std::string line;
    for (const char c : finished.output) {
        if (c == '\n') {
            if (!line.empty()) {
                offers.insert(line);
            }
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    return offers;
}

// A shortcut name as bash writes it back after Tab: spaces escaped.
std::string escaped(std::string_view name) {
    std::string result;
    for (const char c : name) {
        if (c == ' ') {
            result += '\\';
        }
        result += c;
    }
    return result;
}

TEST(BashCompletion, OffersExactlyTheShortcutNamesAfterBindAndUnbind) {
    std::set<std::string> expected;
    for (const auto name : shortcutNames) {
        expected.insert(escaped(name));
    }
    ASSERT_EQ(expected.size(), 76u);
    EXPECT_EQ(complete({"shortcut", "bind", ""}), expected);
    EXPECT_EQ(complete({"shortcut", "unbind", ""}), expected);
}

TEST(BashCompletion, OffersEveryCommandAndOptionFirst) {
    std::set<std::string> expected{"--help",   "--list",   "--version", "toggle", "set",
                                   "increase", "decrease", "mute",      "unmute", "turn"};
    for (const auto& command : ctlCommands()) {
        expected.insert(std::string(command.name));
    }
    EXPECT_EQ(complete({""}), expected);
}

struct CompletionCase {
    std::vector<std::string> words;
    std::set<std::string> offers;
};

void PrintTo(const CompletionCase& completion, std::ostream* out) {
    for (const auto& word : completion.words) {
        *out << "[" << word << "]";
    }
}

class BashCompletionCases : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(BashCompletionCases, OffersTheWordsThatFit) {
    EXPECT_EQ(complete(GetParam().words), GetParam().offers);
}

INSTANTIATE_TEST_SUITE_P(
    Words, BashCompletionCases,
    ::testing::Values(
        // Names with spaces: typed with backslashes, or inside quotes.
        CompletionCase{{"shortcut", "unbind", "Analog\\ 1\\ "},
                       {"Analog\\ 1\\ Mute", "Analog\\ 1\\ Phantom"}},
        CompletionCase{{"shortcut", "bind", "\"Toggle Cue 3"}, {"\"Toggle Cue 3 Source\""}},
        CompletionCase{{"shortcut", "bind", "'volumeU"}, {"'volumeUp'", "'volumeUpS'"}},
        CompletionCase{{"shortcut", "bind", "volumeUp", ""}, {}},
        CompletionCase{{"shortcut", ""}, {"bind", "unbind"}},
        CompletionCase{{"shortcuts", ""}, {"reset"}},
        // Sub-commands and their arguments, from the help's argument column.
        CompletionCase{{"plugins", ""}, {"scan", "arrange", "restore"}},
        CompletionCase{{"plugins", "restore", ""}, {"aax", "logic"}},
        CompletionCase{{"increment", "m"}, {"medium"}}, CompletionCase{{"osd", ""}, {"on", "off"}},
        CompletionCase{{"preset", ""}, {"default", "secondary"}},
        CompletionCase{{"preset", "default", ""}, {}}, CompletionCase{{"slider", ""}, {}},
        CompletionCase{{"status", ""}, {}},
        // Script phrases, word by word.
        CompletionCase{{"toggle", "mute", "on", ""}, {"input", "aux", "virtual"}},
        CompletionCase{{"set", ""}, {"volume", "source"}},
        CompletionCase{{"set", "source", "to", ""}, {"Cue", "Mix"}},
        CompletionCase{{"turn", "o"}, {"on", "off"}},
        CompletionCase{{"toggle", "mute", "on", "input", "number", ""}, {}},
        CompletionCase{{"frobnicate", ""}, {}}));

}  // namespace
}  // namespace fadewell
