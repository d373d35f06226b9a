#pragma once

#include <cstdio>

#include "actions/SystemKeys.h"
#include "support/Log.h"
#include "support/Text.h"

namespace fadewell {

// Where no desktop takes synthetic keys (headless runs): each posted key becomes one log line,
// "Posted system key: type 0 down (data1 0xA00)".
class LoggingKeyPoster final : public KeyPoster {
  public:
    explicit LoggingKeyPoster(Log& log) : log_(log) {}

    void post(const SystemKeyEvent& event) override {
        char data1[16];
        std::snprintf(data1, sizeof data1, "0x%X", static_cast<unsigned>(event.data1));
        log_.line(cat("Posted system key: type ", event.type, event.down ? " down" : " up",
                      " (data1 ", static_cast<const char*>(data1), ")"));
    }

  private:
    Log& log_;
};

}  // namespace fadewell
