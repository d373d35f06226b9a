#pragma once

#include "app/VolumeOverlay.h"
#include "support/Log.h"
#include "support/Text.h"

namespace fadewell {

// Headless mode has no screen: each overlay request becomes one log line.
class LoggingOverlay final : public VolumeOverlay {
  public:
    explicit LoggingOverlay(Log& log) : log_(log) {}

    void showImage(const OverlayRequest& request) override {
        log_.line(cat("On-screen display: image ", request.image, ", ", request.filledSegments,
                      " of ", request.totalSegments, " segments"));
    }

  private:
    Log& log_;
};

}  // namespace fadewell
