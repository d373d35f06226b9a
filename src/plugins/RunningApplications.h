#pragma once

#include <string>

namespace fadewell {

// The applications the current user is running, as the arrangers need to know them.
class RunningApplications {
  public:
    virtual ~RunningApplications() = default;
    // True when some application of the current user is named exactly `name` (case-sensitive).
    virtual bool isRunning(const std::string& name) = 0;
};

}  // namespace fadewell
