#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "support/AlertPresenter.h"

namespace fadewell::test {

// Answers alerts from a script of button texts and records every alert shown. An alert beyond
// the script fails the test and is answered with its last button (the cancelling one).
class ScriptedAlertPresenter final : public AlertPresenter {
  public:
    // Queues the answer for the next alert; `whenShown` runs while that alert is "open".
    void answer(std::string button, std::function<void()> whenShown = {}) {
        script_.push_back({std::move(button), std::move(whenShown)});
    }

    std::size_t present(const Alert& alert) override {
        shown_.push_back(alert);
        if (script_.empty()) {
            ADD_FAILURE() << "Unexpected alert: " << alert.messageText;
            return alert.buttons.size() - 1;
        }
        Step step = std::move(script_.front());
        script_.pop_front();
        if (step.whenShown) {
            step.whenShown();
        }
        const auto found = std::find(alert.buttons.begin(), alert.buttons.end(), step.button);
        if (found == alert.buttons.end()) {
            ADD_FAILURE() << "Alert \"" << alert.messageText << "\" has no button " << step.button;
            return alert.buttons.size() - 1;
        }
        return static_cast<std::size_t>(found - alert.buttons.begin());
    }

    const std::vector<Alert>& shown() const { return shown_; }
    std::vector<std::string> shownTitles() const {
        std::vector<std::string> titles;
        for (const auto& alert : shown_) {
            titles.push_back(alert.messageText);
        }
        return titles;
    }
    std::size_t unanswered() const { return script_.size(); }

  private:
    struct Step {
        std::string button;
        std::function<void()> whenShown;
    };
    std::deque<Step> script_;
    std::vector<Alert> shown_;
};

}  // namespace fadewell::test
