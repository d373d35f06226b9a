#pragma once

#include <memory>
#include <string>

#include "plugins/ScriptRunner.h"

namespace fadewell {

// A script runner for systems without AppleScript: every script loads, and every run ends with
// an error whose brief message says so.
class UnavailableScriptRunner final : public ScriptRunner {
  public:
    static constexpr const char* briefMessage = "AppleScript is not available on this system";

    std::unique_ptr<Script> load(const std::string& source) override;
};

}  // namespace fadewell
