/*
 * Stands in for alert dialogs when there is no desktop. It logs the alert's style, text and
 * buttons, then picks a button index from the alert and the assumeYes flag alone.
 */
#include "app/HeadlessAlertPresenter.h"

#include <string>
#include <string_view>

#include "support/Text.h"

namespace fadewell {

namespace {

std::string_view styleName(Alert::Style style) {
    switch (style) {
        case Alert::Style::informational:
            return "informational";
        case Alert::Style::warning:
            return "warning";
        case Alert::Style::critical:
            // critical breaks out to the shared return, which also covers any value outside the
            // listed cases.
            break;
    }
    return "critical";
}

}  // namespace

HeadlessAlertPresenter::HeadlessAlertPresenter(const Log& log, bool assumeYes)
    : log_(log), assumeYes_(assumeYes) {}

std::size_t HeadlessAlertPresenter::present(const Alert& alert) {
    log_.line(cat("Alert (", styleName(alert.style), "): ", alert.messageText));
    // One log line per line of the text, so every line stays one line.
    std::string_view text = alert.informativeText;
    // Each pass logs text up to the next newline, so "a\nb" logs "a" then "b". Empty text logs one
    // empty line, and a trailing newline adds an empty last line.
    for (;;) {
        const auto end = text.find('\n');
        log_.line(cat("Alert text: ", text.substr(0, end)));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    std::string buttons;
    for (const auto& button : alert.buttons) {
        buttons += cat(buttons.empty() ? "" : ", ", "\"", button, "\"");
    }
    log_.line(cat("Alert buttons: ", buttons));
    if (alert.buttons.empty()) {
        log_.line("Alert answered without a button");
        return 0;
    }
    const bool askedAgain = assumeYes_ && alert.askingAgain;
    const bool agree = assumeYes_ && !askedAgain;
    // With buttons Continue and Cancel, assumeYes on a first asking picks 0 (Continue); otherwise
    // 1 (Cancel).
    const std::size_t chosen = agree ? 0 : alert.buttons.size() - 1;
    log_.line(cat("Alert answered \"", alert.buttons[chosen], "\" (",
                  agree        ? "--assume-yes"
                  : askedAgain ? "asked again after agreeing"
                               : "headless default",
                  ")"));
    return chosen;
}

}  // namespace fadewell
