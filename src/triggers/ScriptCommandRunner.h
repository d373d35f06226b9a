#pragma once

#include <string_view>

#include "actions/SwitchActions.h"
#include "actions/VolumeControl.h"
#include "model/ContentViewModel.h"
#include "support/Log.h"
#include "support/Result.h"
#include "triggers/ScriptableCommand.h"

namespace fadewell {

// Runs script commands through the same actions as the shortcuts. Each command first announces
// itself ("Got a setVolume with value of Optional(-20)"); then a command that needs a number runs
// only when its argument converts exactly (a 64-bit float for the level, an integer for the
// channel numbers, which count from 1); the actions decide about missing devices and channels.
// Main thread only.
class ScriptCommandRunner {
  public:
    ScriptCommandRunner(VolumeControl& volume, SwitchActions& switches,
                        const ContentViewModel& model, Log& log);

    void run(const ScriptableCommandModel& command);

    // A command as text from outside the process (the scripting service): read it again, run it
    // when it is one and return which it was; otherwise log why and return that as the error.
    Result<ScriptableCommandModel> runPhrase(std::string_view text);

  private:
    void perform(const ScriptableCommandModel& command);

    VolumeControl& volume_;
    SwitchActions& switches_;
    const ContentViewModel& model_;
    Log& log_;
};

}  // namespace fadewell
