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
