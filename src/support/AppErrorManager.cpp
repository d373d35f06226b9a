/*
 * Shows one critical alert with a single OK button and the given texts, then calls the terminate
 * callback if one was given.
 */
#include "support/AppErrorManager.h"

#include <string>
#include <utility>

namespace fadewell {

AppErrorManager::AppErrorManager(AlertPresenter& alerts, std::function<void()> terminate)
    : alerts_(alerts), terminate_(std::move(terminate)) {}

void AppErrorManager::reportFatal(std::string_view description,
                                  std::optional<std::string_view> title) {
    alerts_.present(Alert{std::string(title.value_or(defaultTitle)),
                          std::string(description),
                          {"OK"},
                          Alert::Style::critical});
    // With an empty callback, reportFatal simply returns once the alert is dismissed.
    if (terminate_) {
        terminate_();
    }
}

}  // namespace fadewell
