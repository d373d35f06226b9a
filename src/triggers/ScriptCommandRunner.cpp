/*
 * Runs script commands, either as parsed models or as raw text. runPhrase parses the text with
 * parseScriptPhrase and either logs and returns the parse error or hands the command to run. run
 * logs the command and calls perform, which maps each ScriptableCommand case to one call on
 * VolumeControl or SwitchActions. Numbered commands go through position, so a channel is acted on
 * only when the value is an exact integer, shifted from counting from 1 to counting from 0.
 */
#include "triggers/ScriptCommandRunner.h"

#include <limits>
#include <optional>
#include <utility>

#include "model/VolumeIncrement.h"
#include "support/Text.h"
#include "triggers/ScriptPhrase.h"

namespace fadewell {

namespace {

// The zero-based position for a channel number counted from 1, when the argument is a whole
// number (the lowest integer has no position below it).
std::optional<long long> position(const std::optional<ScriptValue>& value) {
    if (!value) {
        return std::nullopt;
    }
    const auto number = exactInteger(*value);
    // Subtracting 1 from the lowest long long would overflow, so that value is refused. Any other
    // integer is passed on, including 0 and negatives; for example, 3 gives 2 and 0 gives -1, and
    // the actions judge the range.
    if (!number || *number == std::numeric_limits<long long>::min()) {
        return std::nullopt;
    }
    return *number - 1;
}

}  // namespace

ScriptCommandRunner::ScriptCommandRunner(VolumeControl& volume, SwitchActions& switches,
                                         const ContentViewModel& model, Log& log)
    : volume_(volume), switches_(switches), model_(model), log_(log) {}

void ScriptCommandRunner::run(const ScriptableCommandModel& command) {
    log_.line(cat("Got a ", caseName(command.scriptableCommand), " with value of ",
                  printedValue(command.value)));
    perform(command);
}

Result<ScriptableCommandModel> ScriptCommandRunner::runPhrase(std::string_view text) {
    auto parsed = parseScriptPhrase(text);
    if (auto* error = std::get_if<ScriptPhraseError>(&parsed)) {
        log_.line(cat("Ignoring a script command: ", error->message));
        return Error{std::move(error->message)};
    }
    auto& command = std::get<ScriptableCommandModel>(parsed);
    // run takes the command by reference, so it can still be moved into the result afterwards.
    run(command);
    return std::move(command);
}

void ScriptCommandRunner::perform(const ScriptableCommandModel& command) {
    using enum ScriptableCommand;
    // The numbered commands act on a channel only when the argument is a whole number.
    const auto atChannel = [&](const auto& action) {
        // A missing or non-integer argument makes the command do nothing, with no log line beyond
        // the one run already wrote.
        if (const auto index = position(command.value)) {
            action(*index);
        }
    };
    // Read for every command, whether or not it uses the step. Increase and decrease pass it with
    // opposite signs, so a step of 2 moves the level by +2 or -2.
    const float step = rawValue(model_.selectedVolumeIncrement());

    switch (command.scriptableCommand) {
        case toggleVolume:
            volume_.toggleMonitorLevel();
            return;
        case defaultVolume:
            volume_.recallVolume(VolumeControl::Preset::defaultVolume);
            return;
        case secondaryVolume:
            volume_.recallVolume(VolumeControl::Preset::secondaryVolume);
            return;
        case setVolume:
            if (command.value) {
                // Only an argument that exactDouble accepts reaches setVolume; any other argument
                // ends the command without an action.
                if (const auto decibels = exactDouble(*command.value)) {
                    volume_.setVolume(*decibels);  // checks the range itself
                }
            }
            return;
        case increaseVolume:
            volume_.changeVolume(step);
            return;
        case decreaseVolume:
            volume_.changeVolume(-step);
            return;
        case toggleMute:
            // The toggle cases pass nullopt where the set cases pass true or false. Mono, input
            // mute and cue source follow the same pattern.
            switches_.setMonitorMute(std::nullopt);
            return;
        case mute:
            switches_.setMonitorMute(true);
            return;
        case unmute:
            switches_.setMonitorMute(false);
            return;
        case toggleMono:
            switches_.setMonitorMono(std::nullopt);
            return;
        case mono:
            switches_.setMonitorMono(true);
            return;
        case unmono:
            switches_.setMonitorMono(false);
            return;
        case toggleAltMon:
            switches_.toggleAltMonitors();
            return;
        case toggleInputMute:
            atChannel([&](long long i) { switches_.setInputMute(i, std::nullopt); });
            return;
        case muteInput:
            atChannel([&](long long i) { switches_.setInputMute(i, true); });
            return;
        case unmuteInput:
            atChannel([&](long long i) { switches_.setInputMute(i, false); });
            return;
        case toggleInputIOType:
            atChannel([&](long long i) { switches_.toggleInputType(i); });
            return;
        case toggleInputPhantom:
            atChannel([&](long long i) { switches_.toggleInputPhantom(i); });
            return;
        case toggleCueSource:
            atChannel([&](long long i) { switches_.setCueSource(i, std::nullopt); });
            return;
        case setCueToCue:
            atChannel([&](long long i) { switches_.setCueSource(i, "cue"); });
            return;
        case setCueToMix:
            // setCueToMix selects the source with the string "mon", and setCueToCue selects it
            // with "cue".
            atChannel([&](long long i) { switches_.setCueSource(i, "mon"); });
            return;
        case toggleTalkback:
            switches_.toggleTalkback();
            return;
        case toggleAuxMute:
            atChannel([&](long long i) { switches_.toggleAuxMute(i); });
            return;
        case toggleVirtualTrackMute:
            atChannel([&](long long i) { switches_.toggleVirtualTrackMute(i); });
            return;
    }
}

}  // namespace fadewell
