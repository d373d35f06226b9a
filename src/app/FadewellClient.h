#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/Result.h"

namespace fadewell {

// A method argument as the scripting interface takes it.
using ClientArgument = std::variant<std::string, double, bool, int>;

// Talks to a running Fadewell: over D-Bus in fadewell-ctl, a fake in tests.
class FadewellClient {
  public:
    virtual ~FadewellClient() = default;
    // Calls `method` and returns its text result (empty for methods without one), or an error
    // whose description is ready to show ("Fadewell is not running", ...).
    virtual Result<std::string> call(std::string_view method,
                                     const std::vector<ClientArgument>& arguments) = 0;
    // Calls a method whose reply is a Boolean; an error when it is something else.
    virtual Result<bool> callForFlag(std::string_view method,
                                     const std::vector<ClientArgument>& arguments) = 0;
    // Waits until Fadewell announces a change of its state, or `timeout` passes; false on
    // timeout.
    virtual bool waitForStateChange(std::chrono::milliseconds timeout) = 0;
};

}  // namespace fadewell
