#pragma once

#include <string>
#include <vector>

namespace fadewell {

// Composes the AppleScript that ticks and clears Universal Audio rows in Logic Pro's Plug-In
// Manager. Pure text; nothing here runs anything.
class LogicScriptComposer final {
  public:
    // {"A","B"} for the names A and B; {""} for no names. Backslashes and double quotes in a name
    // are escaped, so a name always stays one string item.
    static std::string listLiteral(const std::vector<std::string>& names);

    // The whole script. `arrange`: tick available rows and clear unavailable ones; otherwise
    // tick every row. Both lists are assigned at the top in either mode.
    static std::string compose(const std::vector<std::string>& availableNames,
                               const std::vector<std::string>& unavailableNames, bool arrange);
};

}  // namespace fadewell
