#pragma once

#include <mutex>
#include <vector>

#include "actions/SystemKeys.h"

namespace fadewell::test {

// Keeps every posted media key event, in order; safe from several threads.
class RecordingKeyPoster final : public KeyPoster {
  public:
    void post(const MediaKeyEvent& event) override {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }

    std::vector<MediaKeyEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<MediaKeyEvent> events_;
};

}  // namespace fadewell::test
