/*
 * Turns command-line arguments into SimOptions and supplies the help text. parseOptions walks the
 * arguments once and accepts both "--name value" and "--name=value". The first bad or unknown
 * argument stops the walk and returns only an error message; on success, a repeated option keeps
 * the last value given. Counts are plain unsigned decimal numbers checked against each option's
 * upper limit.
 */
#include "SimOptions.h"

#include <charconv>
#include <limits>

namespace fadewell::sim {

// Accepts only decimal digits that fill the whole text: "", "-1", "+5", " 5" and "12ms" all fail,
// and so does a number too large for size_t.
std::optional<std::size_t> parseCount(const std::string& text) {
    std::size_t value = 0;
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

ParsedOptions parseOptions(const std::vector<std::string>& arguments) {
    SimOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> inlineValue;
        // Splits only long options at the first '=': "--port=80" gives name "--port" and value
        // "80", while "-h=1" stays whole and is unknown.
        if (const auto equals = name.find('='); name.rfind("--", 0) == 0 && equals != name.npos) {
            inlineValue = name.substr(equals + 1);
            name.resize(equals);
        }
        // An inline value wins; otherwise the next argument is consumed, whatever it looks like,
        // so "--fixture --verbose" uses "--verbose" as the file name.
        const auto takeValue = [&]() -> std::optional<std::string> {
            if (inlineValue) {
                return inlineValue;
            }
            if (i + 1 < arguments.size()) {
                return arguments[++i];
            }
            return std::nullopt;
        };
        // The limit is inclusive; a missing, malformed or larger value comes back empty.
        const auto takeCount = [&](std::size_t limit) -> std::optional<std::size_t> {
            const auto value = takeValue();
            if (!value) {
                return std::nullopt;
            }
            const auto count = parseCount(*value);
            if (!count || *count > limit) {
                return std::nullopt;
            }
            return count;
        };
        // Upper limit for chunk, garbage and close-after; the delay is capped at 600000 ms
        // instead.
        constexpr std::size_t kLargeCount = 100'000'000;

        // Flags take no value, so an inline one such as "--help=x" is ignored.
        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--version") {
            options.version = true;
        } else if (name == "--verbose" || name == "-v") {
            options.verbose = true;
        } else if (name == "--port") {
            const auto port = takeCount(std::numeric_limits<std::uint16_t>::max());
            if (!port) {
                return {std::nullopt, "--port needs a number from 0 to 65535"};
            }
            options.port = static_cast<std::uint16_t>(*port);
        } else if (name == "--fixture" || name == "--record") {
            const auto value = takeValue();
            // An empty name, as from "--fixture=", is refused.
            if (!value || value->empty()) {
                return {std::nullopt, name + " needs a file name"};
            }
            (name == "--fixture" ? options.fixturePath : options.recordPath) = *value;
        } else if (name == "--chunk" || name == "--garbage" || name == "--delay-ms" ||
                   name == "--close-after") {
            // 0 is accepted; the error text calls it turning the fault off.
            const auto count = takeCount(name == "--delay-ms" ? 600'000 : kLargeCount);
            if (!count) {
                return {std::nullopt, name + " needs a whole number (0 turns it off)"};
            }
            auto& faults = options.faults;
            (name == "--chunk"      ? faults.chunkBytes
             : name == "--garbage"  ? faults.garbageEvery
             : name == "--delay-ms" ? faults.delayMs
                                    : faults.closeAfter) = *count;
        } else {
            // Names the argument as typed, "=value" included.
            return {std::nullopt, "unknown option " + arguments[i] + " (see --help)"};
        }
    }
    return {options, {}};
}

// The --help text, which lists these options and the control lines read from standard input.
std::string usageText() {
    return R"(fadewell-engine-sim: a stand-in for the mixer engine on 127.0.0.1.

Usage: fadewell-engine-sim [options]

Options:
  --port N          listen on 127.0.0.1:N (default 4710; 0 picks a free port)
  --fixture FILE    device tree to serve (default: the Apollo Twin X fixture); a bare name
                    such as apollo-x8-two-units is looked up in the fixtures folder
                    (share/fadewell/fixtures beside an installed simulator)
  --record FILE     append every received frame to FILE, one per line
  --verbose         also log every frame sent ("send <client> <frame>")
  --chunk N         deliver outgoing frames in pieces of N bytes
  --garbage N       after every N frames, send one broken frame
  --delay-ms N      hold every outgoing frame N milliseconds
  --close-after N   close each connection after N frames sent
  --version         print the version and exit
  --help            this text

The first line on standard output is "listening on 127.0.0.1:PORT". Each received frame is
logged as "recv <client> <frame>".

Control lines on standard input (each answered "ok <line>" or "error: <reason>"):
  set <path> <json value>   change a value as the front panel would; subscribers are told
  talkback                  toggle the talkback master
  drop                      close every client connection
  restart <seconds>         stop listening, close clients, listen again on the same port
                            after that many seconds (fractions allowed)
  flood <count>             send <count> monitor level messages to every client at once
  fault chunk <N>           deliver outgoing frames in pieces of N bytes
  fault garbage <N>         after every N frames, send one broken frame
  fault delay <ms>          hold outgoing frames
  fault close-after <N>     close a connection after N frames sent
  fault off                 clear every fault
  quit                      end the simulator
End of input does not end the simulator; SIGINT and SIGTERM do.
)";
}

}  // namespace fadewell::sim
