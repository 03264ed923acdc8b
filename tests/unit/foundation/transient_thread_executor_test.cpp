#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/executor.h"
#include "foundation/thread_start.h"

namespace tavlo {
namespace {

// Stands for what a library keeps per thread: told when its thread ends.
struct PerThreadState {
    std::promise<void> *ended = nullptr;
    ~PerThreadState() {
        if (ended != nullptr) {
            ended->set_value();
        }
    }
};

void keepUntilThreadEnds(std::promise<void> &ended) {
    thread_local PerThreadState state;
    state.ended = &ended;
}

TEST(TransientThreadExecutor, RunsTasksInOrderOffTheCallerAndEndsItsThreadWhenIdle) {
    TransientThreadExecutor executor;
    std::vector<int> ran; // touched only by the worker until it is seen to end
    std::promise<std::thread::id> worker;
    std::promise<void> firstEnded;
    for (int task = 0; task < 5; ++task) {
        executor.execute([&, task] {
            ran.push_back(task);
            if (task == 0) {
                worker.set_value(std::this_thread::get_id());
                keepUntilThreadEnds(firstEnded);
            }
        });
    }
    EXPECT_NE(worker.get_future().get(), std::this_thread::get_id());
    // Its per-thread state goes once the queue is empty, without the executor going away.
    firstEnded.get_future().wait();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));

    // Work after the idle spell gets a thread of its own.
    std::promise<void> secondEnded;
    executor.execute([&] { keepUntilThreadEnds(secondEnded); });
    secondEnded.get_future().wait();
    EXPECT_EQ(executor.startedThreadCount(), 2u);
}

TEST(TransientThreadExecutor, DestructionRunsWhatIsQueued) {
    auto count = std::make_shared<int>(0);
    {
        TransientThreadExecutor executor;
        std::promise<void> release;
        auto released = release.get_future().share();
        executor.execute([released] { released.wait(); });
        for (int task = 0; task < 3; ++task) {
            executor.execute([count] { ++*count; });
        }
        release.set_value();
    }
    EXPECT_EQ(*count, 3);
}

TEST(ShortLivedThread, RunsTheWorkOffTheCallerAndReturnsOnceItsThreadHasEnded) {
    std::promise<void> ended;
    std::thread::id worker;
    std::vector<int> made;
    runOnShortLivedThread([&] {
        worker = std::this_thread::get_id();
        keepUntilThreadEnds(ended);
        made.assign({1, 2, 3});
    });
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(made, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ended.get_future().wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

} // namespace
} // namespace tavlo
