#pragma once

#include <string>

#include "plugins/RunningApplications.h"

namespace fadewell {

// Running applications read from /proc: the current user's processes, each known by the name of
// its executable, its argv[0] or its command name.
class ProcRunningApplications final : public RunningApplications {
  public:
    explicit ProcRunningApplications(std::string procRoot = "/proc");

    bool isRunning(const std::string& name) override;

  private:
    std::string procRoot_;
};

}  // namespace fadewell
