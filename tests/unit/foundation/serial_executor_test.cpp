#include <functional>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(__linux__)
#include <pthread.h>
#endif

#include "foundation/executor.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

// The order is the queue's: tasks run one at a time, a delayed task after the tasks queued before
// it became due, and a cancelled one never.
TEST(SerialExecutor, RunsDelayedTasksOnItsOwnThreadAndDropsCancelledOnes) {
    SerialExecutor queue("test");
    std::vector<std::string> ran; // touched only on the queue, read after sync
    std::promise<std::thread::id> delayedThread;
    auto cancelled = queue.executeAfter(10ms, [&] { ran.emplace_back("cancelled"); });
    cancelled.cancel();
    const auto delayed = queue.executeAfter(10ms, [&] {
        ran.emplace_back("delayed");
        delayedThread.set_value(std::this_thread::get_id());
    });
    queue.execute([&] { ran.emplace_back("first"); });
    const auto thread = delayedThread.get_future().get();
    queue.sync([&] { ran.emplace_back("sync"); });
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "delayed", "sync"}));
}

TEST(SerialExecutor, DroppedHandleCancelsAndDestructionRunsWhatIsQueued) {
    std::vector<std::string> ran;
    {
        SerialExecutor queue("test");
        {
            const auto dropped = queue.executeAfter(10ms, [&] { ran.emplace_back("dropped"); });
        }
        auto notDue = queue.executeAfter(1h, [&] { ran.emplace_back("notDue"); });
        queue.execute([&] { ran.emplace_back("queued"); });
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"queued"}));
}

// Work that arrives while the worker sleeps towards a far due time, or before it falls asleep,
// wakes it: nothing waits for the hour-long task. Each case is run many times to meet the races.
TEST(SerialExecutor, NewWorkWakesAWorkerSleepingTowardsALaterTask) {
    SerialExecutor queue("test");
    const auto later = queue.executeAfter(1h, [] {});
    for (int round = 0; round < 200; ++round) {
        std::promise<void> ran;
        ScheduledTask sooner;
        if (round % 2 == 0) {
            queue.execute([&] { ran.set_value(); });
        } else {
            sooner = queue.executeAfter(0ms, [&] { ran.set_value(); });
        }
        ran.get_future().wait();
    }
    // A task that re-arms itself from the queue, as a repeating timer does, keeps ticking.
    std::promise<void> ticked;
    int ticks = 0;
    std::function<void()> tick;
    ScheduledTask next;
    tick = [&] {
        if (++ticks == 20) {
            ticked.set_value();
            return;
        }
        next = queue.executeAfter(1ms, tick);
    };
    queue.execute(tick);
    ticked.get_future().wait();
    queue.sync([] {});
    EXPECT_EQ(ticks, 20);
}

#if defined(__linux__)
// The worker is named after the last part of the queue's label, cut to what a thread name holds.
TEST(SerialExecutor, NamesItsThreadAfterItsLabel) {
    const auto threadName = [](const std::string &label) {
        SerialExecutor queue(label);
        std::string name;
        queue.sync([&] {
            char buffer[16] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            name = buffer;
        });
        return name;
    };
    EXPECT_EQ(threadName("io.orvane.tavlo.accessibility-trust"), "accessibility-t");
    EXPECT_EQ(threadName("insertion"), "insertion");
}
#endif

} // namespace
} // namespace tavlo
