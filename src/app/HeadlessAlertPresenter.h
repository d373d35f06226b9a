#pragma once

#include <optional>

#include "support/AlertPresenter.h"
#include "support/Log.h"

namespace fadewell {

// Alerts without a desktop: each one is logged in full and answered by policy, with its last
// button (the cancelling one) or, when Fadewell was started with --assume-yes, its first. An alert
// asked again straight after being agreed to (a "launch Logic Pro, then Continue" loop) gets its
// last button: agreeing changed nothing, and nobody is there to change it.
class HeadlessAlertPresenter final : public AlertPresenter {
  public:
    HeadlessAlertPresenter(const Log& log, bool assumeYes);

    std::size_t present(const Alert& alert) override;

  private:
    const Log& log_;
    bool assumeYes_;
    std::optional<Alert> lastAgreed_;
};

}  // namespace fadewell
