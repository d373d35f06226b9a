#pragma once

#include "support/AlertPresenter.h"
#include "support/Log.h"

namespace fadewell {

// Alerts without a desktop: each one is logged in full and answered by policy, with its last
// button (the cancelling one) or, when Fadewell was started with --assume-yes, its first. A
// question its action asks again because agreeing changed nothing (a "launch Logic Pro, then
// Continue" loop) gets its last button even then: nobody is there to change anything. Each
// answer depends only on the alert, so separate requests asking the same question are each
// agreed to.
class HeadlessAlertPresenter final : public AlertPresenter {
  public:
    HeadlessAlertPresenter(const Log& log, bool assumeYes);

    std::size_t present(const Alert& alert) override;

  private:
    const Log& log_;
    bool assumeYes_;
};

}  // namespace fadewell
