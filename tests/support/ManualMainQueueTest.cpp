/*
 * Checks the queue that tests drain by hand in place of a main loop. drain runs work in posting
 * order, including work queued while draining, and returns how many items ran. runUntil keeps
 * running work posted from other threads until its condition holds or the timeout passes, and
 * returns whether the condition held.
 */
#include "support/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace fadewell {
namespace {

using namespace std::chrono_literals;

TEST(ManualMainQueue, RunsWorkInPostingOrderIncludingWorkPostedByWork) {
    ManualMainQueue queue;
    std::vector<int> order;
    queue.post([&] {
        order.push_back(1);
        queue.post([&] { order.push_back(3); });
    });
    queue.post([&] { order.push_back(2); });
    EXPECT_EQ(queue.drain(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ManualMainQueue, RunUntilRunsWorkPostedFromAnotherThread) {
    ManualMainQueue queue;
    int seen = 0;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) {
            queue.post([&] { ++seen; });
        }
    });
    EXPECT_TRUE(queue.runUntil([&] { return seen == 100; }, 5s));
    poster.join();
}

TEST(ManualMainQueue, RunUntilGivesUpAfterTheTimeout) {
    ManualMainQueue queue;
    EXPECT_FALSE(queue.runUntil([] { return false; }, 20ms));
}

}  // namespace
}  // namespace fadewell
