#pragma once

#include "update/UpdateJSON.h"

namespace fadewell {

// The running operating system's version number.
class OSVersionProvider {
  public:
    virtual ~OSVersionProvider() = default;

    // Major, minor and patch numbers; parts that cannot be read are 0. Safe from any thread.
    virtual OSVersion operatingSystemVersion() const = 0;
};

}  // namespace fadewell
