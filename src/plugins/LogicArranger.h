#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "plugins/ArrangerDialogs.h"
#include "plugins/PluginInventory.h"
#include "plugins/ScriptRunner.h"
#include "support/Log.h"
#include "support/MainQueue.h"

namespace fadewell {

// Arranges the plug-ins in Logic Pro's Plug-In Manager by running a composed script. The
// questions and the composition happen on the main thread; the script runs on a thread of its
// own and its outcome comes back through the main queue.
class LogicArranger final {
  public:
    LogicArranger(PluginInventory& inventory, ArrangerDialogs& dialogs, ScriptRunner& runner,
                  MainQueue& mainQueue, const Log& log);
    // Waits for script runs still in progress.
    ~LogicArranger();

    LogicArranger(const LogicArranger&) = delete;
    LogicArranger& operator=(const LogicArranger&) = delete;

    // `arrange`: true for "Arrange", false for "Put All Back". Main thread.
    // False when nothing was done: refused, answered Cancel or could not start.
    bool arrangeLogicPlugins(bool arrange);

  private:
    // The background half: runs the script and posts what it means for the inventory.
    void runArrangeScript(Script& script);

    PluginInventory& inventory_;
    ArrangerDialogs& dialogs_;
    ScriptRunner& runner_;
    MainQueue& mainQueue_;
    const Log& log_;
    std::vector<std::jthread> runs_;
};

}  // namespace fadewell
