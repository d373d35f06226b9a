#pragma once

#include <string_view>

#include "update/OSVersionProvider.h"

namespace fadewell {

// The running kernel's version (uname's release, "6.1.0-18-amd64" -> 6.1.0). Chosen over the
// distribution's VERSION_ID because the update service receives bare numbers with no system name:
// kernel numbers mean the same on every Linux host, while "12" (Debian) and "22.04" (Ubuntu)
// cannot be told apart or compared; and uname never depends on a file being present.
class KernelOSVersion final : public OSVersionProvider {
  public:
    OSVersion operatingSystemVersion() const override;

    // Leading "major.minor.patch" numbers of a kernel release text; missing parts read 0.
    static OSVersion parseRelease(std::string_view release);
};

}  // namespace fadewell
