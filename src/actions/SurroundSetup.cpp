/*
 * Runs the surround switch-on flow: a change of the switch either saves the settings (off),
 * refuses with an alert when alternate monitors are enabled, or posts a confirmation dialog to the
 * main queue. An OK marks surround as on, sends the span count to the engine and saves; Cancel
 * turns the switch back off. When the engine answers the span count, continueSurroundSetup sends
 * every preset's commands and asks for the monitor level and mute. `confirmationOpen_` keeps a
 * second dialog from being posted while one is queued or shown.
 */
#include "actions/SurroundSetup.h"

#include "engine/Commands.h"
#include "support/Text.h"

namespace fadewell {

namespace {

Alert altMonitorsFoundAlert() {
    Alert alert;
    alert.messageText = "Alt Monitors Found";
    alert.informativeText = "Please change Alt Count to 0 in your UA Console to enable surround.";
    alert.buttons = {"Cancel"};
    return alert;
}

Alert enablingSurroundAlert(const std::optional<std::string>& maxSpans) {
    Alert alert;
    alert.messageText = "Enabling Surround";
    // A device without a span setup leaves the count blank in the message text.
    alert.informativeText = cat(
        "This process will change the following settings on your UA Console, All of which are "
        "100% reversible through the Console app.\n\n- Set number of virtual tracks to ",
        maxSpans.value_or(""),
        ".\n- Set virtual tracks to stereo pairs.\n- Set virutal tracks stereo panning.\n- Set "
        "virtual tracks volume to 0.\n- Mute the virtual tracks output to the main outs.\n- "
        "Adjust cue settings.\n\nUse your vitual channels instead of the physical line outs for "
        "surround.");
    alert.buttons = {"OK", "Cancel"};
    return alert;
}

}  // namespace

SurroundSetup::SurroundSetup(ContentViewModel& model, CommandSink& engine, MainQueue& mainQueue,
                             AlertPresenter& alerts, const SwitchActions& switches, Log& log)
    : model_(model),
      engine_(engine),
      mainQueue_(mainQueue),
      alerts_(alerts),
      switches_(switches),
      log_(log) {}

void SurroundSetup::surroundSwitchChanged(bool on) {
    // Switched on, the engine is left alone until the user confirms.
    model_.setSurroundSupport(on, on);
    // Turning off only records the switch and saves; no command is sent here.
    if (!on) {
        model_.saveDeviceSettings();
        return;
    }
    // Reads the preference file on each switch-on; any enabled alternate monitor cancels the flow
    // and flips the switch back.
    if (switches_.altMonitorCount() != 0) {
        alerts_.present(altMonitorsFoundAlert());
        model_.setSurroundSupport(false);
        return;
    }
    confirmSurround();
}

void SurroundSetup::confirmSurround() {
    const DeviceState& state = model_.state();
    // A call while the dialog is queued or open is dropped, so at most one confirmation is ever
    // pending.
    if (!state.uaDevice || confirmationOpen_) {
        // Without a device the question waits until one is selected (see sendMaxSpans).
        return;
    }
    confirmationOpen_ = true;
    // The alert text is built now from the current span setup, not when the item runs. `this` is
    // captured, so the object must outlive the queued item.
    mainQueue_.post([this, alert = enablingSurroundAlert(state.uaDevice->surroundMaxSpansSetup)] {
        const std::size_t response = alerts_.present(alert);
        // Cleared before handling the answer, so a confirmSurround reached from that handling can
        // post a new dialog.
        confirmationOpen_ = false;
        surroundConfirmationAnswered(response);
    });
}

void SurroundSetup::surroundConfirmationAnswered(std::size_t response) {
    log_.emptyLine();
    // Button 0 is "OK" because the confirmation's buttons are listed OK first.
    if (response == 0) {
        log_.line("Clicked ok");
        // Surround is recorded as on and no longer awaiting confirmation before sendMaxSpans runs;
        // with the pending state still set, sendMaxSpans would ask again instead of sending.
        model_.setSurroundSupport(true, false);
        sendMaxSpans();
        model_.saveDeviceSettings();
    } else {
        log_.line("Cancel Button Clicked");
        model_.setSurroundSupport(false);
    }
}

void SurroundSetup::sendMaxSpans() {
    const DeviceState& state = model_.state();
    if (state.surroundConfirmationPending) {
        // Switched on before a device was selected: ask now that there is one to set up.
        confirmSurround();
        return;
    }
    // Nothing is sent without a device, with surround off, or when the device has no span setup.
    if (!state.uaDevice || !state.surroundSupport || !state.uaDevice->surroundMaxSpansSetup) {
        return;
    }
    const std::string& spans = *state.uaDevice->surroundMaxSpansSetup;
    engine_.sendCommand(commands::setMaxSpans(state.uaDevice->multiUnitOrder, spans));
    log_.emptyLine();
    log_.line(cat("sending this surround Max Spans Setup: ", spans));
}

void SurroundSetup::continueSurroundSetup() {
    // A snapshot, not the main-thread state, because this runs on the reading thread.
    const auto snapshot = model_.snapshot();
    if (!snapshot->uaDevice || !snapshot->surroundActive()) {
        return;
    }
    const UADevice& device = *snapshot->uaDevice;
    // A device without surround options skips the presets but still reaches the monitor queries.
    if (device.surroundOptions) {
        for (const SurroundOption& option : *device.surroundOptions) {
            applySurroundOption(option, device.multiUnitOrder);
        }
    }
    // Level and mute can be requested only when the monitor output is known; otherwise the step is
    // just logged.
    if (device.monitorOutput) {
        log_.line("Was able to get the output before finishing surround setup");
        engine_.sendCommand(
            commands::getMonitorLevel(device.multiUnitOrder, *device.monitorOutput));
        engine_.sendCommand(commands::getMonitorMute(device.multiUnitOrder, *device.monitorOutput));
    } else {
        log_.line("Wasn't able to get the output before finishing surround setup");
    }
}

void SurroundSetup::applySurroundOption(const SurroundOption& option, long long device) {
    // Cue output destination and talkback input start empty and are filled only when the option
    // has them.
    commands::SurroundPresetTexts texts{option.virtualInput, option.send,  option.cue,
                                        option.cueValue,     std::nullopt, std::nullopt};
    if (option.cueOutputDestinationValue) {
        texts.cueOutputDestination = *option.cueOutputDestinationValue;
    }
    if (option.talkbackInput) {
        texts.talkbackInput = *option.talkbackInput;
    }
    // Commands go to the engine in the order surroundPresetCommands returns them.
    for (const std::string& command : commands::surroundPresetCommands(device, texts)) {
        engine_.sendCommand(command);
    }
}

}  // namespace fadewell
