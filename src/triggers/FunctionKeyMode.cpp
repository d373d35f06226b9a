/*
 * Reads the hid_apple driver's fnmode parameter under a sysfs root and maps it to function-key or
 * media-key mode. A missing parameter file counts as function keys. A folder or unreadable file
 * becomes a FKeyManagerFailure carrying the reason. Unrecognised contents are logged and taken as
 * media keys.
 */
#include "triggers/FunctionKeyMode.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "support/Text.h"

namespace fadewell {

std::string_view description(FKeyMode mode) {
    return mode == FKeyMode::functionKeys ? "Function keys" : "Media keys";
}

FKeyManager::FKeyManager(const Log& log, std::filesystem::path sysfsRoot)
    : log_(log), sysfsRoot_(std::move(sysfsRoot)) {}

std::filesystem::path FKeyManager::parameterPath() const {
    // With the root "/sys", this gives /sys/module/hid_apple/parameters/fnmode.
    return sysfsRoot_ / "module" / "hid_apple" / "parameters" / "fnmode";
}

FKeyModeReading FKeyManager::mode() const {
    const std::filesystem::path path = parameterPath();
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // This is checked before `error`, so a missing path is not reported as a failure; without the
    // parameter, function keys are assumed.
    if (status.type() == std::filesystem::file_type::not_found) {
        return FKeyMode::functionKeys;
    }
    const auto failure = [&path](std::string_view why) {
        return FKeyManagerFailure{
            FKeyManagerError::cannotGetParameter,
            cat("Cannot read the function-key mode from ", path.string(), ": ", why)};
    };
    if (error) {
        return failure(error.message());
    }
    if (status.type() == std::filesystem::file_type::directory) {
        return failure("it is a folder");
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return failure(std::strerror(errno));
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    if (file.bad()) {
        return failure(std::strerror(errno));
    }
    std::string text = contents.str();
    // Trailing newlines and spaces are stripped, so the sysfs text "2\n" parses as 2.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    long long value = -1;
    if (parseDecimal(text, value)) {
        // Any other number, such as 4, falls through to the log line below, as does non-numeric
        // text.
        switch (value) {
            case 0:
            case 2:
                return FKeyMode::functionKeys;
            case 1:
            case 3:
                return FKeyMode::mediaKeys;
            default:
                break;
        }
    }
    log_.line(cat("Unknown function-key mode \"", text, "\" in ", path.string(),
                  "; taking it as media keys"));
    // Empty text also ends here, since parseDecimal rejects it, and so does whitespace-only text
    // after stripping.
    return FKeyMode::mediaKeys;
}

}  // namespace fadewell
