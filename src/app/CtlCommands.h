#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/FadewellClient.h"

namespace fadewell {

// fadewell-ctl's commands: each writes to the streams it is given and returns the exit code
// (0 done, 1 Fadewell could not do it or could not be reached, 2 usage error).
struct CtlContext {
    FadewellClient& client;
    std::ostream& out;
    std::ostream& err;
};

struct CtlCommand {
    std::string_view name;
    std::string_view arguments;  // as shown in the help text
    std::string_view summary;
    int (*run)(const std::vector<std::string>& arguments, CtlContext& context);
};

const std::vector<CtlCommand>& ctlCommands();

// The whole command line after the program name.
int runCtl(const std::vector<std::string>& arguments, CtlContext& context);

}  // namespace fadewell
