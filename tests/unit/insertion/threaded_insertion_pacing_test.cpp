/*
 * Checks how a worker thread hands work to the main thread and sleeps, and how a stop or shutdown
 * ends either wait. The test thread plays the main thread, so queued work runs only when it pumps
 * the queue. Results are plain variables, read only after the worker is joined.
 */
#include "insertion/threaded_insertion_pacing.h"

#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tavlo {
namespace {

using std::chrono::seconds;

struct PacingFixture {
    // Runs the main queue on this thread until `done`.
    void pumpUntil(const std::atomic<bool> &done) {
        while (!done) {
            queue.runUntilIdle();
            std::this_thread::yield();
        }
    }
    // Order matters: the queue refers to the clock and the pacing to the queue, so each is built
    // after, and destroyed before, what it uses.
    ManualClock clock;
    ManualMainQueue queue{clock};
    ThreadedInsertionPacing pacing{queue};
};

TEST(ThreadedInsertionPacing, RunsWorkOnTheMainThreadWhileTheWorkerWaits) {
    PacingFixture f;
    std::atomic<bool> finished{false};
    std::thread::id ranOn;
    bool answered = false;
    std::jthread worker([&] {
        answered = f.pacing.onMain([&] { ranOn = std::this_thread::get_id(); }, std::stop_token{});
        finished = true;
    });
    // Joining without pumping first would deadlock, as the worker waits for work only this thread
    // runs.
    f.pumpUntil(finished);
    worker.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(ThreadedInsertionPacing, AStopWithdrawsATripThatHasNotRun) {
    PacingFixture f;
    std::stop_source stop;
    std::atomic<bool> finished{false};
    bool ran = false;
    bool answered = true;
    std::jthread worker([&] {
        answered = f.pacing.onMain([&] { ran = true; }, stop.get_token());
        finished = true;
    });
    // The stop must find the trip queued but not run, so this loop only watches the queue.
    while (f.queue.pendingCount() == 0) {
        std::this_thread::yield();
    }
    stop.request_stop();
    worker.join();
    f.queue.runUntilIdle(); // the withdrawn trip does nothing
    EXPECT_TRUE(finished);
    EXPECT_FALSE(answered);
    EXPECT_FALSE(ran);
}

TEST(ThreadedInsertionPacing, WaitsEndAtOnceOnAStopOrAShutdown) {
    PacingFixture f;
    std::stop_source stop;
    bool slept = true;
    std::jthread sleeper([&] { slept = f.pacing.sleep(seconds{3600}, stop.get_token()); });
    // May land before or during the sleep; both must give false.
    stop.request_stop();
    sleeper.join();
    EXPECT_FALSE(slept);

    bool afterShutdown = true;
    // An empty token can never stop, so only the shutdown can end this hour.
    std::jthread second([&] { afterShutdown = f.pacing.sleep(seconds{3600}, std::stop_token{}); });
    f.pacing.shutDown();
    second.join();
    EXPECT_FALSE(afterShutdown);
    EXPECT_FALSE(f.pacing.onMain([] {}, std::stop_token{}));
    EXPECT_EQ(f.queue.pendingCount(), 0U);
}

} // namespace
} // namespace tavlo
