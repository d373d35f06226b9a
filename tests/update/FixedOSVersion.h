#pragma once

#include "update/OSVersionProvider.h"

namespace fadewell::test {

// An operating system version that never changes, so update requests are predictable.
class FixedOSVersion final : public OSVersionProvider {
  public:
    OSVersion operatingSystemVersion() const override { return {6, 1, 0}; }
};

}  // namespace fadewell::test
