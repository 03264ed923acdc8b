/*
 * Tests a queue whose time moves only through advance, so delays are checked exactly and without
 * waiting. Each posted task lives as long as its handle, which the tests therefore keep in a
 * local.
 */
#include "support/manual_main_queue.h"

#include <gtest/gtest.h>
#include <vector>

namespace tavlo {
using namespace std::chrono_literals;

TEST(ManualMainQueue, RunsDelayedTasksInDueOrderAtTheirTime) {
    ManualClock clock;
    ManualMainQueue queue(clock);
    const auto start = clock.uptime();
    std::vector<std::pair<int, std::chrono::milliseconds>> ran;
    auto record = [&](int id) {
        return [&, id] {
            ran.emplace_back(id, std::chrono::duration_cast<std::chrono::milliseconds>(clock.uptime() - start));
        };
    };
    // Posted first but due last, so the order of running must come from the due times.
    auto late = queue.postAfter(500ms, record(2));
    auto early = queue.postAfter(30ms, record(1));
    queue.advance(29ms);
    EXPECT_TRUE(ran.empty());
    queue.advance(1s);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0], std::make_pair(1, 30ms));
    EXPECT_EQ(ran[1], std::make_pair(2, 500ms));
    // The clock ends at 29 + 1000 ms, although the tasks saw 30 and 500 ms while they ran.
    EXPECT_EQ(clock.uptime() - start, 1029ms);
}

TEST(ManualMainQueue, DroppingTheHandleCancels) {
    ManualClock clock;
    ManualMainQueue queue(clock);
    bool ran = false;
    {
        auto task = queue.postAfter(10ms, [&] { ran = true; });
    }
    queue.advance(1s);
    EXPECT_FALSE(ran);
}

TEST(ManualMainQueue, TaskPostedByTaskRunsInSameAdvance) {
    ManualClock clock;
    ManualMainQueue queue(clock);
    // Declared outside the task, since a handle local to it would cancel the second task on
    // return. That one falls due at 10 + 10 = 20 ms, exactly where the advance ends.
    ScheduledTask second;
    int ran = 0;
    auto first = queue.postAfter(10ms, [&] {
        ++ran;
        second = queue.postAfter(10ms, [&] { ++ran; });
    });
    queue.advance(20ms);
    EXPECT_EQ(ran, 2);
}

} // namespace tavlo
