/*
 * Holds the device switch actions and the helpers they use. The free functions locate the engine's
 * preference file, read it whole, parse it as XML and turn its alternate-monitor flags into a
 * count. Each SwitchActions method reads the model's current state and returns early when the
 * device or a needed value is unknown. Otherwise it computes the new value and sends one command.
 * Mute, mono, input type and cue source capture their values at call time and send from a work
 * item posted to the main queue; the other actions send at once.
 */
#include "actions/SwitchActions.h"

#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/Commands.h"
#include "support/Text.h"
#include "support/XmlReader.h"

namespace fadewell {

namespace {

// Only A–Z are lowered, byte by byte, so the result never depends on the locale and non-ASCII
// bytes pass unchanged.
std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Optional values as log lines print them: "Optional(33)", "Optional(false)", "nil".
template <class T>
std::string optionalText(const std::optional<T>& value) {
    return value ? cat("Optional(", *value, ")") : std::string("nil");
}

// For example "Input number 5 doesn't exist in this device".
std::string doesNotExist(std::string_view what, long long position) {
    return cat(what, position, " doesn't exist in this device");
}

// The whole file, or nullopt when it cannot be read (logged unless it simply is not there).
std::optional<std::string> readPreferenceFile(const std::filesystem::path& file, const Log& log) {
    std::error_code error;
    // The error_code overload does not throw. A missing file, or one whose existence cannot be
    // checked, returns nullopt without a log line.
    if (!std::filesystem::exists(file, error)) {
        return std::nullopt;
    }
    // Logs the reason and returns nullopt, which converts to the empty optional<string> at each
    // return.
    const auto unreadable = [&](std::string_view why) {
        log.line(cat("Could not read the engine preference file ", file.string(), ": ", why));
        return std::nullopt;
    };
    // Folders and other non-regular entries are refused before any attempt to open them.
    if (!std::filesystem::is_regular_file(file, error)) {
        return unreadable("not a regular file");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return unreadable("cannot open it");
    }
    // The file buffer throws when the read itself fails (a folder swapped in meanwhile, I/O).
    try {
        // Binary mode reads the bytes exactly, without newline translation.
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A failed read that did not throw is still caught here, after the whole buffer has been
        // consumed.
        if (in.bad()) {
            return unreadable("read error");
        }
        return text;
    } catch (const std::exception& failure) {
        return unreadable(failure.what());
    }
}

}  // namespace

std::filesystem::path enginePreferenceFile(const std::filesystem::path& home) {
    return home / "Library/Preferences/Universal Audio/UA Mixer Engine.ini";
}

std::optional<bool> parseFlag(std::string_view text) {
    const std::string lower = asciiLower(text);
    for (const char* yes : {"true", "t", "yes", "y"}) {
        if (lower == yes) {
            return true;
        }
    }
    for (const char* no : {"false", "f", "no", "n", ""}) {
        if (lower == no) {
            return false;
        }
    }
    std::string_view digits = lower;
    // A leading '+' is dropped only when something other than '-' follows. So "+7" reads as 7,
    // while a lone "+" and "+-…" reach parseDecimal unchanged.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') {
        digits.remove_prefix(1);
    }
    long long number = 0;
    if (!parseDecimal(digits, number)) {
        return std::nullopt;
    }
    // Any non-zero number counts as true, negative ones included: "-2" gives true, "0" gives
    // false.
    return number != 0;
}

int altMonitorCount(const std::filesystem::path& preferenceFile, const Log& log) {
    const auto text = readPreferenceFile(preferenceFile, log);
    if (!text) {
        return 0;
    }
    const auto document = XmlReader::parse(*text);
    if (!document) {
        log.line(cat("Could not read the engine preference file ", preferenceFile.string(), ": ",
                     document.error()));
        return 0;
    }
    // A look-up error is logged and counts as off. An entry without text, or text parseFlag
    // rejects, also counts as off.
    const auto enabled = [&](std::string_view name) {
        const auto value = document->value(name);
        if (!value) {
            log.line(value.error());
            return false;
        }
        if (!value->has_value()) {
            return false;
        }
        return parseFlag(**value).value_or(false);
    };
    const bool first = enabled("AltMonitor1Enable");
    const bool second = enabled("AltMonitor2Enable");
    // The second flag decides alone: with AltMonitor2Enable on and AltMonitor1Enable off, the
    // count is still 2.
    if (second) {
        return 2;
    }
    return first ? 1 : 0;
}

SwitchActions::SwitchActions(ContentViewModel& model, CommandSink& engine, MainQueue& mainQueue,
                             Log& log, std::filesystem::path enginePreferenceFile)
    : model_(model),
      engine_(engine),
      mainQueue_(mainQueue),
      log_(log),
      enginePreferenceFile_(std::move(enginePreferenceFile)) {}

int SwitchActions::altMonitorCount() const {
    // The file is read and parsed again on every call; nothing is cached.
    return fadewell::altMonitorCount(enginePreferenceFile_, log_);
}

void SwitchActions::setMonitorMute(std::optional<bool> value) {
    const DeviceState& state = model_.state();
    // Toggling needs the current mute, so an unknown mute state makes the call a no-op even when
    // an explicit value is given.
    if (!state.uaDevice || !state.uaDevice->monitorOutput || !state.deviceMute) {
        return;
    }
    const bool mute = value.value_or(!*state.deviceMute);
    // Device and output are copied into the work item, so it acts on the ones selected when the
    // action was requested.
    mainQueue_.post([this, device = state.uaDevice->multiUnitOrder,
                     output = *state.uaDevice->monitorOutput,
                     mute] { applyMonitorMute(device, output, mute); });
}

void SwitchActions::applyMonitorMute(long long device, long long output, bool mute) {
    // Model first, then the overlay, then the command; callers relying on applyMonitorMute get
    // this order synchronously.
    model_.setDeviceMute(mute);
    model_.handleOSD(std::nullopt, mute);
    engine_.sendCommand(commands::setMonitorMute(device, output, mute));
}

void SwitchActions::setMonitorMono(std::optional<bool> value) {
    const DeviceState& state = model_.state();
    if (!state.uaDevice || !state.uaDevice->monitorOutput || !state.deviceMono) {
        return;
    }
    const bool mono = value.value_or(!*state.deviceMono);
    // Unlike mute, mono updates no overlay.
    mainQueue_.post([this, device = state.uaDevice->multiUnitOrder,
                     output = *state.uaDevice->monitorOutput, mono] {
        model_.setDeviceMono(mono);
        engine_.sendCommand(commands::setMonitorMono(device, output, mono));
    });
}

void SwitchActions::toggleAltMonitors() {
    const DeviceState& state = model_.state();
    if (!state.uaDevice || !state.uaDevice->altMonSelection) {
        return;
    }
    const AltMonSelection selection = *state.uaDevice->altMonSelection;
    const long long device = state.uaDevice->multiUnitOrder;
    log_.line(dump(selection));
    // Written so that a selection at the largest integer cannot overflow.
    const std::int64_t candidate =
        selection.value >= selection.max ? selection.min : selection.value + 1;
    const int count = altMonitorCount();
    log_.line(cat(count));
    // A candidate above the enabled-monitor count wraps to min. Example: min 0, max 2, count 1,
    // value 1 gives candidate 2, so next is 0.
    const std::int64_t next = count < candidate ? selection.min : candidate;
    // No command when nothing changes, e.g. min 0, count 0, value 0: candidate 1 exceeds the
    // count, so next is 0 again.
    if (next != selection.value) {
        engine_.sendCommand(commands::setAltMonSelection(device, next));
    }
}

void SwitchActions::toggleTalkback() {
    const DeviceState& state = model_.state();
    if (!state.uaDevice || !state.talkbackOn) {
        return;
    }
    // Sends the opposite of the reported state; the command carries no device number.
    engine_.sendCommand(commands::setTalkbackOn(!*state.talkbackOn));
}

const Input* SwitchActions::inputAt(const UADevice& device, long long position) const {
    if (position < 0 || position >= static_cast<long long>(device.inputs.size())) {
        log_.line(doesNotExist("Input number ", position));
        return nullptr;
    }
    // The pointer points into the model's input list and is only used within the calling action.
    return &device.inputs[static_cast<std::size_t>(position)];
}

void SwitchActions::setInputMute(long long position, std::optional<bool> value) {
    const DeviceState& state = model_.state();
    if (!state.uaDevice) {
        return;
    }
    const Input* input = inputAt(*state.uaDevice, position);
    if (!input || !input->InputPath) {
        return;
    }
    const long long device = state.uaDevice->multiUnitOrder;
    // An explicit value is sent as given, even when it equals the current mute. A toggle needs the
    // current mute and is skipped when it is unknown.
    if (value) {
        engine_.sendCommand(commands::setInputMute(device, *input->InputPath, *value));
    } else if (input->Mute) {
        engine_.sendCommand(commands::setInputMute(device, *input->InputPath, !*input->Mute));
    }
}

void SwitchActions::toggleInputPhantom(long long position) {
    const DeviceState& state = model_.state();
    if (!state.uaDevice) {
        return;
    }
    const Input* input = inputAt(*state.uaDevice, position);
    if (!input || !input->InputPath || !input->phantomEnabled) {
        return;
    }
    log_.line(cat("Phantom is currently ", *input->phantomEnabled ? "Enabled" : "Disabled"));
    // With phantom not enabled on the input, only the log line is written and nothing is sent.
    if (*input->phantomEnabled && input->phantomValue) {
        engine_.sendCommand(commands::setPhantomPower(state.uaDevice->multiUnitOrder,
                                                      *input->InputPath, !*input->phantomValue));
    }
}

void SwitchActions::toggleInputType(long long position) {
    const DeviceState& state = model_.state();
    // Out-of-range positions return silently here, unlike the actions that go through inputAt.
    if (!state.uaDevice || position < 0 ||
        position >= static_cast<long long>(state.uaDevice->inputs.size())) {
        return;
    }
    const Input& input = state.uaDevice->inputs[static_cast<std::size_t>(position)];
    // Also stops when the enabled state is unknown, not only when it is false.
    if (input.IOTypeEnabled != true) {
        log_.line("Input IO Type is not enabled. Canceling Action");
        return;
    }
    if (!input.IOTypeValue) {
        return;
    }
    if (!input.IOTypeValues) {
        log_.line("No Values. Not a Unison");
        return;
    }
    const std::vector<std::string>& types = *input.IOTypeValues;
    std::optional<std::string> next;
    // Only the first two types alternate. With {"Line", "Mic", "Hi-Z"}, "Line" goes to "Mic",
    // while "Mic" and "Hi-Z" both go to "Line". A one-entry list whose entry is current yields
    // nothing.
    if (!types.empty() && *input.IOTypeValue == types[0]) {
        if (types.size() > 1) {
            next = types[1];
        }
    } else if (!types.empty()) {
        next = types[0];
    }
    if (!next) {
        return;
    }
    // The input number is captured as an optional and checked inside the work item; without one
    // nothing is sent.
    mainQueue_.post([this, device = state.uaDevice->multiUnitOrder, number = input.InputPath,
                     type = std::move(*next)] {
        if (number) {
            engine_.sendCommand(commands::setInputType(device, *number, type));
        }
    });
}

void SwitchActions::setCueSource(long long position, std::optional<std::string> value) {
    const DeviceState& state = model_.state();
    if (!state.uaDevice || position < 0 ||
        position >= static_cast<long long>(state.uaDevice->cues.size())) {
        return;
    }
    const Output& cue = state.uaDevice->cues[static_cast<std::size_t>(position)];
    // Only cues with exactly two sources and a known current source are handled.
    if (!cue.MixInSourceValue || !cue.MixInSourceValues || cue.MixInSourceValues->size() != 2) {
        return;
    }
    const auto& sources = *cue.MixInSourceValues;
    // A given value is sent as is, without checking it is one of the two. A toggle gives
    // sources[1] only when the current source is sources[0]; any other current source gives
    // sources[0].
    std::string source =
        value ? std::move(*value) : (*cue.MixInSourceValue == sources[0] ? sources[1] : sources[0]);
    mainQueue_.post([this, device = state.uaDevice->multiUnitOrder, number = cue.OutputPath,
                     source = std::move(source)] {
        if (number) {
            engine_.sendCommand(commands::setCueSource(device, *number, source));
        }
    });
}

void SwitchActions::toggleAuxMute(long long position) {
    const DeviceState& state = model_.state();
    if (!state.uaDevice) {
        return;
    }
    const auto& auxs = state.uaDevice->auxs;
    if (position < 0 || position >= static_cast<long long>(auxs.size())) {
        log_.line(doesNotExist("Aux number ", position));
        return;
    }
    const Aux& aux = auxs[static_cast<std::size_t>(position)];
    if (!aux.Mute) {
        return;
    }
    // The list position itself is sent as the aux number.
    engine_.sendCommand(commands::setAuxMute(state.uaDevice->multiUnitOrder, position, !*aux.Mute));
}

void SwitchActions::toggleVirtualTrackMute(long long position) {
    const DeviceState& state = model_.state();
    if (!state.uaDevice) {
        return;
    }
    std::vector<const Input*> tracks;
    // Virtual tracks are counted in list order. With inputs [Mic, Virtual, Line, Virtual],
    // position 1 is inputs[3]. An input without a type value never matches.
    for (const Input& input : state.uaDevice->inputs) {
        if (input.IOTypeValue == "Virtual") {
            tracks.push_back(&input);
        }
    }
    if (position < 0 || position >= static_cast<long long>(tracks.size())) {
        log_.line(doesNotExist("Virtual Track number ", position));
        return;
    }
    const Input& track = *tracks[static_cast<std::size_t>(position)];
    // Logged before the check, so unknown values appear as "nil".
    log_.line(cat("virtual track ", optionalText(track.InputPath), " mute is  ",
                  optionalText(track.Mute)));
    if (!track.InputPath || !track.Mute) {
        return;
    }
    engine_.sendCommand(
        commands::setInputMute(state.uaDevice->multiUnitOrder, *track.InputPath, !*track.Mute));
}

}  // namespace fadewell
