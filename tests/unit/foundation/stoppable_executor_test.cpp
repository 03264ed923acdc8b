#include <atomic>
#include <future>
#include <memory>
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

    std::thread releaser([&] { release.set_value(); });
    executor.join();
    EXPECT_TRUE(finished);
    releaser.join();

    executor.execute([&] { ++later; });
    executor.join();
    EXPECT_EQ(later, 0);
}

} // namespace
} // namespace tavlo
