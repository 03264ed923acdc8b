#include "insertion/threaded_insertion_pacing.h"

#include "foundation/main_queue.h"

#include <condition_variable>
#include <mutex>

namespace tavlo {

struct ThreadedInsertionPacing::Shared {
    std::mutex mutex;
    std::condition_variable_any changed;
    bool shutDown = false; // guarded by mutex
};

namespace {

// One trip to the main thread.
struct Trip {
    enum class State { waiting, running, done, withdrawn };
    std::mutex mutex;
    std::condition_variable_any changed;
    State state = State::waiting; // guarded by mutex
};

} // namespace

ThreadedInsertionPacing::ThreadedInsertionPacing(MainQueue &mainQueue)
    : mainQueue_(mainQueue), shared_(std::make_shared<Shared>()) {}

bool ThreadedInsertionPacing::sleep(std::chrono::milliseconds delay, const std::stop_token &stop) {
    std::unique_lock lock(shared_->mutex);
    if (delay.count() > 0) {
        (void)shared_->changed.wait_for(lock, stop, delay, [&] { return shared_->shutDown; });
    }
    return !stop.stop_requested() && !shared_->shutDown;
}

bool ThreadedInsertionPacing::onMain(const std::function<void()> &work, const std::stop_token &stop) {
    {
        const std::lock_guard lock(shared_->mutex);
        if (shared_->shutDown || stop.stop_requested()) {
            return false;
        }
    }
    auto trip = std::make_shared<Trip>();
    // `work` lives on the worker's stack: the main thread only touches it while the worker waits below.
    mainQueue_.post([trip, &work] {
        {
            const std::lock_guard lock(trip->mutex);
            if (trip->state != Trip::State::waiting) {
                return;
            }
            trip->state = Trip::State::running;
        }
        work();
        {
            const std::lock_guard lock(trip->mutex);
            trip->state = Trip::State::done;
        }
        trip->changed.notify_all();
    });
    std::unique_lock lock(trip->mutex);
    const auto isOver = [&] {
        if (trip->state == Trip::State::done) {
            return true;
        }
        if (trip->state == Trip::State::waiting) {
            const std::lock_guard sharedLock(shared_->mutex);
            if (shared_->shutDown || stop.stop_requested()) {
                trip->state = Trip::State::withdrawn;
                return true;
            }
        }
        return false;
    };
    // Woken by the main thread when done, and polled briefly so a stop or a shutdown is seen.
    while (!isOver()) {
        (void)trip->changed.wait_for(lock, std::chrono::milliseconds{5}, [&] { return trip->state == Trip::State::done; });
    }
    return trip->state == Trip::State::done;
}

void ThreadedInsertionPacing::shutDown() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->shutDown = true;
    }
    shared_->changed.notify_all();
}

} // namespace tavlo
