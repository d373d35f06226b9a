#pragma once

#include <cstddef>

#include "actions/SwitchActions.h"
#include "engine/CommandSink.h"
#include "model/ContentViewModel.h"
#include "model/UADevice.h"
#include "support/AlertPresenter.h"
#include "support/Log.h"
#include "support/MainQueue.h"

namespace fadewell {

// The guided surround set-up of the small interfaces: after the user's confirmation the span
// count goes to the engine; its answer makes the reading thread configure each preset's virtual
// channels and cue, then ask for the monitor level and mute, whose reports the dispatcher mirrors
// into the presets' sends from then on. Until the user has answered the confirmation with OK,
// nothing of this reaches the engine, even though the switch already shows on.
class SurroundSetup {
  public:
    SurroundSetup(ContentViewModel& model, CommandSink& engine, MainQueue& mainQueue,
                  AlertPresenter& alerts, const SwitchActions& switches, Log& log);

    // The switch "Enable Surround Support" was changed by the user (main thread).
    void surroundSwitchChanged(bool on);
    // Posts the confirmation dialog to the main thread (main thread). Nothing without a selected
    // device, or while the dialog is already posted or open.
    void confirmSurround();
    // `response` is the index of the chosen button: 0 is "OK" (main thread).
    void surroundConfirmationAnswered(std::size_t response);
    // Writes the span count to the engine when the selected device has one and surround is on
    // (main thread; also the last step of finding the monitor output). While the switch-on still
    // awaits confirmation it asks for it instead.
    void sendMaxSpans();

    // Reading thread, when the engine answered the span count: configures every preset and asks
    // for the level and mute. Reads only the model's snapshot.
    void continueSurroundSetup();
    void applySurroundOption(const SurroundOption& option, long long device);

  private:
    ContentViewModel& model_;
    CommandSink& engine_;
    MainQueue& mainQueue_;
    AlertPresenter& alerts_;
    const SwitchActions& switches_;
    Log& log_;
    bool confirmationOpen_ = false;  // posted or shown, not yet answered
};

}  // namespace fadewell
