#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fadewell {

// A modal question or notice with fixed texts. The desktop shows a dialog; headless mode logs it
// and answers by policy; tests answer from a script.
struct Alert {
    enum class Style { informational, warning, critical };

    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;  // in the order they are offered; never empty
    Style style = Style::warning;
    // The same question again within one action, because agreeing the last time changed nothing
    // (a "launch it, then Continue" loop). Whoever answers by policy cancels it rather than
    // agreeing forever; a person sees the same dialog again.
    bool askingAgain = false;
};

class AlertPresenter {
  public:
    virtual ~AlertPresenter() = default;
    // Blocks until answered; returns the index into alert.buttons of the chosen button.
    virtual std::size_t present(const Alert& alert) = 0;
};

}  // namespace fadewell
