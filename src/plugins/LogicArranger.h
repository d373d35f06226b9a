#pragma once

#include <memory>
#include <thread>

#include "plugins/ArrangerDialogs.h"
#include "plugins/PluginInventory.h"
#include "plugins/ScriptRunner.h"
#include "support/Log.h"
#include "support/MainQueue.h"
#include "support/Result.h"

namespace fadewell {

// Arranges the plug-ins in Logic Pro's Plug-In Manager by running a composed script. The
// questions and the composition happen on the main thread; the script runs on a thread of its
// own and its outcome comes back through the main queue, which also joins the finished thread.
// Only one arrangement runs at a time, and only from a finished scan.
class LogicArranger final {
  public:
    LogicArranger(PluginInventory& inventory, ArrangerDialogs& dialogs, ScriptRunner& runner,
                  MainQueue& mainQueue, const Log& log);
    // Waits for a script run still in progress.
    ~LogicArranger();

    LogicArranger(const LogicArranger&) = delete;
    LogicArranger& operator=(const LogicArranger&) = delete;

    // `arrange`: true for "Arrange", false for "Put All Back". Main thread. Refused, running
    // nothing, unless the inventory allows an arrangement now; the user cancelling a question is
    // no refusal: false, nothing ran. True once the script is running; the arrangement lasts
    // until the script's outcome has reached the inventory.
    Result<bool> arrangeLogicPlugins(bool arrange);

  private:
    // The background half: runs the script and posts what it means for the inventory.
    void runArrangeScript(Script& script, std::weak_ptr<LogicArranger*> self);
    // Main thread, once the outcome has been applied.
    void joinFinishedRun();

    PluginInventory& inventory_;
    ArrangerDialogs& dialogs_;
    ScriptRunner& runner_;
    MainQueue& mainQueue_;
    const Log& log_;
    // Work posted by a run finds out through this whether the arranger still exists.
    std::shared_ptr<LogicArranger*> self_;
    std::jthread run_;
};

}  // namespace fadewell
