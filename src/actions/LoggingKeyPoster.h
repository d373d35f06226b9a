#pragma once

#include <cstdint>
#include <cstdio>

#include "actions/SystemKeys.h"
#include "support/Log.h"
#include "support/Text.h"

namespace fadewell {

// Where no desktop takes synthetic keys (headless runs): each posted key becomes one log line
// with its media key type number and the event word that carries it, (type << 16) | 0xA00 for a
// press and | 0xB00 for a release: "Posted system key: type 0 down (data1 0xA00)".
class LoggingKeyPoster final : public KeyPoster {
  public:
    explicit LoggingKeyPoster(Log& log) : log_(log) {}

    void post(const MediaKeyEvent& event) override {
        const std::uint32_t type = mediaKeyTypeNumber(event.key);
        const std::uint32_t word = (type << 16) | (event.down ? 0xA00U : 0xB00U);
        char data1[16];
        std::snprintf(data1, sizeof data1, "0x%X", static_cast<unsigned>(word));
        log_.line(cat("Posted system key: type ", type, event.down ? " down" : " up", " (data1 ",
                      static_cast<const char*>(data1), ")"));
    }

  private:
    Log& log_;
};

}  // namespace fadewell
