#pragma once

#include "actions/SystemKeys.h"
#include "platform/linux/X11HotKeyService.h"
#include "support/Log.h"

namespace fadewell {

// Synthetic media keys on X11: each media key type becomes its XF86 keysym (volume, mute,
// brightness, play, next, previous, fast-forward, rewind), pressed or released through XTest on
// the hot-key service's connection so that Fadewell's own grabs never see it.
class XTestKeyPoster final : public KeyPoster {
  public:
    XTestKeyPoster(X11HotKeyService& connection, const Log& log);

    // Safe from any thread; queued in order. Types without an XF86 key are logged and skipped.
    void post(const SystemKeyEvent& event) override;

  private:
    X11HotKeyService& connection_;
    const Log& log_;
};

}  // namespace fadewell
