#include "app/CtlCommands.h"

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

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

// The running Fadewell's status, or nullopt after reporting why it could not be read.
std::optional<nlohmann::json> fetchStatus(CtlContext& context) {
    const auto result = context.client.call("GetStatus", {});
    if (!result) {
        context.err << "fadewell-ctl: " << result.error() << "\n";
        return std::nullopt;
    }
    auto status = nlohmann::json::parse(result.value(), nullptr, false);
    if (status.is_discarded() || !status.is_object()) {
        context.err << "fadewell-ctl: Fadewell answered with a status that is not JSON\n";
        return std::nullopt;
    }
    return status;
}

std::string text(const nlohmann::json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

int printPlugins(CtlContext& context) {
    const auto status = fetchStatus(context);
    if (!status) {
        return 1;
    }
    const auto& plugins = (*status)["plugins"];
    if (!plugins.is_object()) {
        context.err << "fadewell-ctl: this Fadewell reports no plug-in status\n";
        return 1;
    }
    context.out << "Status: " << text(plugins["statusText"]) << " (" << text(plugins["status"])
                << ", " << text(plugins["colour"]) << ")\n";
    if (!text(plugins["errorDescription"]).empty()) {
        context.out << "Error: " << text(plugins["errorDescription"]) << "\n";
    }
    for (const auto& row : plugins["counts"]) {
        context.out << text(row["label"]) << " " << row["count"].dump() << "\n";
    }
    return 0;
}

int plugins(const std::vector<std::string>& arguments, CtlContext& context) {
    if (arguments.empty()) {
        return printPlugins(context);
    }
    const std::string& action = arguments[0];
    if (action == "scan" && arguments.size() == 1) {
        return printResult(context.client.call("ScanPlugins", {}), context);
    }
    if ((action == "arrange" || action == "restore") && arguments.size() == 2 &&
        (arguments[1] == "aax" || arguments[1] == "logic")) {
        const char* method = arguments[1] == "aax" ? "ArrangeAAXPlugins" : "ArrangeLogicPlugins";
        if (int code = printResult(context.client.call(method, {action == "arrange"}), context)) {
            return code;
        }
        return printPlugins(context);
    }
    return usageError("usage: plugins [scan | arrange aax|logic | restore aax|logic]", context);
}

int update(const std::vector<std::string>& arguments, CtlContext& context) {
    if (arguments.empty()) {
        const auto status = fetchStatus(context);
        if (!status) {
            return 1;
        }
        const auto& offered = (*status)["update"];
        if ((*status)["downloadLinkVisible"] == true) {
            context.out << "Update available: version " << text(offered["update"]["version"])
                        << "\nDownload: " << text(offered["update"]["download_path"]) << "\n";
        } else {
            context.out << "No update offered.\n";
        }
        return 0;
    }
    if (arguments.size() == 1 && arguments[0] == "check") {
        return printResult(context.client.call("CheckForUpdate", {}), context);
    }
    if (arguments.size() == 1 && arguments[0] == "open") {
        const auto result = context.client.call("OpenUpdateDownload", {});
        if (!result) {
            return printResult(result, context);
        }
        if (result.value() != "true") {
            context.err << "fadewell-ctl: no update is offered\n";
            return 1;
        }
        return 0;
    }
    return usageError("usage: update [check | open]", context);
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
        {"plugins", "", "show the plug-in scan status and counts", plugins},
        {"plugins", "scan", "ask the engine for its plug-in list again", plugins},
        {"plugins", "arrange aax|logic",
         "move unusable plug-ins out of Pro Tools' AAX folder / hide them in Logic Pro", plugins},
        {"plugins", "restore aax|logic", "put them back", plugins},
        {"update", "", "show the update on offer, if any", update},
        {"update", "check", "ask the update service now", update},
        {"update", "open", "open the offered update's download page", update},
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
