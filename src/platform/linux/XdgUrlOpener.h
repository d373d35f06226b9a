#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

#include "support/Log.h"
#include "update/UrlOpener.h"

namespace fadewell {

// Opens addresses with the desktop's "xdg-open". The address is passed as a single argument
// straight to the program, never through a shell.
class XdgUrlOpener final : public UrlOpener {
  public:
    // `program` is looked up on PATH unless it contains a slash.
    explicit XdgUrlOpener(Log& log, std::string program = "xdg-open");
    ~XdgUrlOpener() override;  // collects launchers that have exited; others are left running

    XdgUrlOpener(const XdgUrlOpener&) = delete;
    XdgUrlOpener& operator=(const XdgUrlOpener&) = delete;

    // True once the program has been started; a failure to start it is logged.
    bool openURL(const std::string& url) override;

  private:
    void reapExited();

    Log& log_;
    const std::string program_;
    std::mutex mutex_;
    std::vector<pid_t> launched_;
};

}  // namespace fadewell
