#pragma once

#include <string>

#include "plugins/RunningApplications.h"
#include "support/AlertPresenter.h"
#include "support/Log.h"

namespace fadewell {

// The two modal questions both arrangers ask before they touch anything.
class ArrangerDialogs final {
  public:
    ArrangerDialogs(AlertPresenter& alerts, RunningApplications& applications, const Log& log);

    // Asks "OK" / "Cancel" with `title` as the message and `message` as the detail; true for OK.
    bool confirmAction(const std::string& title, const std::string& message);

    // Until the application named `name` is running (or not, as `running` asks), asks the user to
    // launch (or quit) it; true once the state is as wanted, false when the user cancels.
    bool ensureAppRunState(const std::string& name, bool running);

  private:
    AlertPresenter& alerts_;
    RunningApplications& applications_;
    const Log& log_;
};

}  // namespace fadewell
