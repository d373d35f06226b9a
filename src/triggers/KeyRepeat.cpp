#include "triggers/KeyRepeat.h"

#include <algorithm>
#include <utility>

namespace fadewell {

void SteadyRepeatSleeper::sleep(std::chrono::microseconds pause,
                                const std::function<bool()>& stopped) {
    std::unique_lock lock(mutex_);
    woken_.wait_for(lock, pause, stopped);
}

void SteadyRepeatSleeper::wake() {
    // Taking the lock orders this wake after any check of `stopped` that is about to wait.
    { std::lock_guard lock(mutex_); }
    woken_.notify_all();
}

std::optional<RepeatLoop> repeatLoopOf(std::string_view shortcutName) {
    if (shortcutName == "volumeUp") {
        return RepeatLoop::volumeUp;
    }
    if (shortcutName == "volumeDown") {
        return RepeatLoop::volumeDown;
    }
    if (shortcutName == "brightnessUp") {
        return RepeatLoop::brightnessUp;
    }
    if (shortcutName == "brightnessDown") {
        return RepeatLoop::brightnessDown;
    }
    return std::nullopt;
}

KeyRepeat::KeyRepeat(RepeatSteps steps, RepeatSleeper& sleeper, HeldKeyCheck* held)
    : steps_(std::move(steps)), sleeper_(sleeper), held_(held) {}

KeyRepeat::~KeyRepeat() {
    for (auto& run : current_) {
        cancel(run);
    }
    for (auto& run : stopped_) {
        run->worker.join();
    }
}

void KeyRepeat::startRepeat(RepeatLoop loop) {
    reapFinished();
    auto& slot = current_[static_cast<std::size_t>(loop)];
    cancel(slot);
    auto run = std::make_unique<Run>();
    Run* const state = run.get();
    const std::function<void()>* const step = &stepOf(loop);
    std::function<bool()> stillDown = held_ != nullptr ? held_->watchPressedKey() : nullptr;
    run->worker = std::thread([this, state, step, stillDown = std::move(stillDown)] {
        const auto stopped = [state] { return state->cancelled.load(); };
        // A lost release must not leave the loop stepping forever.
        const auto keyGone = [&stillDown] { return stillDown && !stillDown(); };
        // The press itself always counts once, however quickly the key is released.
        if (*step) {
            (*step)();
        }
        sleeper_.sleep(firstRepeatSleep, stopped);
        // Asked again after the check: the release may have come while the check waited.
        while (!stopped() && !keyGone() && !stopped()) {
            if (*step) {
                (*step)();
            }
            sleeper_.sleep(repeatSleep, stopped);
        }
        state->finished = true;
    });
    slot = std::move(run);
}

void KeyRepeat::stopRepeat(RepeatLoop loop) {
    cancel(current_[static_cast<std::size_t>(loop)]);
    reapFinished();
}

bool KeyRepeat::isRepeating(RepeatLoop loop) const {
    return current_[static_cast<std::size_t>(loop)] != nullptr;
}

void KeyRepeat::cancel(std::unique_ptr<Run>& run) {
    if (!run) {
        return;
    }
    run->cancelled = true;
    sleeper_.wake();
    // Joined later: a step in progress may take a while (a send that reconnects), and the main
    // thread must not wait for it.
    stopped_.push_back(std::move(run));
}

void KeyRepeat::reapFinished() {
    const auto done =
        std::partition(stopped_.begin(), stopped_.end(),
                       [](const std::unique_ptr<Run>& run) { return !run->finished; });
    for (auto it = done; it != stopped_.end(); ++it) {
        (*it)->worker.join();
    }
    stopped_.erase(done, stopped_.end());
}

const std::function<void()>& KeyRepeat::stepOf(RepeatLoop loop) const {
    switch (loop) {
        case RepeatLoop::volumeUp:
            return steps_.volumeUp;
        case RepeatLoop::volumeDown:
            return steps_.volumeDown;
        case RepeatLoop::brightnessUp:
            return steps_.brightnessUp;
        case RepeatLoop::brightnessDown:
            break;
    }
    return steps_.brightnessDown;
}

}  // namespace fadewell
