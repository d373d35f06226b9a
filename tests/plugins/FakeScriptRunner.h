/*
 * Stands in for the script runner. load records every source and returns a FakeScript bound to
 * this runner, or null once refuseToLoad was called. Executing that script records the calling
 * thread's id and returns the outcome chosen at construction. One mutex guards the recorded data,
 * because tests read it from the main thread while scripts run on another.
 */
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plugins/ScriptRunner.h"

namespace fadewell::test {

// Records the scripts it is given and ends each run with the outcome the test chose. Can refuse
// to load a script at all.
class FakeScriptRunner final : public ScriptRunner {
  public:
    explicit FakeScriptRunner(ScriptOutcome outcome = {}) : outcome_(std::move(outcome)) {}

    void refuseToLoad() { refuse_ = true; }

    std::unique_ptr<Script> load(const std::string& source) override {
        std::lock_guard lock(mutex_);
        sources_.push_back(source);
        if (refuse_) {
            return nullptr;
        }
        // The script keeps a reference to this runner, so the runner must outlive every script it
        // handed out.
        return std::make_unique<FakeScript>(*this);
    }

    std::vector<std::string> sources() const {
        std::lock_guard lock(mutex_);
        return sources_;
    }
    int runs() const {
        std::lock_guard lock(mutex_);
        // Counts executions, not loads: a refused load still records its source but adds no run.
        return static_cast<int>(runThreads_.size());
    }
    std::optional<std::thread::id> lastRunThread() const {
        std::lock_guard lock(mutex_);
        if (runThreads_.empty()) {
            return std::nullopt;
        }
        return runThreads_.back();
    }

  private:
    class FakeScript final : public Script {
      public:
        explicit FakeScript(FakeScriptRunner& runner) : runner_(runner) {}
        ScriptOutcome execute() override {
            std::lock_guard lock(runner_.mutex_);
            runner_.runThreads_.push_back(std::this_thread::get_id());
            return runner_.outcome_;
        }

      private:
        FakeScriptRunner& runner_;
    };

    mutable std::mutex mutex_;
    ScriptOutcome outcome_;
    bool refuse_ = false;
    std::vector<std::string> sources_;
    std::vector<std::thread::id> runThreads_;
};

}  // namespace fadewell::test
