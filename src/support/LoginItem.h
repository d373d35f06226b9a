#pragma once

#include "support/Result.h"

namespace fadewell {

// Starting Fadewell when the user logs in (XDG Autostart on Linux). Declared here, low, so that
// the platform backend can implement it; the application decides when it is switched.
class LoginItem {
  public:
    virtual ~LoginItem() = default;
    // True when the user's autostart entry exists and is enabled.
    virtual bool enabled() const = 0;
    // Writes (atomically) or removes the entry; an error says why nothing changed.
    virtual Result<bool> setEnabled(bool on) = 0;
};

}  // namespace fadewell
