/*
 * Implements fadewell-ctl's command line. runCtl takes the first word and sends it to help, to
 * --list, to the first entry of the command table with that name, or otherwise treats the whole
 * line as a script phrase. Each command checks its arguments locally, returning 2 on misuse, and
 * only then calls the running Fadewell through the FadewellClient in the context. It then prints
 * the reply, or returns 1 when the call fails. Commands that read state parse the GetStatus JSON.
 * Commands that may open a question dialog go through requestAndWait, which tells a fresh answer
 * from an old one by the serial on the status's lastOutcome.
 */
#include "app/CtlCommands.h"

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/ControlInputs.h"
#include "model/VolumeIncrement.h"
#include "support/Text.h"
#include "triggers/ScriptPhrase.h"
#include "triggers/ScriptableCommand.h"

namespace fadewell {

namespace {

// On error, writes the client's message to err and returns 1. On success, prints the value and
// adds a newline only when the value is non-empty and lacks one: "on" becomes "on\n", "on\n"
// prints unchanged, and "" prints nothing.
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

// Every misuse exits with 2, the usage-error code from the help text, as distinct from 1 for
// failures at Fadewell's end.
int usageError(std::string_view message, CtlContext& context) {
    context.err << "fadewell-ctl: " << message << "\nTry 'fadewell-ctl --help'.\n";
    return 2;
}

// Prints the GetStatus reply verbatim; unlike fetchStatus it does not parse it.
int status(const std::vector<std::string>& arguments, CtlContext& context) {
    if (!arguments.empty()) {
        return usageError("'status' takes no arguments", context);
    }
    return printResult(context.client.call("GetStatus", {}), context);
}

// The running Fadewell's status, or nullopt after reporting why it could not be read.
std::optional<nlohmann::json> fetchStatus(CtlContext& context) {
    // Each call asks Fadewell again, so the polling loop in requestAndWait sees fresh state every
    // time.
    const auto result = context.client.call("GetStatus", {});
    if (!result) {
        context.err << "fadewell-ctl: " << result.error() << "\n";
        return std::nullopt;
    }
    // Parsing with no callback and exceptions turned off yields a discarded value instead of
    // throwing on malformed text. The is_object check also rejects valid JSON such as an array or
    // a bare number.
    auto status = nlohmann::json::parse(result.value(), nullptr, false);
    if (status.is_discarded() || !status.is_object()) {
        context.err << "fadewell-ctl: Fadewell answered with a status that is not JSON\n";
        return std::nullopt;
    }
    return status;
}

// Strings print without quotes, and anything else prints as compact JSON: "Ready" becomes Ready,
// while 3 becomes 3 and true becomes true.
std::string text(const nlohmann::json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// How long a request that asks a question may wait for its answer: a person at a dialog.
constexpr auto outcomeTimeout = std::chrono::minutes(10);

// Treats a missing lastOutcome, or a serial that is not an unsigned number, as 0. A first outcome
// with serial 1 therefore still counts as newer than "no outcome yet".
std::uint64_t outcomeSerial(const nlohmann::json& status) {
    const auto& outcome = status["lastOutcome"];
    if (!outcome.is_object() || !outcome["serial"].is_number_unsigned()) {
        return 0;
    }
    return outcome["serial"].get<std::uint64_t>();
}

// Calls a request that may ask a question, then waits for its outcome and prints its message.
// Returns the exit code; `done` tells whether the request went ahead.
int requestAndWait(std::string_view method, const std::vector<ClientArgument>& arguments,
                   std::string_view request, CtlContext& context, bool* done = nullptr) {
    // The serial is read before the request is sent, so an earlier outcome, even one for the same
    // request, is never taken as this request's answer.
    const auto before = fetchStatus(context);
    if (!before) {
        return 1;
    }
    const std::uint64_t previous = outcomeSerial(*before);
    // The immediate reply of the call is printed as well; a failed call ends here with its exit
    // code, without waiting.
    if (int code = printResult(context.client.call(method, arguments), context)) {
        return code;
    }
    const auto deadline = std::chrono::steady_clock::now() + outcomeTimeout;
    while (true) {
        const auto status = fetchStatus(context);
        if (!status) {
            return 1;
        }
        const auto& outcome = (*status)["lastOutcome"];
        // Both tests are needed. The serial must have grown since the snapshot, and the request
        // name must match, so an outcome from some other request that finishes in the meantime is
        // skipped and the wait goes on.
        if (outcomeSerial(*status) > previous && outcome["request"] == request) {
            context.out << text(outcome["message"]) << "\n";
            if (done != nullptr) {
                *done = outcome["done"] == true;
            }
            return 0;
        }
        const auto now = std::chrono::steady_clock::now();
        // The deadline is checked only after a fresh status has been read, so an answer that
        // arrives just before expiry is still picked up.
        if (now >= deadline) {
            context.err << "fadewell-ctl: no answer from Fadewell in time\n";
            return 1;
        }
        // Each wait lasts at most 500 ms or the time left, whichever is smaller. With 1.2 s left
        // it waits 500 ms; with 300 ms left it waits 300 ms. The loop then re-reads the status
        // whether or not a signal came, so a missed StateChanged only delays the answer.
        context.client.waitForStateChange(std::min<std::chrono::milliseconds>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
            std::chrono::milliseconds(500)));
    }
}

// Prints the status line as "Status: TEXT (STATUS, COLOUR)", then an Error line when the
// errorDescription text is non-empty, then one "LABEL COUNT" line for each entry in counts. Each
// count is printed as JSON.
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

// With no arguments it only reads status. scan passes the reply through, while arrange and restore
// go through requestAndWait because they may ask a question first.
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
        // The boolean argument is true for arrange and false for restore. The request name passed
        // for matching is arrangeAAX or arrangeLogic in both cases, so restoring is recognised
        // under the same outcome name.
        const bool aax = arguments[1] == "aax";
        if (int code = requestAndWait(aax ? "ArrangeAAXPlugins" : "ArrangeLogicPlugins",
                                      {action == "arrange"}, aax ? "arrangeAAX" : "arrangeLogic",
                                      context)) {
            return code;
        }
        // After a successful arrange or restore, the plug-in status is printed again so the user
        // sees the new counts.
        return printPlugins(context);
    }
    return usageError("usage: plugins [scan | arrange aax|logic | restore aax|logic]", context);
}

// Without arguments, the update is reported from the status's downloadLinkVisible flag, and its
// version and download path are read from update.update.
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
        // callForFlag requires a single boolean answer. Here false means no update is on offer,
        // which exits with 1 rather than 2.
        const auto result = context.client.callForFlag("OpenUpdateDownload", {});
        if (!result) {
            context.err << "fadewell-ctl: " << result.error() << "\n";
            return 1;
        }
        if (!result.value()) {
            context.err << "fadewell-ctl: no update is offered\n";
            return 1;
        }
        return 0;
    }
    return usageError("usage: update [check | open]", context);
}

// Uses the script phrase number parser so that numbers on the command line follow the same syntax
// as in script phrases. Every arithmetic alternative is widened to double, and any other
// alternative yields nullopt.
std::optional<double> parseNumber(const std::string& text) {
    const auto value = parseScriptNumber(text);
    if (!value) {
        return std::nullopt;
    }
    return std::visit(
        [](const auto& number) -> std::optional<double> {
            if constexpr (std::is_arithmetic_v<std::decay_t<decltype(number)>>) {
                return static_cast<double>(number);
            } else {
                return std::nullopt;
            }
        },
        *value);
}

int slider(const std::vector<std::string>& arguments, CtlContext& context) {
    // Exactly one argument is required, and both ends of the range are allowed: 0 and 1 are
    // accepted, while 1.5 or -0.1 is a usage error with exit code 2.
    const auto position = arguments.size() == 1 ? parseNumber(arguments[0]) : std::nullopt;
    if (!position || *position < 0.0 || *position > 1.0) {
        return usageError("usage: slider POSITION (a number from 0 to 1)", context);
    }
    return printResult(context.client.call("SetSliderPosition", {*position}), context);
}

int preset(const std::vector<std::string>& arguments, CtlContext& context) {
    // The first argument must be a preset name, and at most one more argument may follow.
    const bool named = !arguments.empty() && volumePresetNamed(arguments[0]).has_value();
    if (!named || arguments.size() > 2) {
        return usageError("usage: preset default|secondary [DECIBELS from -96 to 0]", context);
    }
    if (arguments.size() == 1) {
        const auto status = fetchStatus(context);
        if (!status) {
            return 1;
        }
        // Any accepted name other than "default" reads secondaryVolume. The value is printed as
        // JSON.
        const char* member = arguments[0] == "default" ? "defaultVolume" : "secondaryVolume";
        context.out << (*status)["presets"][member].dump() << "\n";
        return 0;
    }
    const auto decibels = parseNumber(arguments[1]);
    // The range is checked locally before calling Fadewell. A false flag from Fadewell is still
    // possible afterwards and is reported as a refusal with exit code 1.
    if (!decibels || !presetDecibelsAccepted(*decibels)) {
        return usageError("the preset volume must be a number from -96 to 0", context);
    }
    const auto result = context.client.callForFlag("SetPresetVolume", {arguments[0], *decibels});
    if (!result) {
        context.err << "fadewell-ctl: " << result.error() << "\n";
        return 1;
    }
    if (!result.value()) {
        context.err << "fadewell-ctl: Fadewell refused the level\n";
        return 1;
    }
    return 0;
}

int recall(const std::vector<std::string>& arguments, CtlContext& context) {
    if (arguments.size() != 1 || !volumePresetNamed(arguments[0])) {
        return usageError("usage: recall default|secondary", context);
    }
    return printResult(context.client.call("RecallVolume", {arguments[0]}), context);
}

int muteButton(const std::vector<std::string>& arguments, CtlContext& context) {
    if (!arguments.empty()) {
        return usageError("'mute-button' takes no arguments", context);
    }
    return printResult(context.client.call("ToggleMute", {}), context);
}

int surround(const std::vector<std::string>& arguments, CtlContext& context);

int shortcuts(const std::vector<std::string>& arguments, CtlContext& context) {
    // Resetting asks first, so it waits for the outcome. Listing just parses the reply of
    // ListShortcuts.
    if (arguments.size() == 1 && arguments[0] == "reset") {
        return requestAndWait("ResetAllShortcuts", {}, "resetAllShortcuts", context);
    }
    if (!arguments.empty()) {
        return usageError("usage: shortcuts [reset]", context);
    }
    const auto result = context.client.call("ListShortcuts", {});
    if (!result) {
        return printResult(result, context);
    }
    const auto list = nlohmann::json::parse(result.value(), nullptr, false);
    // A discarded parse result is not an array either, so both malformed text and a wrong JSON
    // type end up here.
    if (!list.is_array()) {
        context.err << "fadewell-ctl: Fadewell answered with a list that is not JSON\n";
        return 1;
    }
    // Each row prints its name, followed by its combination when shortcut is a string. For
    // example: "volumeUp ctrl+alt+Up", or "volumeUp ctrl+alt+Up (inactive)" when active is not
    // true. A row with no shortcut prints only its name.
    for (const auto& row : list) {
        context.out << text(row["name"]);
        if (row["shortcut"].is_string()) {
            context.out << " " << text(row["shortcut"])
                        << (row["active"] == true ? "" : " (inactive)");
        }
        context.out << "\n";
    }
    return 0;
}

int shortcut(const std::vector<std::string>& arguments, CtlContext& context) {
    // The combination text is passed to Fadewell unparsed, so Fadewell decides whether it is
    // valid.
    if (arguments.size() == 3 && arguments[0] == "bind") {
        return printResult(context.client.call("BindShortcut", {arguments[1], arguments[2]}),
                           context);
    }
    if (arguments.size() == 2 && arguments[0] == "unbind") {
        return printResult(context.client.call("UnbindShortcut", {arguments[1]}), context);
    }
    return usageError("usage: shortcut bind NAME COMBINATION | shortcut unbind NAME", context);
}

// Shared by the on/off commands: exactly one word that switchNamed recognises, passed on to the
// named method as a boolean.
int onOff(const std::vector<std::string>& arguments, CtlContext& context, const char* method,
          const char* usage) {
    const auto on = arguments.size() == 1 ? switchNamed(arguments[0]) : std::nullopt;
    if (!on) {
        return usageError(usage, context);
    }
    return printResult(context.client.call(method, {*on}), context);
}

int functionKeys(const std::vector<std::string>& arguments, CtlContext& context) {
    return onOff(arguments, context, "SetFunctionKeys", "usage: function-keys on|off");
}

int onScreenDisplay(const std::vector<std::string>& arguments, CtlContext& context) {
    return onOff(arguments, context, "SetOnScreenDisplay", "usage: osd on|off");
}

// The increment name is checked locally, but it is sent to Fadewell as the original text, not as a
// parsed value.
int increment(const std::vector<std::string>& arguments, CtlContext& context) {
    if (arguments.size() != 1 || !volumeIncrementNamed(arguments[0])) {
        return usageError("usage: increment small|medium|large", context);
    }
    return printResult(context.client.call("SetVolumeIncrement", {arguments[0]}), context);
}

int surround(const std::vector<std::string>& arguments, CtlContext& context) {
    const auto on = arguments.size() == 1 ? switchNamed(arguments[0]) : std::nullopt;
    if (!on) {
        return usageError("usage: surround on|off", context);
    }
    // Switching surround may ask a question, so it waits for the outcome recorded under
    // "surround".
    return requestAndWait("SetSurround", {*on}, "surround", context);
}

// Shared by the commands that take nothing; the command name appears in the usage message.
int noArguments(const std::vector<std::string>& arguments, CtlContext& context, const char* method,
                const char* command) {
    if (!arguments.empty()) {
        return usageError(cat("'", command, "' takes no arguments"), context);
    }
    return printResult(context.client.call(method, {}), context);
}

int popover(const std::vector<std::string>& arguments, CtlContext& context) {
    return noArguments(arguments, context, "TogglePopover", "popover");
}

int preferences(const std::vector<std::string>& arguments, CtlContext& context) {
    return noArguments(arguments, context, "OpenPreferences", "preferences");
}

int quit(const std::vector<std::string>& arguments, CtlContext& context) {
    return noArguments(arguments, context, "Quit", "quit");
}

int launchAtLogin(const std::vector<std::string>& arguments, CtlContext& context) {
    if (arguments.empty()) {
        const auto status = fetchStatus(context);
        if (!status) {
            return 1;
        }
        // Any value other than a JSON true, including a missing field, prints "off".
        context.out << ((*status)["launchAtLogin"] == true ? "on" : "off") << "\n";
        return 0;
    }
    const auto on = arguments.size() == 1 ? switchNamed(arguments[0]) : std::nullopt;
    if (!on) {
        return usageError("usage: launch-at-login [on|off]", context);
    }
    // A false flag means Fadewell did not change the setting, which exits with 1.
    const auto result = context.client.callForFlag("SetLaunchAtLogin", {*on});
    if (!result) {
        context.err << "fadewell-ctl: " << result.error() << "\n";
        return 1;
    }
    if (!result.value()) {
        context.err << "fadewell-ctl: Fadewell could not change it (its log says why)\n";
        return 1;
    }
    return 0;
}

// Prints the title of each example from asExamples, one per line.
int listPhrases(CtlContext& context) {
    for (const auto& example : asExamples()) {
        context.out << example.title << "\n";
    }
    return 0;
}

// Anything that is not one of the commands above is a script command.
int script(const std::vector<std::string>& arguments, CtlContext& context) {
    // The phrase is checked locally first, so a malformed phrase becomes a usage error with exit
    // code 2 without contacting Fadewell.
    const auto parsed = parseScriptPhrase(arguments);
    if (const auto* error = std::get_if<ScriptPhraseError>(&parsed)) {
        return usageError(error->message, context);
    }
    // Joins the words with single spaces: set, volume, to, -20 becomes "set volume to -20". A
    // single quoted argument that already contains spaces is sent unchanged.
    std::string phrase;
    for (const auto& word : arguments) {
        phrase.append(phrase.empty() ? "" : " ").append(word);
    }
    // On success the reply text is discarded and nothing is printed, unlike most other commands.
    const auto result = context.client.call("RunScript", {phrase});
    if (!result) {
        return printResult(result, context);
    }
    return 0;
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
        // Pads the command column to 28 characters, and uses at least one space when the head is
        // longer. "plugins arrange aax|logic" is 25 characters and gets 3 spaces, while "shortcut
        // bind NAME COMBINATION" is 30 and gets 1.
        out << std::string(head.size() < 28 ? 28 - head.size() : 1, ' ') << command.summary << "\n";
    }
    out << "\n"
           "Script commands: any other words are one of the script commands, e.g.\n"
           "  fadewell-ctl toggle mute\n"
           "  fadewell-ctl set volume to -20\n"
           "  fadewell-ctl toggle mute on input number 2\n"
           "  fadewell-ctl 'tell application \"Fadewell\" to toggle mono'\n"
           "'fadewell-ctl --list' prints all 24.\n"
           "\n"
           "Exit status: 0 done; 1 Fadewell is not running, the bus is missing or the\n"
           "command failed; 2 usage error.\n";
}

}  // namespace

const std::vector<CtlCommand>& ctlCommands() {
    // A function-local static, so the table is built once on first use. Several entries share a
    // name and run function so that each form gets its own help line. The run function does its
    // own sub-dispatch on the remaining arguments, which makes the lookup's pick of the first
    // matching entry harmless.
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
        {"slider", "POSITION", "move the volume slider to POSITION (0 to 1)", slider},
        {"preset", "default|secondary [DB]", "show or set a preset volume (-96 to 0 dB)", preset},
        {"recall", "default|secondary", "set the monitor level to that preset", recall},
        {"mute-button", "", "press the popover's mute button", muteButton},
        {"surround", "on|off", "switch surround support for the interface", surround},
        {"shortcuts", "", "list the 76 shortcuts and their key combinations", shortcuts},
        {"shortcuts", "reset", "unbind every shortcut (asks first)", shortcuts},
        {"shortcut", "bind NAME COMBINATION", "bind a shortcut, e.g. volumeUp ctrl+alt+Up",
         shortcut},
        {"shortcut", "unbind NAME", "unbind a shortcut", shortcut},
        {"function-keys", "on|off", "use F1, F2, F7-F12 as media keys", functionKeys},
        {"increment", "small|medium|large", "the volume step", increment},
        {"osd", "on|off", "show the on-screen overlay on level and mute changes", onScreenDisplay},
        {"popover", "", "show or hide the popover, as a click on the tray icon", popover},
        {"preferences", "", "open the preferences window", preferences},
        {"launch-at-login", "[on|off]", "show or set whether Fadewell starts at login",
         launchAtLogin},
        {"quit", "", "end Fadewell (it unsubscribes at the engine first)", quit},
    };
    return commands;
}

int runCtl(const std::vector<std::string>& arguments, CtlContext& context) {
    if (arguments.empty()) {
        return usageError("missing command", context);
    }
    // The help and list words are checked before the table, so they can never be taken as commands
    // or script phrases.
    const std::string& name = arguments.front();
    if (name == "--help" || name == "-h" || name == "help") {
        printHelp(context.out);
        return 0;
    }
    if (name == "--list") {
        return arguments.size() == 1 ? listPhrases(context)
                                     : usageError("'--list' takes no arguments", context);
    }
    const auto& commands = ctlCommands();
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&](const CtlCommand& c) { return c.name == name; });
    // The script receives the whole argument list, including the first word. A first word that
    // matches a table name never reaches the script parser.
    if (command == commands.end()) {
        return script(arguments, context);
    }
    // Commands receive only the words after their name.
    return command->run({arguments.begin() + 1, arguments.end()}, context);
}

}  // namespace fadewell
