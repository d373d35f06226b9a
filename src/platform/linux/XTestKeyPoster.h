#pragma once

#include "actions/SystemKeys.h"
#include "platform/linux/X11HotKeyService.h"
#include "support/Log.h"

namespace fadewell {

// Synthetic media keys on X11: each media key becomes its XF86 keysym (volume, mute,
// brightness, play; next for next and fast, previous for previous and rewind), pressed or released
// through XTest on the hot-key service's connection so that Fadewell's own grabs never see it.
class XTestKeyPoster final : public KeyPoster {
  public:
    XTestKeyPoster(X11HotKeyService& connection, const Log& log);

    // Safe from any thread; queued in order. A key without an XF86 keysym is logged and skipped.
    void post(const MediaKeyEvent& event) override;

  private:
    X11HotKeyService& connection_;
    const Log& log_;
};

}  // namespace fadewell
