#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "support/Log.h"

namespace fadewell {

// How the keyboard delivers F1 … F12.
enum class FKeyMode { mediaKeys, functionKeys };

// "Function keys" or "Media keys": the texts the function-key assignment compares.
std::string_view description(FKeyMode mode);

// Why the mode could not be read. Only cannotGetParameter is raised here.
enum class FKeyManagerError {
    cannotCreateMasterPort,
    cannotOpenService,
    cannotSetParameter,
    cannotGetParameter,
    otherError
};

struct FKeyManagerFailure {
    FKeyManagerError error = FKeyManagerError::otherError;
    std::string description;  // readable, for the fatal-error report
};

using FKeyModeReading = std::variant<FKeyMode, FKeyManagerFailure>;

// Reads the function-key mode from the hid_apple module's "fnmode" parameter under a sysfs root
// ("/sys" on a real system; a folder of a test's own otherwise).
class FKeyManager final {
  public:
    FKeyManager(const Log& log, std::filesystem::path sysfsRoot = "/sys");

    // 0 and 2 mean function keys, 1 and 3 media keys; any other value counts as media keys
    // (logged). No parameter file (module not loaded) means function keys; a file that cannot
    // be read is cannotGetParameter.
    FKeyModeReading mode() const;

    std::filesystem::path parameterPath() const;

  private:
    const Log& log_;
    std::filesystem::path sysfsRoot_;
};

}  // namespace fadewell
