#include "plugins/LogicArranger.h"

#include "plugins/LogicScriptComposer.h"
#include "support/Text.h"

namespace fadewell {

LogicArranger::LogicArranger(PluginInventory& inventory, ArrangerDialogs& dialogs,
                             ScriptRunner& runner, MainQueue& mainQueue, const Log& log)
    : inventory_(inventory), dialogs_(dialogs), runner_(runner), mainQueue_(mainQueue), log_(log) {}

LogicArranger::~LogicArranger() {
    runs_.clear();  // joins each run
}

bool LogicArranger::arrangeLogicPlugins(bool arrange) {
    if (!dialogs_.ensureAppRunState("Logic Pro", true)) {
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
        return false;
    }
    inventory_.setPluginsScanStatus(PluginsScanStatus::arrangingLogic);
    const std::string source = LogicScriptComposer::compose(inventory_.availableNames(),
                                                            inventory_.unavailableNames(), arrange);
    std::shared_ptr<Script> script = runner_.load(source);
    if (!script) {
        log_.line("Couldn't create the Logic Pro arranging script");
        return false;
    }
    runs_.emplace_back([this, script] { runArrangeScript(*script); });
    return true;
}

void LogicArranger::runArrangeScript(Script& script) {
    const ScriptOutcome outcome = script.execute();
    PluginInventory& inventory = inventory_;
    if (outcome.stringValue) {
        const std::string result = *outcome.stringValue;
        log_.line(result);
        mainQueue_.post([&inventory, result] {
            if (result == "Success") {
                inventory.setPluginsScanStatus(PluginsScanStatus::completedLogic);
            } else {
                // The detail first, so whoever reacts to the status sees it.
                inventory.setScanErrorDescription(result);
                inventory.setPluginsScanStatus(PluginsScanStatus::failed);
            }
        });
        return;
    }
    if (!outcome.error) {
        return;
    }
    log_.line(cat("error: ", " ", outcome.error->description));
    mainQueue_.post([&inventory, brief = outcome.error->briefMessage] {
        if (brief) {
            inventory.setScanErrorDescription(cat(" ", *brief));
        }
        inventory.setPluginsScanStatus(PluginsScanStatus::failed);
    });
}

}  // namespace fadewell
