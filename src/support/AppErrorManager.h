#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "support/AlertPresenter.h"

namespace fadewell {

// The report of an error the application cannot go on from: a critical alert, then the end of
// the process.
class AppErrorManager final {
  public:
    // The alert's message when the caller gives no title.
    static constexpr std::string_view defaultTitle = "Sorry, an unexpected error occured.";

    // `terminate` ends the application (the app passes one that exits; tests record the call).
    AppErrorManager(AlertPresenter& alerts, std::function<void()> terminate);

    // Shows the critical alert with `title` (or defaultTitle) and `description` as its
    // informative text, waits for it to be dismissed, then terminates. Callers must not rely on
    // anything after this call; with a terminate that returns, they leave things as they were.
    void reportFatal(std::string_view description,
                     std::optional<std::string_view> title = std::nullopt);

  private:
    AlertPresenter& alerts_;
    std::function<void()> terminate_;
};

}  // namespace fadewell
