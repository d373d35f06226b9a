#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace fadewell {

// Pauses repeat loops. A pause ends when its time has passed or, at once, when the loop's
// `stopped` turns true and wake() is called.
class RepeatSleeper {
  public:
    virtual ~RepeatSleeper() = default;
    // Blocks for `pause` or until `stopped()` holds (re-checked at every wake()).
    virtual void sleep(std::chrono::microseconds pause, const std::function<bool()>& stopped) = 0;
    // Makes every sleeping loop check its `stopped` now. Safe from any thread.
    virtual void wake() = 0;
};

// Real time: a condition variable, so a release ends the pause at once.
class SteadyRepeatSleeper final : public RepeatSleeper {
  public:
    void sleep(std::chrono::microseconds pause, const std::function<bool()>& stopped) override;
    void wake() override;

  private:
    std::mutex mutex_;
    std::condition_variable woken_;
};

// Tells whether the key whose press is being handled is still down, for a loop that must not
// outlive its key when a release gets lost.
class HeldKeyCheck {
  public:
    virtual ~HeldKeyCheck() = default;
    // Called on the main thread inside a key-down handler. Returns a question that any thread
    // may ask later ("is that key still down?"), or an empty function when the press did not
    // come from a key (nothing to check then).
    virtual std::function<bool()> watchPressedKey() = 0;
};

// The four held-key loops.
enum class RepeatLoop { volumeUp, volumeDown, brightnessUp, brightnessDown };

// The loop a shortcut name starts: "volumeUp", "volumeDown", "brightnessUp", "brightnessDown".
std::optional<RepeatLoop> repeatLoopOf(std::string_view shortcutName);

// One step of each loop; they run on the loop's own thread.
struct RepeatSteps {
    std::function<void()> volumeUp;
    std::function<void()> volumeDown;
    std::function<void()> brightnessUp;
    std::function<void()> brightnessDown;
};

// Held-key repeat: the first step at once, the next after firstRepeatSleep, then one every
// repeatSleep until the key is released, or until `held` finds the key no longer down before a
// repeat (a release that never arrived). One worker thread per held key. startRepeat and
// stopRepeat are called on the main thread.
class KeyRepeat final {
  public:
    static constexpr std::chrono::microseconds firstRepeatSleep{489000};
    static constexpr std::chrono::microseconds repeatSleep{85000};

    KeyRepeat(RepeatSteps steps, RepeatSleeper& sleeper, HeldKeyCheck* held = nullptr);
    // Stops every loop and waits for them.
    ~KeyRepeat();

    KeyRepeat(const KeyRepeat&) = delete;
    KeyRepeat& operator=(const KeyRepeat&) = delete;

    // Key-down: stops the loop's previous run (a second key-down without a key-up), then starts
    // a new one.
    void startRepeat(RepeatLoop loop);
    // Key-up: the loop takes no further step, even when it is in the middle of a pause.
    void stopRepeat(RepeatLoop loop);

    // Whether the loop has a run that has not been stopped.
    bool isRepeating(RepeatLoop loop) const;

  private:
    struct Run {
        std::atomic<bool> cancelled{false};
        std::atomic<bool> finished{false};
        std::thread worker;
    };

    void cancel(std::unique_ptr<Run>& run);
    void reapFinished();
    const std::function<void()>& stepOf(RepeatLoop loop) const;

    RepeatSteps steps_;
    RepeatSleeper& sleeper_;
    HeldKeyCheck* held_;
    std::array<std::unique_ptr<Run>, 4> current_;
    std::vector<std::unique_ptr<Run>> stopped_;  // cancelled runs whose threads are not joined yet
};

}  // namespace fadewell
