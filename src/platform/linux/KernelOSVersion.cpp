/*
 * Reads the kernel release with uname and keeps its first three dot-separated numbers.
 */
#include "platform/linux/KernelOSVersion.h"

#include <sys/utsname.h>

#include <array>
#include <charconv>
#include <cstdint>

namespace fadewell {

OSVersion KernelOSVersion::operatingSystemVersion() const {
    utsname names{};
    if (uname(&names) != 0) {
        return {};
    }
    return parseRelease(names.release);
}

OSVersion KernelOSVersion::parseRelease(std::string_view release) {
    std::array<std::int64_t, 3> parts{};
    const char* at = release.data();
    const char* const end = release.data() + release.size();
    for (std::size_t index = 0; index < parts.size(); ++index) {
        std::int64_t number = 0;
        const auto [next, error] = std::from_chars(at, end, number);
        // A failed parse or a negative number (from_chars accepts a leading minus) stops the scan
        // and leaves this part and every later part at 0.
        if (error != std::errc() || number < 0) {
            break;
        }
        parts[index] = number;
        // Example: "6.1.0-18-amd64" gives 6 and 1, and then 0 ends at '-'; "5.15" gives 5.15.0.
        if (next == end || *next != '.') {
            break;
        }
        at = next + 1;
    }
    return OSVersion{parts[0], parts[1], parts[2]};
}

}  // namespace fadewell
