/*
 * Checks how a host runs an event hook on a worker thread: replacing handlers, stopping, joining,
 * reporting failures and passing settings on to the hook. A scripted backend stands in for the
 * real hook and shares one mutex and condition variable between the test thread and the workers.
 * An event goes from deliver into the queue, through the running tap's dispatch to the handler,
 * and its disposition comes back to the waiting test. Tests wait for a run to begin before they
 * act on it, since starting a host only sets the worker going.
 */
#include "input/event_tap_host.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

// Counts the threads that have ended, told by state each thread keeps for itself.
struct ThreadEnd {
    // Stays null until countThreadEnd sets it; the destructor then has nothing to count.
    std::atomic<int> *ended = nullptr;
    ~ThreadEnd() {
        if (ended != nullptr) {
            ++*ended;
        }
    }
};

// The thread_local object is created when a thread first comes through here and destroyed as that
// thread exits. The count therefore rises after run has returned, which tells a finished thread
// from one that has merely left its loop.
void countThreadEnd(std::atomic<int> &ended) {
    thread_local ThreadEnd end;
    end.ended = &ended;
}

// A hook the test feeds: `deliver` hands an event to the running hook's dispatch on the worker
// thread, `stop` ends its run. Creation can be made to fail. The test waits on conditions, never on
// time.
class ScriptedBackend final : public EventTapBackend {
public:
    class ScriptedTap final : public Tap {
    public:
        explicit ScriptedTap(ScriptedBackend &backend) : backend_(backend) {}
        // Runs on the worker and holds the backend's mutex except while waiting or dispatching. It
        // goes on until this tap is stopped or the backend's endRun is set.
        void run(const std::function<EventDisposition(const TapEvent &)> &dispatch) override {
            countThreadEnd(backend_.threadsEnded);
            std::unique_lock lock(backend_.mutex);
            ++backend_.running;
            backend_.changed.notify_all();
            for (;;) {
                backend_.changed.wait(
                    lock, [&] { return stopped_ || !backend_.queued.empty() || backend_.endRun; });
                // Checked before the queue is read, so an event still waiting when the tap is
                // stopped stays in the backend for a later tap.
                if (stopped_ || backend_.endRun) {
                    break;
                }
                const auto event = backend_.queued.front();
                backend_.queued.erase(backend_.queued.begin());
                // The handler must run unlocked: the backend's mutex is not recursive, so a
                // handler that led back to stop or a setter would deadlock.
                lock.unlock();
                const auto disposition = dispatch(event);
                lock.lock();
                backend_.dispositions.push_back(disposition);
                backend_.changed.notify_all();
            }
            // The flag belongs to the backend, not to this tap; left set, it would end the next
            // tap's run at once.
            backend_.endRun = false;
            --backend_.running;
            backend_.changed.notify_all();
        }
        void stop() override {
            const std::lock_guard lock(backend_.mutex);
            // Kept per tap, so stopping an old tap cannot end the run of its successor. Set before
            // run begins, it makes run return without dispatching.
            stopped_ = true;
            backend_.changed.notify_all();
        }
        void setSwallowedKeys(std::set<SwallowedKey> keys, std::string triggerCharacter) override {
            const std::lock_guard lock(backend_.mutex);
            // Stored in the backend so that a test can still read the last values after the tap is
            // gone.
            backend_.swallowed = std::move(keys);
            backend_.triggerCharacter = std::move(triggerCharacter);
        }
        void setCapturePaused(bool paused) override {
            const std::lock_guard lock(backend_.mutex);
            backend_.paused = paused;
        }

    private:
        ScriptedBackend &backend_;
        bool stopped_ = false; // guarded by backend_.mutex
    };

    // Counts failed attempts too; a null result is how the backend reports that no hook could be
    // made.
    std::unique_ptr<Tap> create() override {
        const std::lock_guard lock(mutex);
        ++created;
        changed.notify_all();
        if (failCreation) {
            return nullptr;
        }
        return std::make_unique<ScriptedTap>(*this);
    }

    // Blocks until a tap has answered, so a tap must be running or on its way. The answer is
    // recognised by the list growing, for example from 0 to 1 entries, which works for one
    // delivery at a time.
    EventDisposition deliver(KeyCode code) {
        std::unique_lock lock(mutex);
        const auto before = dispositions.size();
        TapEvent event;
        event.keyCode = code;
        queued.push_back(event);
        changed.notify_all();
        changed.wait(lock, [&] { return dispositions.size() > before; });
        return dispositions.back();
    }
    // Waits for an exact count. Zero also holds before the first run begins, so waiting for 0
    // proves an end only after a wait for 1. It shows that run is over, not that the thread has
    // exited.
    void waitRunning(int count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return running == count; });
    }
    // The hook ends by itself (the connection dropped) while still wanted.
    void endCurrentRun() {
        const std::lock_guard lock(mutex);
        endRun = true;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<TapEvent> queued;               // guarded by mutex
    std::vector<EventDisposition> dispositions; // guarded by mutex
    std::set<SwallowedKey> swallowed;           // guarded by mutex
    std::string triggerCharacter;               // guarded by mutex
    int running = 0;                            // guarded by mutex
    int created = 0;                            // guarded by mutex
    bool failCreation = false;                  // guarded by mutex
    bool endRun = false;                        // guarded by mutex
    bool paused = false;                        // guarded by mutex
    std::atomic<int> threadsEnded{0};
};

// Counts failure reports that may arrive from a worker thread. waitFor accepts more than it asks
// for, so tests read count afterwards to catch an extra report.
class Failures {
public:
    void report() {
        const std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    void waitFor(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return count_ >= count; });
    }
    int count() {
        const std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

TEST(EventTapHost, HandsEventsToCurrentHandlerAndRetargetsOnSecondStart) {
    auto backend = std::make_shared<ScriptedBackend>();
    Failures failures;
    {
        // The inner block destroys the host before the failures are counted, so a report made
        // during its destruction would show as well.
        EventTapHost host(backend);
        host.start([](const TapEvent &) { return EventDisposition::consume; },
                   [&] { failures.report(); });
        backend->waitRunning(1);
        EXPECT_EQ(backend->deliver(10), EventDisposition::consume);
        host.start([](const TapEvent &) { return EventDisposition::forward; },
                   [&] { failures.report(); });
        EXPECT_EQ(backend->deliver(11), EventDisposition::forward);
        EXPECT_EQ(backend->created, 1); // retargeted, not recreated
        host.stop();
        backend->waitRunning(0);
    }
    EXPECT_EQ(failures.count(), 0);
}

// After stopAndJoin no handler runs and no worker is left, not even one on its way out: what the
// handler points at, and what the process tears down at exit, may go.
TEST(EventTapHost, StopAndJoinReturnsOnceTheWorkerHasEnded) {
    auto backend = std::make_shared<ScriptedBackend>();
    EventTapHost host(backend);
    host.start([](const TapEvent &) { return EventDisposition::forward; }, [] {});
    backend->waitRunning(1);
    EXPECT_TRUE(host.hasWorker());
    host.stopAndJoin();
    EXPECT_FALSE(host.hasWorker());
    EXPECT_FALSE(host.isInstalled());
    // Read with no wait in between: the thread's end must already have been counted when
    // stopAndJoin returns.
    EXPECT_EQ(backend->threadsEnded, 1);
    // A restart after a stop, and the workers it leaves, end the same way.
    host.start([](const TapEvent &) { return EventDisposition::forward; }, [] {});
    backend->waitRunning(1);
    host.stop();
    backend->waitRunning(0);
    host.start([](const TapEvent &) { return EventDisposition::forward; }, [] {});
    backend->waitRunning(1);
    host.stopAndJoin();
    // One thread from the first start and two from the restarts. The second was only stopped, so
    // the final join has to cover it too.
    EXPECT_EQ(backend->threadsEnded, 3);
    const std::lock_guard lock(backend->mutex);
    EXPECT_EQ(backend->running, 0);
}

TEST(EventTapHost, StopThenStartServesNewRequestWithFreshHook) {
    auto backend = std::make_shared<ScriptedBackend>();
    Failures failures;
    EventTapHost host(backend);
    host.start([](const TapEvent &) { return EventDisposition::consume; },
               [&] { failures.report(); });
    backend->waitRunning(1);
    host.stop();
    // Started with no wait after the stop, so the old worker may still be winding down. A forward
    // answer shows that the event reached the new handler, and two creations show that the old tap
    // was not reused.
    host.start([](const TapEvent &) { return EventDisposition::forward; },
               [&] { failures.report(); });
    EXPECT_EQ(backend->deliver(12), EventDisposition::forward);
    EXPECT_EQ(backend->created, 2);
    EXPECT_EQ(failures.count(), 0);
}

TEST(EventTapHost, CreationFailureIsReportedOnceAndDropsRequest) {
    auto backend = std::make_shared<ScriptedBackend>();
    backend->failCreation = true;
    Failures failures;
    EventTapHost host(backend);
    host.start([](const TapEvent &) { return EventDisposition::forward; },
               [&] { failures.report(); });
    failures.waitFor(1);
    host.stop(); // nothing left to stop
    EXPECT_EQ(failures.count(), 1);
    EXPECT_FALSE(host.isInstalled());
}

TEST(EventTapHost, HookEndingWhileWantedIsReported) {
    auto backend = std::make_shared<ScriptedBackend>();
    Failures failures;
    EventTapHost host(backend);
    host.start([](const TapEvent &) { return EventDisposition::forward; },
               [&] { failures.report(); });
    backend->waitRunning(1);
    // The host was not asked to stop, so this end of the run has to count as a failure.
    backend->endCurrentRun();
    failures.waitFor(1);
    EXPECT_EQ(failures.count(), 1);
}

TEST(EventTapHost, SwallowedKeysReachRunningHookAndClearOnStop) {
    auto backend = std::make_shared<ScriptedBackend>();
    EventTapHost host(backend);
    host.start([](const TapEvent &) { return EventDisposition::forward; }, [] {});
    backend->waitRunning(1);
    host.setSwallowedKeys({{116, 0}}, ":");
    {
        // The block frees the mutex before host.stop, which leads to ScriptedTap::stop and would
        // otherwise wait for it forever.
        const std::lock_guard lock(backend->mutex);
        EXPECT_EQ(backend->swallowed, (std::set<SwallowedKey>{{116, 0}}));
        EXPECT_EQ(backend->triggerCharacter, ":");
    }
    host.stop();
    backend->waitRunning(0);
    const std::lock_guard lock(backend->mutex);
    // These values live in the backend and outlast the tap, so they are empty only because the
    // host cleared them, not because the tap went away.
    EXPECT_TRUE(backend->swallowed.empty());
    EXPECT_EQ(backend->triggerCharacter, "");
}

TEST(EventTapHost, PauseReachesHookCreatedLater) {
    auto backend = std::make_shared<ScriptedBackend>();
    EventTapHost host(backend);
    host.setCapturePaused(true); // locked before the hook exists
    host.start([](const TapEvent &) { return EventDisposition::forward; }, [] {});
    backend->waitRunning(1);
    {
        const std::lock_guard lock(backend->mutex);
        // The backend starts out unpaused, so true here means the host remembered the earlier call
        // and passed it to the new tap.
        EXPECT_TRUE(backend->paused);
    }
    host.setCapturePaused(false);
    const std::lock_guard lock(backend->mutex);
    EXPECT_FALSE(backend->paused);
}

} // namespace
} // namespace tavlo
