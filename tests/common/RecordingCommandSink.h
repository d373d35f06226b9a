/*
 * Stores each command text passed to sendCommand, under a mutex, so sends from other threads and
 * reads by the test do not race; commands() returns a copy.
 */
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CommandSink.h"

namespace fadewell::test {

// Keeps every command it is given, in order.
class RecordingCommandSink final : public CommandSink {
  public:
    void sendCommand(std::string_view text) override {
        std::lock_guard lock(mutex_);
        // The view is copied into an owned string, because its text may not outlive the call.
        commands_.emplace_back(text);
    }
    std::vector<std::string> commands() const {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        commands_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
};

}  // namespace fadewell::test
