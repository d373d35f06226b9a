#pragma once

#include <string>

#include "support/LoginItem.h"  // the login item seam, beside the windows
#include "support/Result.h"

namespace fadewell {

// The windows of the desktop front end, as the core's Controls sees them. The GUI implements it;
// headless mode has none (every call only logs, nothing is visible).
class ShellWindows {
  public:
    virtual ~ShellWindows() = default;
    virtual void togglePopover() = 0;
    virtual bool popoverVisible() const = 0;
    // Shows the preferences window, brings it to the front and centres it.
    virtual void showPreferences() = 0;
    virtual bool preferencesVisible() const = 0;
    // Ends the event loop with `exitCode` once pending frames are written.
    virtual void quitApplication(int exitCode) = 0;
    // "StatusNotifierItem", "XEmbed" or "none".
    virtual std::string trayKind() const = 0;
};

}  // namespace fadewell
