/*
 * Runs a keyboard hook on a worker thread for as long as a start request stands. Callers change
 * the shared state under one mutex and signal the live hook; the worker creates, runs and destroys
 * it. Each request has an id, which the worker compares with the one it began with to tell a
 * failure from a stop or a replaced request. A worker that finishes while a request stands starts
 * a successor, after destroying its own hook, so two hooks never overlap.
 */
#include "input/event_tap_host.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#endif

#include "foundation/thread_start.h"

namespace tavlo {

struct EventTapHost::State : std::enable_shared_from_this<EventTapHost::State> {
    struct RequestedStart {
        std::uint64_t id = 0;
        EventHandler eventHandler;
        FailureHandler failureHandler;
    };

    std::shared_ptr<EventTapBackend> backend;
    mutable std::mutex mutex;
    std::condition_variable workerEnded;
    std::optional<RequestedStart> requestedStart; // guarded by mutex
    bool hasWorker = false;                       // guarded by mutex
    EventTapBackend::Tap *tap = nullptr;          // guarded by mutex; owned by the worker
    std::set<SwallowedKey> swallowedKeys;         // guarded by mutex
    std::string triggerCharacter;                 // guarded by mutex: its keys grabbed too
    bool capturePaused = false;                   // guarded by mutex
    std::uint64_t nextRequestId = 0;              // guarded by mutex
    // Every worker started and not yet joined; a worker may start its successor. The owner joins
    // them, so none is still ending (its stack, its thread-local state) once the host is gone.
    std::vector<std::thread> workers; // guarded by mutex

    void spawnWorkerLocked() {
        hasWorker = true;
        // The thread shares ownership of the state, and its first lock in work() waits until the
        // caller releases the mutex.
        workers.push_back(startThread([self = shared_from_this()] { self->work(); }));
    }

    // Workers whose work is over but which may still be on their way out; taken to be joined
    // outside the lock.
    [[nodiscard]] std::vector<std::thread> takeEndedWorkersLocked() {
        // While hasWorker is true the list is left alone, since joining a running worker could
        // block the caller for as long as its hook lives.
        return hasWorker ? std::vector<std::thread>{} : std::exchange(workers, {});
    }

    static void join(std::vector<std::thread> ended) {
        for (auto &worker : ended) {
            // A failure handler that calls start() runs on the ended worker, which then finds its
            // own thread in the list. A thread cannot join itself, so it is detached.
            if (worker.get_id() == std::this_thread::get_id()) {
                worker.detach();
            } else if (worker.joinable()) {
                worker.join();
            }
        }
    }

    void work() {
#if defined(__linux__)
        pthread_setname_np(pthread_self(), kThreadName);
#endif
        std::uint64_t identity = 0;
        {
            const std::lock_guard lock(mutex);
            if (!requestedStart) {
                hasWorker = false;
                workerEnded.notify_all();
                return;
            }
            identity = requestedStart->id;
        }
        auto created = backend->create();
        if (!created) {
            finish(true, identity);
            return;
        }
        {
            std::unique_lock lock(mutex);
            // The request may have changed during create(). If start() replaced request 1 with 2,
            // this hook is dropped and finish() starts a worker for 2.
            if (!requestedStart || requestedStart->id != identity) {
                lock.unlock();
                created.reset();
                finish(false, identity);
                return;
            }
            // Publishing the hook and passing on the stored settings under one lock means a
            // concurrent setter is either included here or reaches the hook itself.
            tap = created.get();
            created->setSwallowedKeys(swallowedKeys, triggerCharacter);
            created->setCapturePaused(capturePaused);
        }
        // stop() can reach the hook as soon as the lock is released, so a Tap has to honour a stop
        // that comes before run().
        created->run([this](const TapEvent &event) { return dispatch(event); });
        bool stillWanted = false;
        {
            const std::lock_guard lock(mutex);
            tap = nullptr;
            // After a retarget from request 1 to 2 the ids differ, so a hook that ends is not
            // reported as failed; finish() starts a new worker instead.
            stillWanted = requestedStart && requestedStart->id == identity;
        }
        created.reset();
        finish(stillWanted, identity);
    }

    EventDisposition dispatch(const TapEvent &event) {
        // The handler is copied and then called without the lock, so it can call back into the
        // host; the mutex is not recursive.
        EventHandler handler;
        {
            const std::lock_guard lock(mutex);
            if (requestedStart) {
                handler = requestedStart->eventHandler;
            }
        }
        return handler ? handler(event) : EventDisposition::forward;
    }

    void finish(bool failed, std::uint64_t identity) {
        FailureHandler failureHandler;
        {
            const std::lock_guard lock(mutex);
            if (failed && requestedStart && requestedStart->id == identity) {
                failureHandler = std::move(requestedStart->failureHandler);
                requestedStart.reset();
                swallowedKeys.clear();
                triggerCharacter.clear();
            }
            tap = nullptr;
            hasWorker = false;
            if (requestedStart) {
                spawnWorkerLocked();
            } else {
                workerEnded.notify_all();
            }
        }
        // hasWorker is already false here, so a handler that calls start() gets a fresh worker.
        if (failureHandler) {
            failureHandler();
        }
    }
};

EventTapHost::EventTapHost(std::shared_ptr<EventTapBackend> backend)
    : state_(std::make_shared<State>()) {
    state_->backend = std::move(backend);
}

EventTapHost::~EventTapHost() { stopAndJoin(); }

void EventTapHost::stopAndJoin() {
    stop();
    std::vector<std::thread> ended;
    {
        std::unique_lock lock(state_->mutex);
        // The failure handler may still be running when hasWorker turns false; the join below
        // waits for that as well.
        state_->workerEnded.wait(lock, [this] { return !state_->hasWorker; });
        ended = state_->takeEndedWorkersLocked();
    }
    State::join(std::move(ended));
}

void EventTapHost::start(EventHandler eventHandler, FailureHandler failureHandler) {
    std::vector<std::thread> ended;
    {
        const std::lock_guard lock(state_->mutex);
        state_->requestedStart = State::RequestedStart{
            ++state_->nextRequestId, std::move(eventHandler), std::move(failureHandler)};
        // If a worker is still winding down after stop(), nothing is spawned here; its finish()
        // sees the new request and starts the successor.
        if (!state_->hasWorker) {
            ended = state_->takeEndedWorkersLocked();
            state_->spawnWorkerLocked();
        }
    }
    State::join(std::move(ended));
}

void EventTapHost::stop() {
    EventTapBackend::Tap *tap = nullptr;
    {
        const std::lock_guard lock(state_->mutex);
        state_->requestedStart.reset();
        state_->swallowedKeys.clear();
        state_->triggerCharacter.clear();
        tap = state_->tap;
        // Stopping under the lock keeps the worker from destroying the hook meanwhile; Tap::stop
        // only signals the worker and never calls back.
        if (tap != nullptr) {
            tap->setSwallowedKeys({}, {});
            tap->stop();
        }
    }
}

void EventTapHost::setSwallowedKeys(std::set<SwallowedKey> keys, std::string triggerCharacter) {
    const std::lock_guard lock(state_->mutex);
    // Keys are kept only while a request stands, so start() has to come first; stop() and a
    // reported failure clear them.
    if (!state_->requestedStart) {
        keys.clear();
        triggerCharacter.clear();
    }
    state_->swallowedKeys = keys;
    state_->triggerCharacter = triggerCharacter;
    if (state_->tap != nullptr) {
        state_->tap->setSwallowedKeys(std::move(keys), std::move(triggerCharacter));
    }
}

void EventTapHost::setCapturePaused(bool paused) {
    const std::lock_guard lock(state_->mutex);
    // Unlike the keys, this setting survives stop() and is applied to the next hook.
    state_->capturePaused = paused;
    if (state_->tap != nullptr) {
        state_->tap->setCapturePaused(paused);
    }
}

bool EventTapHost::hasWorker() const {
    const std::lock_guard lock(state_->mutex);
    return state_->hasWorker;
}

bool EventTapHost::isInstalled() const {
    const std::lock_guard lock(state_->mutex);
    return state_->tap != nullptr;
}

} // namespace tavlo
