#pragma once

#include <set>
#include <string>

#include "plugins/RunningApplications.h"

namespace fadewell::test {

// A set of running application names the test controls; counts how often it was asked.
class FakeRunningApplications final : public RunningApplications {
  public:
    bool isRunning(const std::string& name) override {
        ++queries;
        return running.count(name) > 0;
    }

    std::set<std::string> running;
    int queries = 0;
};

}  // namespace fadewell::test
