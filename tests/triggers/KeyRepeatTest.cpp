/*
 * Drives KeyRepeat, which steps a volume or brightness action at once on key down and then repeats
 * it on its own thread. A ScriptedSleeper records each pause and lets the test end it with elapse.
 * The sequence checked is a step, a 489 ms pause and a step, then 85 ms pauses with a step after
 * each until release; the release wakes the pause and stops without a further step. A second key
 * down for the same loop replaces the old loop, loops for different keys are independent, and an
 * optional held-key check ends a loop whose release was lost.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/TestSupport.h"
#include "triggers/KeyRepeat.h"
#include "triggers/ScriptedSleeper.h"

namespace fadewell::test {
namespace {

using std::chrono::microseconds;

struct CountingSteps {
    std::atomic<int> volumeUp{0};
    std::atomic<int> volumeDown{0};
    std::atomic<int> brightnessUp{0};
    std::atomic<int> brightnessDown{0};

    // Each counter is bumped by its own step, in the order volume up, volume down, brightness up,
    // brightness down that RepeatSteps is built with.
    RepeatSteps steps() {
        return RepeatSteps{[this] { ++volumeUp; }, [this] { ++volumeDown; },
                           [this] { ++brightnessUp; }, [this] { ++brightnessDown; }};
    }
};

class KeyRepeatTest : public ::testing::Test {
  protected:
    CountingSteps counts;
    ScriptedSleeper sleeper;
    KeyRepeat repeat{counts.steps(), sleeper};
};

TEST_F(KeyRepeatTest, ReleaseBeforeTheFirstRepeatGivesExactlyOneStep) {
    repeat.startRepeat(RepeatLoop::volumeDown);
    // As these checks use it, waitFor(1, 1) means one pause begun so far and one loop pausing; the
    // first step has already run by then.
    ASSERT_TRUE(sleeper.waitFor(1, 1));
    EXPECT_EQ(counts.volumeDown, 1);

    repeat.stopRepeat(RepeatLoop::volumeDown);
    // No time passes in this test: the loop can only leave its pause because the release woke it.
    ASSERT_TRUE(sleeper.waitFor(1, 0));
    EXPECT_EQ(counts.volumeDown, 1);
    EXPECT_FALSE(repeat.isRepeating(RepeatLoop::volumeDown));
    // Only the first 489 ms pause ever began, which shows that the release ended it.
    EXPECT_EQ(sleeper.pauses(), std::vector<microseconds>{microseconds(489000)});
}

TEST_F(KeyRepeatTest, FirstStepAtOnceThenAfter489MsThenEvery85MsUntilReleaseMidPause) {
    repeat.startRepeat(RepeatLoop::brightnessDown);
    ASSERT_TRUE(sleeper.waitFor(1, 1));
    EXPECT_EQ(counts.brightnessDown, 1);
    // Each elapse ends the current pause, after which the loop steps once and starts the next
    // pause, so after n-1 elapses there have been n steps and n pauses.
    for (int step = 2; step <= 4; ++step) {
        sleeper.elapse();
        ASSERT_TRUE(sleeper.waitFor(static_cast<std::size_t>(step), 1));
        EXPECT_EQ(counts.brightnessDown, step);
    }
    // Released during an 85 ms pause: the pause ends at once and no step follows.
    repeat.stopRepeat(RepeatLoop::brightnessDown);
    ASSERT_TRUE(sleeper.waitFor(4, 0));
    EXPECT_EQ(counts.brightnessDown, 4);
    EXPECT_EQ(sleeper.pauses(),
              (std::vector<microseconds>{microseconds(489000), microseconds(85000),
                                         microseconds(85000), microseconds(85000)}));
    EXPECT_EQ(counts.volumeUp + counts.volumeDown + counts.brightnessUp, 0);
}

TEST_F(KeyRepeatTest, SecondKeyDownStopsTheFirstLoopAndOneReleaseStopsAll) {
    repeat.startRepeat(RepeatLoop::volumeUp);
    ASSERT_TRUE(sleeper.waitFor(1, 1));
    // The same key again, while its loop is pausing.
    repeat.startRepeat(RepeatLoop::volumeUp);
    // The first loop leaves its pause without a step; the second has stepped and sleeps.
    ASSERT_TRUE(sleeper.waitFor(2, 1));
    EXPECT_EQ(counts.volumeUp, 2);

    sleeper.elapse();
    ASSERT_TRUE(sleeper.waitFor(3, 1));
    EXPECT_EQ(counts.volumeUp, 3) << "only one loop may still be stepping";

    repeat.stopRepeat(RepeatLoop::volumeUp);
    ASSERT_TRUE(sleeper.waitFor(3, 0));
    EXPECT_EQ(counts.volumeUp, 3);
}

TEST_F(KeyRepeatTest, LoopsOfDifferentKeysRunAndStopIndependently) {
    repeat.startRepeat(RepeatLoop::volumeUp);
    repeat.startRepeat(RepeatLoop::brightnessUp);
    ASSERT_TRUE(sleeper.waitFor(2, 2));
    repeat.stopRepeat(RepeatLoop::volumeUp);
    // Stopping volume up leaves only brightness up pausing.
    ASSERT_TRUE(sleeper.waitFor(2, 1));
    sleeper.elapse();
    ASSERT_TRUE(sleeper.waitFor(3, 1));
    EXPECT_EQ(counts.volumeUp, 1);
    // Brightness up took its second step after elapse; volume up, stopped before that, stayed at
    // one.
    EXPECT_EQ(counts.brightnessUp, 2);
    EXPECT_TRUE(repeat.isRepeating(RepeatLoop::brightnessUp));
}

// A key that is up again although its release never came: the loop ends by itself at the next
// repeat, having asked before each one.
class ScriptedHeldKey final : public HeldKeyCheck {
  public:
    std::function<bool()> watchPressedKey() override {
        // Counts each question and answers from down, which the test can flip from its own thread.
        return [this] {
            ++questions;
            return down.load();
        };
    }
    std::atomic<bool> down{true};
    std::atomic<int> questions{0};
};

TEST(KeyRepeatHeldKeyCheck, ALoopWhoseKeyIsUpEndsWithoutARelease) {
    CountingSteps counts;
    ScriptedSleeper sleeper;
    ScriptedHeldKey key;
    KeyRepeat repeat{counts.steps(), sleeper, &key};
    repeat.startRepeat(RepeatLoop::volumeUp);
    ASSERT_TRUE(sleeper.waitFor(1, 1));
    sleeper.elapse();
    ASSERT_TRUE(sleeper.waitFor(2, 1));
    EXPECT_EQ(counts.volumeUp, 2);
    // One question so far: it was asked before the second step, not before the first.
    EXPECT_EQ(key.questions, 1);

    key.down = false;  // released, but the release was lost
    sleeper.elapse();
    // The second question is asked after the second pause, and its answer of up ends the loop.
    EXPECT_TRUE(waitUntil([&] { return key.questions == 2; }));
    ASSERT_TRUE(sleeper.waitFor(2, 0)) << "the loop is still pausing between steps";
    EXPECT_EQ(counts.volumeUp, 2) << "no step once the key is found up";
}

TEST(KeyRepeatHeldKeyCheck, APressFromNoKeyRepeatsUntilItsRelease) {
    class NoKey final : public HeldKeyCheck {
      public:
        // An empty function means there is no key to watch, so the loop repeats until stopRepeat.
        std::function<bool()> watchPressedKey() override { return {}; }
    } noKey;
    CountingSteps counts;
    ScriptedSleeper sleeper;
    KeyRepeat repeat{counts.steps(), sleeper, &noKey};
    repeat.startRepeat(RepeatLoop::volumeDown);
    for (std::size_t pause = 1; pause <= 3; ++pause) {
        ASSERT_TRUE(sleeper.waitFor(pause, 1));
        sleeper.elapse();
    }
    ASSERT_TRUE(sleeper.waitFor(4, 1));
    EXPECT_EQ(counts.volumeDown, 4);
    repeat.stopRepeat(RepeatLoop::volumeDown);
    ASSERT_TRUE(sleeper.waitFor(4, 0));
}

TEST(KeyRepeatShutdown, DestroyingStopsHeldLoops) {
    CountingSteps counts;
    ScriptedSleeper sleeper;
    {
        KeyRepeat repeat(counts.steps(), sleeper);
        repeat.startRepeat(RepeatLoop::volumeDown);
        repeat.startRepeat(RepeatLoop::brightnessDown);
        ASSERT_TRUE(sleeper.waitFor(2, 2));
    }
    // A zero timeout: by the time the destructor returned, no loop was still pausing.
    EXPECT_TRUE(sleeper.waitFor(2, 0, std::chrono::milliseconds(0)));
    // Each loop got only its immediate step before the destructor ended it.
    EXPECT_EQ(counts.volumeDown, 1);
    EXPECT_EQ(counts.brightnessDown, 1);
}

TEST(SteadyRepeatSleeper, StopEndsALongPauseAtOnce) {
    SteadyRepeatSleeper sleeper;
    std::atomic<bool> stopped{false};
    std::atomic<bool> returned{false};
    std::thread sleeping([&] {
        // An hour-long pause that, within the test's wait, only the stop condition together with
        // wake can end.
        sleeper.sleep(std::chrono::hours(1), [&] { return stopped.load(); });
        returned = true;
    });
    stopped = true;
    sleeper.wake();
    EXPECT_TRUE(waitUntil([&] { return returned.load(); }));
    sleeping.join();
}

TEST(RepeatLoopNames, TheFourShortcutNamesThatRepeat) {
    EXPECT_EQ(repeatLoopOf("volumeUp"), RepeatLoop::volumeUp);
    EXPECT_EQ(repeatLoopOf("volumeDown"), RepeatLoop::volumeDown);
    EXPECT_EQ(repeatLoopOf("brightnessUp"), RepeatLoop::brightnessUp);
    EXPECT_EQ(repeatLoopOf("brightnessDown"), RepeatLoop::brightnessDown);
    EXPECT_EQ(repeatLoopOf("toggleMute"), std::nullopt);
}

}  // namespace
}  // namespace fadewell::test
