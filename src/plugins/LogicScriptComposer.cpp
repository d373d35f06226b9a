/*
 * Builds the AppleScript text for Logic Pro's Plug-In Manager from fixed pieces. compose() writes
 * two list assignments made by listLiteral(), then the shared body that opens the manager window
 * and starts a loop over table rows, then one of two row actions, then the closing lines. Every
 * piece except the names is a compile-time string_view, and each name passes through escaped()
 * before it reaches the text.
 */
#include "plugins/LogicScriptComposer.h"

#include <string_view>

namespace fadewell {
namespace {

// From the blank line after the two list assignments to the start of the row work, which
// continues on the last line after its 16 spaces of indent.
constexpr std::string_view commonBody =
    "\n"
    "\n"
    "if application \"Logic Pro X\" is not running then\n"
    "    return \"Logic Pro is not running\"\n"
    "end if\n"
    "\n"
    "\n"
    "tell application \"System Events\" to tell process \"Logic Pro X\"\n"
    "    set frontmost to true\n"
    "    \n"
    "    set theCount to 0\n"
    "    repeat until window \"Plug-In Manager\" exists\n"
    "        if exists menu item \"Plug-in Manager\u2026\" of menu 1 of menu item \"Preferences\" "
    "of "
    "menu 1 of menu bar item \"Logic Pro\" of menu bar 1 then\n"
    "            click menu item \"Plug-in Manager\u2026\" of menu 1 of menu item \"Preferences\" "
    "of "
    "menu 1 of menu bar item \"Logic Pro\" of menu bar 1\n"
    "        end if\n"
    "        delay 1\n"
    "        set theCount to theCount + 1\n"
    "        log theCount\n"
    "        if theCount = 25 then return \"Couldn't open Plug-In Manager quick enough\"\n"
    "    end repeat\n"
    "    \n"
    "    log \"Done opening\"\n"
    "\n"
    "\n"
    "\n"
    "    tell table 1 of scroll area 2 of splitter group 1 of splitter group 1 of window "
    "\"Plug-In Manager\"\n"
    "        select (1st row whose name of static text 1 of UI element 1 is \"Universal Audio\")\n"
    "    end tell\n"
    "    \n"
    "    tell table 1 of scroll area 2 of splitter group 1 of window \"Plug-In Manager\"\n"
    "        \n"
    "        \n"
    "        log (count row)\n"
    "        repeat with i from 1 to (count rows) by 1\n"
    "            tell row i\n"
    "                ";

// Arrange action for each row. It reads the row's name from text field 1. It ticks checkbox 1 when
// the name is in availablePlugs and clears it when the name is in unavailablePlugs. A name in
// neither list leaves the row untouched. A click toggles the box, so it is clicked only when its
// value differs from the one wanted.
constexpr std::string_view arrangePart =
    "    set plugName to value of text field 1\n"
    "                    repeat with i from 1 to count availablePlugs\n"
    "                        if plugName is item i of availablePlugs then\n"
    "                            log \"available\"\n"
    "                            if value of checkbox 1 is 0 then\n"
    "                                click checkbox 1\n"
    "                            end if\n"
    "                            exit repeat\n"
    "                        end if\n"
    "                    end repeat\n"
    "                    \n"
    "                    repeat with i from 1 to count unavailablePlugs\n"
    "                        if plugName is item i of unavailablePlugs then\n"
    "                            log \"unavailable\"\n"
    "                            if value of checkbox 1 is 1 then\n"
    "                                click checkbox 1\n"
    "                            end if\n"
    "                            exit repeat\n"
    "                        end if\n"
    "                    end repeat";

// Put-back action: ignores both lists and ticks every row whose checkbox is 0, so afterwards every
// visited row is ticked.
constexpr std::string_view putBackPart =
    "            if value of checkbox 1 is 0 then\n"
    "                                click checkbox 1\n"
    "                            end if";

// Closes, in order, the row tell, the row repeat, the table tell and the process tell opened in
// commonBody. Any other script result comes from an early return in commonBody.
constexpr std::string_view closingPart =
    "\n"
    "            end tell\n"
    "        end repeat\n"
    "    end tell\n"
    "end tell\n"
    "    return \"Success\"";

// The name as the inside of an AppleScript string literal.
std::string escaped(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        // Backslash and double quote are the only characters prefixed, so that a"b becomes a\"b
        // and stays inside one AppleScript string.
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

}  // namespace

std::string LogicScriptComposer::listLiteral(const std::vector<std::string>& names) {
    // With no names the loop body never runs and only the opening and closing quotes remain,
    // giving a single empty item that matches only a row whose name is empty.
    std::string literal = "{\"";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            literal += "\",\"";
        }
        literal += escaped(names[i]);
    }
    literal += "\"}";
    return literal;
}

std::string LogicScriptComposer::compose(const std::vector<std::string>& availableNames,
                                         const std::vector<std::string>& unavailableNames,
                                         bool arrange) {
    // The assignments come first because the row action in arrangePart refers to availablePlugs
    // and unavailablePlugs. For example, names {"Alpha"} and {} give set availablePlugs to
    // {"Alpha"} and then set unavailablePlugs to {""}.
    std::string script = "set availablePlugs to ";
    script += listLiteral(availableNames);
    script += "\nset unavailablePlugs to ";
    script += listLiteral(unavailableNames);
    script += commonBody;
    script += arrange ? arrangePart : putBackPart;
    script += closingPart;
    return script;
}

}  // namespace fadewell
