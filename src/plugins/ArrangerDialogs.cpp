/*
 * Shows the arrangers' modal alerts through the AlertPresenter and logs each answer. confirmAction
 * is a single OK/Cancel question. ensureAppRunState checks RunningApplications again after each
 * Continue and keeps asking until the state matches or the user cancels.
 */
#include "plugins/ArrangerDialogs.h"

#include "support/Text.h"

namespace fadewell {

ArrangerDialogs::ArrangerDialogs(AlertPresenter& alerts, RunningApplications& applications,
                                 const Log& log)
    : alerts_(alerts), applications_(applications), log_(log) {}

bool ArrangerDialogs::confirmAction(const std::string& title, const std::string& message) {
    Alert alert;
    alert.messageText = title;
    alert.informativeText = message;
    alert.buttons = {"OK", "Cancel"};
    // Index 0 is the first button, "OK"; any other result counts as cancel.
    const bool ok = alerts_.present(alert) == 0;
    log_.emptyLine();
    log_.line(ok ? "Clicked OK" : "Cancel Button Clicked");
    return ok;
}

bool ArrangerDialogs::ensureAppRunState(const std::string& name, bool running) {
    // There is no limit on how many times it asks. askingAgain is false only for the first alert
    // and true for every one after it.
    for (bool askingAgain = false;; askingAgain = true) {
        const bool isRunning = applications_.isRunning(name);
        // When the application is already in the wanted state, no alert is shown at all.
        if (isRunning == running) {
            return true;
        }
        log_.line(
            cat(name, " run status is: ", isRunning, " but Fadewell want it to be ", running));
        Alert alert;
        alert.messageText = running ? cat("Please launch ", name, " to continue.")
                                    : cat("Please quit ", name, " to continue.");
        alert.buttons = {"Continue", "Cancel"};
        alert.askingAgain = askingAgain;
        const bool carryOn = alerts_.present(alert) == 0;
        log_.emptyLine();
        if (!carryOn) {
            log_.line("Clicked Cancel");
            return false;
        }
        log_.line("Clicked Continue, checking again");
    }
}

}  // namespace fadewell
