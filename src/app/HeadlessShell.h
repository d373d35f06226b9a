#pragma once

#include <functional>
#include <string>

#include "app/Shell.h"
#include "support/Log.h"

namespace fadewell {

// The shell of a Fadewell without windows: nothing is ever visible, showing a window only logs
// that there is none, and quitting ends the event loop through `exit`.
class HeadlessShellWindows final : public ShellWindows {
  public:
    HeadlessShellWindows(const Log& log, std::function<void(int exitCode)> exit)
        : log_(log), exit_(std::move(exit)) {}

    void togglePopover() override { log_.line("There is no popover in headless mode"); }
    bool popoverVisible() const override { return false; }
    void showPreferences() override {
        log_.line("There is no preferences window in headless mode");
    }
    bool preferencesVisible() const override { return false; }
    void quitApplication(int exitCode) override {
        if (exit_) {
            exit_(exitCode);
        }
    }
    std::string trayKind() const override { return "none"; }

  private:
    const Log& log_;
    std::function<void(int)> exit_;
};

// No login item: where nothing can start Fadewell at login, it is never enabled.
class NullLoginItem final : public LoginItem {
  public:
    bool enabled() const override { return false; }
    Result<bool> setEnabled(bool) override {
        return Error{"starting Fadewell at login is not available in this build"};
    }
};

}  // namespace fadewell
