#include "app/CtlCommands.h"

#include <algorithm>

namespace fadewell {

namespace {

int printResult(const Result<std::string>& result, CtlContext& context) {
    if (!result) {
        context.err << "fadewell-ctl: " << result.error() << "\n";
        return 1;
    }
    context.out << result.value();
    if (!result.value().empty() && result.value().back() != '\n') {
        context.out << "\n";
    }
    return 0;
}

int usageError(std::string_view message, CtlContext& context) {
    context.err << "fadewell-ctl: " << message << "\nTry 'fadewell-ctl --help'.\n";
    return 2;
}

int status(const std::vector<std::string>& arguments, CtlContext& context) {
    if (!arguments.empty()) {
        return usageError("'status' takes no arguments", context);
    }
    return printResult(context.client.call("GetStatus", {}), context);
}

void printHelp(std::ostream& out) {
    out << "Usage: fadewell-ctl COMMAND [ARGUMENTS]\n"
           "\n"
           "Controls the running Fadewell over the D-Bus session bus.\n"
           "\n"
           "Commands:\n";
    for (const auto& command : ctlCommands()) {
        std::string head(command.name);
        if (!command.arguments.empty()) {
            head.append(" ").append(command.arguments);
        }
        out << "  " << head;
        out << std::string(head.size() < 28 ? 28 - head.size() : 1, ' ') << command.summary << "\n";
    }
    out << "\n"
           "Exit status: 0 done; 1 Fadewell is not running, the bus is missing or the\n"
           "command failed; 2 usage error.\n";
}

}  // namespace

const std::vector<CtlCommand>& ctlCommands() {
    static const std::vector<CtlCommand> commands = {
        {"status", "", "print the running Fadewell's state as JSON", status},
    };
    return commands;
}

int runCtl(const std::vector<std::string>& arguments, CtlContext& context) {
    if (arguments.empty()) {
        return usageError("missing command", context);
    }
    const std::string& name = arguments.front();
    if (name == "--help" || name == "-h" || name == "help") {
        printHelp(context.out);
        return 0;
    }
    const auto& commands = ctlCommands();
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&](const CtlCommand& c) { return c.name == name; });
    if (command == commands.end()) {
        return usageError("unknown command '" + name + "'", context);
    }
    return command->run({arguments.begin() + 1, arguments.end()}, context);
}

}  // namespace fadewell
