#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/executor.h"
#include "support/inline_executor.h"

namespace tavlo {
namespace {

TEST(StoppableExecutor, TasksNotBegunWhenStoppedDoNothing) {
    auto stepped = std::make_unique<SteppedExecutor>();
    auto *threads = stepped.get();
    StoppableExecutor executor(std::move(stepped));
    int ran = 0;
    executor.execute([&] { ++ran; });
    ASSERT_EQ(threads->runAll(), 1u);
    EXPECT_EQ(ran, 1);

    executor.execute([&] { ++ran; });
    executor.stop();
    executor.execute([&] { ++ran; });
    EXPECT_EQ(threads->runAll(), 2u);
    EXPECT_EQ(ran, 1);
}

// What the work uses may go as soon as the join returns: the running task has finished by then,
// the queued one never runs, and work handed out afterwards is dropped.
TEST(StoppableExecutor, JoinReturnsOnceTheRunningTaskIsDoneAndDropsTheRest) {
    StoppableExecutor executor(std::make_unique<ThreadPoolExecutor>(1));
    std::promise<void> started;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> finished{false};
    std::atomic<int> later{0};
    executor.execute([&, released] {
        started.set_value();
        released.wait();
        // Still running while the join waits: hands out more work, which is dropped.
        executor.execute([&] { ++later; });
        finished = true;
    });
    executor.execute([&] { ++later; });
    started.get_future().wait();

    // Released once the join has asked for the stop: released earlier, the task could end and the
    // queued one run before the join began.
    std::thread releaser([&, stop = executor.stopToken()] {
        while (!stop.stop_requested()) {
            std::this_thread::yield();
        }
        release.set_value();
    });
    executor.join();
    EXPECT_TRUE(finished);
    releaser.join();

    executor.execute([&] { ++later; });
    executor.join();
    EXPECT_EQ(later, 0);
}

// Long work looks at its stop token between steps: the join that a quit makes reaches a task
// that would otherwise run on, and the join returns once it has ended. Executors that never stop
// hand out a token that cannot be requested.
TEST(StoppableExecutor, JoinEndsARunningTaskThatLooksAtItsStopToken) {
    StoppableExecutor executor(std::make_unique<ThreadPoolExecutor>(1));
    std::promise<void> started;
    std::atomic<bool> endedByStop{false};
    executor.execute([&, stop = executor.stopToken()] {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        started.set_value();
        // Waits until the token is requested: the work that never finishes by itself.
        (void)never.wait(lock, stop, [] { return false; });
        endedByStop = stop.stop_requested();
    });
    started.get_future().wait();
    EXPECT_FALSE(executor.stopToken().stop_requested());
    executor.join();
    EXPECT_TRUE(endedByStop);
    EXPECT_TRUE(executor.stopToken().stop_requested());

    EXPECT_FALSE(InlineExecutor().stopToken().stop_possible());
}

} // namespace
} // namespace tavlo
