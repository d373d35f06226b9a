/*
 * Runs a composed script that sorts Logic Pro plug-ins on a worker thread, then hands the outcome
 * back to the main thread. arrangeLogicPlugins claims the inventory and asks that Logic Pro be
 * running and the action be confirmed. It then checks again that the scan is still ready, builds
 * the script from the available and unavailable names, and starts it. Every early return ends the
 * arrangement itself. After a successful start, only the task that the worker posts to the main
 * queue ends it. That task sets the final status, releases the claim and joins the worker. self_
 * lets the task find out whether the arranger still exists.
 */
#include "plugins/LogicArranger.h"

#include <functional>

#include "plugins/LogicScriptComposer.h"
#include "support/Text.h"

namespace fadewell {

LogicArranger::LogicArranger(PluginInventory& inventory, ArrangerDialogs& dialogs,
                             ScriptRunner& runner, MainQueue& mainQueue, const Log& log)
    : inventory_(inventory),
      dialogs_(dialogs),
      runner_(runner),
      mainQueue_(mainQueue),
      log_(log),
      self_(std::make_shared<LogicArranger*>(this)) {}

// Waits for the worker; its posted task may still run later, but then it touches only the
// inventory.
LogicArranger::~LogicArranger() {
    if (run_.joinable()) {
        run_.join();
    }
}

Result<bool> LogicArranger::arrangeLogicPlugins(bool arrange) {
    auto claimed = inventory_.beginArrangement();
    if (!claimed) {
        return Error{claimed.error()};
    }
    if (!dialogs_.ensureAppRunState("Logic Pro", true)) {
        inventory_.endArrangement();
        return false;
    }
    const bool confirmed =
        arrange ? dialogs_.confirmAction(
                      "Arrange Logic Pro Plugins",
                      "Fadewell is going to run a script that arranges Logic Pro Plugins. This "
                      "process might take up to a few minutes. Would you like to Proceed?")
                : dialogs_.confirmAction(
                      "Put Back Logic Pro Plugins",
                      "Fadewell is going to run a script that puts all Logic Pro Plugins back as "
                      "used. This process might take up to a few minutes. Would you like to "
                      "Proceed?");
    if (!confirmed) {
        inventory_.endArrangement();
        return false;
    }
    if (inventory_.pluginsScanStatus() != PluginsScanStatus::ready) {
        // A rescan began while the questions were open: its inventory is not complete.
        inventory_.endArrangement();
        const std::string reason =
            "The plug-ins were rescanned while Fadewell was asking; arrange again once the scan "
            "is ready.";
        log_.line(cat("Not arranging plug-ins: ", reason));
        return Error{reason};
    }
    inventory_.setPluginsScanStatus(PluginsScanStatus::arrangingLogic);
    const std::string source = LogicScriptComposer::compose(inventory_.availableNames(),
                                                            inventory_.unavailableNames(), arrange);
    std::shared_ptr<Script> script = runner_.load(source);
    if (!script) {
        log_.line("Couldn't create the Logic Pro arranging script");
        inventory_.endArrangement();
        return Error{"Couldn't create the Logic Pro arranging script"};
    }
    joinFinishedRun();  // the previous run has ended: its outcome released the claim
    // The shared_ptr captured by the lambda keeps the script alive while it executes.
    run_ = std::jthread(
        [this, script, self = std::weak_ptr(self_)] { runArrangeScript(*script, self); });
    return true;
}

void LogicArranger::runArrangeScript(Script& script, std::weak_ptr<LogicArranger*> self) {
    const ScriptOutcome outcome = script.execute();
    // What the outcome means for the inventory; applied on the main thread.
    std::function<void(PluginInventory&)> apply;
    if (outcome.stringValue) {
        const std::string result = *outcome.stringValue;
        log_.line(result);
        apply = [result](PluginInventory& inventory) {
            // Only the exact string "Success" counts as success; any other text is stored as the
            // error and marks the scan failed.
            if (result == "Success") {
                inventory.setPluginsScanStatus(PluginsScanStatus::completedLogic);
            } else {
                // The detail first, so whoever reacts to the status sees it.
                inventory.setScanErrorDescription(result);
                inventory.setPluginsScanStatus(PluginsScanStatus::failed);
            }
        };
    } else if (outcome.error) {
        log_.line(cat("error: ", " ", outcome.error->description));
        apply = [brief = outcome.error->briefMessage](PluginInventory& inventory) {
            if (brief) {
                // The brief message is stored after a leading space; without one, only the failed
                // status is set.
                inventory.setScanErrorDescription(cat(" ", *brief));
            }
            inventory.setPluginsScanStatus(PluginsScanStatus::failed);
        };
    }
    // The inventory outlives the arranger; the arranger may be gone by the time this runs.
    mainQueue_.post([&inventory = inventory_, apply = std::move(apply), self = std::move(self)] {
        if (apply) {
            apply(inventory);
        }
        inventory.endArrangement();
        // This runs on the main thread, where joining waits only for the worker to return from
        // runArrangeScript, which it does right after posting.
        if (const auto arranger = self.lock()) {
            (*arranger)->joinFinishedRun();
        }
    });
}

void LogicArranger::joinFinishedRun() {
    // Joining from the worker's own thread would throw, so a call from there is skipped.
    if (run_.joinable() && run_.get_id() != std::this_thread::get_id()) {
        run_.join();
    }
}

}  // namespace fadewell
