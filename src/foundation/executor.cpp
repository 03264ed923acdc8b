/*
 * Runs queued tasks on worker threads: in order with timers, on a shared pool, on a thread that
 * comes and goes with the work, or behind a wrapper that can drop what has not begun. The queues
 * share one pattern: execute() stores the task under a mutex, and the worker takes it out under
 * that mutex but runs it after releasing it, so a task may queue more work. Their destructors let
 * the immediate queue drain before joining.
 */
#include "foundation/executor.h"

#include <cstdint>
#include <future>
#include <map>
#include <utility>

#include "foundation/thread_start.h"

#if defined(__linux__)
#include <pthread.h>
#endif

namespace tavlo {

// Cancellation handles hold this weakly, so a handle may outlive the executor without keeping its
// tasks alive.
struct SerialExecutor::State {
    struct Key {
        MonotonicClock::time_point due;
        std::uint64_t id;
        bool operator<(const Key &other) const {
            // Two tasks due at the same instant run in the order they were scheduled, and the id
            // keeps their keys distinct in the map.
            return due != other.due ? due < other.due : id < other.id;
        }
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> immediate;  // guarded by mutex
    std::map<Key, std::function<void()>> delayed; // guarded by mutex
    std::uint64_t nextId = 0;                     // guarded by mutex
    bool stopping = false;                        // guarded by mutex
};

struct SerialExecutor::DelayedTaskCanceller final : ScheduledTask::Canceller {
    DelayedTaskCanceller(std::weak_ptr<State> state, State::Key key)
        : state(std::move(state)), key(key) {}
    // Does nothing once the executor is gone or the worker has taken the task out of the map; it
    // does not wait for a task already running.
    void cancel() override {
        const auto locked = state.lock();
        if (!locked) {
            return;
        }
        std::function<void()> dropped; // destroyed after the lock is released
        const std::lock_guard lock(locked->mutex);
        if (const auto found = locked->delayed.find(key); found != locked->delayed.end()) {
            // Destroying a task runs the destructors of its captures, which may cancel another
            // handle and so need this same mutex.
            dropped = std::move(found->second);
            locked->delayed.erase(found);
        }
    }
    std::weak_ptr<State> state;
    State::Key key;
};

// worker_ is declared last, so the name and the state exist before the thread enters run().
SerialExecutor::SerialExecutor(std::string name)
    : name_(std::move(name)), state_(std::make_shared<State>()),
      worker_(startThread([this] { run(); })) {}

SerialExecutor::~SerialExecutor() {
    {
        // Set under the mutex, so the worker cannot check the flag, miss the notification and then
        // sleep for good.
        const std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    worker_.join();
}

void SerialExecutor::execute(std::function<void()> task) {
    {
        const std::lock_guard lock(state_->mutex);
        state_->immediate.push_back(std::move(task));
    }
    state_->wake.notify_one();
}

ScheduledTask SerialExecutor::executeAfter(std::chrono::nanoseconds delay,
                                           std::function<void()> task) {
    const auto due =
        MonotonicClock::now() + std::chrono::duration_cast<MonotonicClock::duration>(delay);
    State::Key key{};
    {
        const std::lock_guard lock(state_->mutex);
        key = State::Key{due, ++state_->nextId};
        state_->delayed.emplace(key, std::move(task));
    }
    // The worker may be sleeping towards a later deadline; waking it makes it look for the
    // earliest one again.
    state_->wake.notify_one();
    return ScheduledTask(std::make_unique<DelayedTaskCanceller>(state_, key));
}

void SerialExecutor::sync(std::function<void()> task) {
    std::promise<void> done;
    auto finished = done.get_future();
    // Capturing by reference works because the wait below keeps this frame alive until the task
    // has run.
    execute([&] {
        task();
        done.set_value();
    });
    finished.wait();
}

void SerialExecutor::run() {
#if defined(__linux__)
    // The last part of the label, as much as a thread name holds: it tells the queues apart in
    // a process monitor and in the program benchmark's figures per thread.
    constexpr std::size_t kThreadNameLength = 15;
    // "app.thumbnail-generation" becomes "thumbnail-gener". Linux refuses names over 15 characters
    // instead of shortening them, hence the cut.
    const auto dot = name_.rfind('.');
    const auto shortName =
        name_.substr(dot == std::string::npos ? 0 : dot + 1).substr(0, kThreadNameLength);
    if (!shortName.empty()) {
        pthread_setname_np(pthread_self(), shortName.c_str());
    }
#endif
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(state_->mutex);
            for (;;) {
                // Checked before the stop flag, so everything queued still runs at destruction,
                // and before the timers, so a delayed task that is due waits until this queue is
                // empty.
                if (!state_->immediate.empty()) {
                    task = std::move(state_->immediate.front());
                    state_->immediate.pop_front();
                    break;
                }
                if (state_->stopping) {
                    return;
                }
                if (state_->delayed.empty()) {
                    state_->wake.wait(lock);
                    continue;
                }
                const auto first = state_->delayed.begin();
                if (first->first.due <= MonotonicClock::now()) {
                    task = std::move(first->second);
                    state_->delayed.erase(first);
                    break;
                }
                // A copy: while the wait has the lock released, a cancel may erase the entry.
                const auto due = first->first.due;
                // Whether the deadline passed, new work came or the entry was cancelled, the loop
                // starts over and decides from the current state.
                state_->wake.wait_until(lock, due);
            }
        }
        task();
    }
}

ThreadPoolExecutor::ThreadPoolExecutor(std::size_t threadCount) {
    // Without a worker, tasks would be queued and never run.
    if (threadCount == 0) {
        threadCount = 1;
    }
    for (std::size_t i = 0; i < threadCount; ++i) {
        workers_.push_back(startThread([this] { run(); }));
    }
}

ThreadPoolExecutor::~ThreadPoolExecutor() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto &worker : workers_) {
        worker.join();
    }
}

void ThreadPoolExecutor::execute(std::function<void()> task) {
    {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void ThreadPoolExecutor::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // An empty queue after the wait means stopping, so the workers leave only once the
            // queue has drained.
            if (tasks_.empty()) {
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

StoppableExecutor::StoppableExecutor(std::unique_ptr<Executor> threads)
    : threads_(std::move(threads)) {}

void StoppableExecutor::execute(std::function<void()> task) {
    // Held across the hand-over, so join() cannot take the threads away between the check and the
    // call.
    const std::lock_guard lock(mutex_);
    if (!threads_) {
        return;
    }
    // The token is looked at when the task's turn comes, not when it is queued, so a stop reaches
    // tasks already waiting.
    threads_->execute([stop = stop_.get_token(), task = std::move(task)] {
        if (!stop.stop_requested()) {
            task();
        }
    });
}

void StoppableExecutor::stop() { stop_.request_stop(); }

void StoppableExecutor::join() {
    // Stopping first makes waiting tasks return at once when a worker reaches them.
    stop();
    std::unique_ptr<Executor> threads;
    {
        const std::lock_guard lock(mutex_);
        // Leaves threads_ null, which is what makes execute() drop tasks from here on; a second
        // join finds nothing to end.
        threads = std::move(threads_);
    }
    // Outside the lock: a running task may still hand out work, which is dropped.
    threads.reset();
}

TransientThreadExecutor::~TransientThreadExecutor() {
    std::thread last;
    {
        const std::lock_guard lock(mutex_);
        // Taken out under the lock but joined outside it, since the worker needs the mutex to
        // leave its loop.
        last = std::move(worker_);
    }
    // The worker leaves only with an empty queue, and nothing queues during destruction.
    if (last.joinable()) {
        last.join();
    }
}

void TransientThreadExecutor::execute(std::function<void()> task) {
    // Assigning over a joinable std::thread terminates the program, so the old handle moves here
    // before worker_ gets the new thread.
    std::thread finished;
    {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        // A worker still marked as running will look at the queue again before it leaves, so it
        // finds this task.
        if (running_) {
            return;
        }
        // The previous worker has left its loop; it is joined below, outside the lock.
        finished = std::move(worker_);
        running_ = true;
        ++started_;
        // The new thread may start at once but waits at the mutex until this block ends.
        worker_ = startThread([this] { run(); });
    }
    if (finished.joinable()) {
        finished.join();
    }
}

std::size_t TransientThreadExecutor::startedThreadCount() const {
    const std::lock_guard lock(mutex_);
    return started_;
}

void TransientThreadExecutor::run() {
    for (;;) {
        std::function<void()> task;
        {
            const std::lock_guard lock(mutex_);
            if (tasks_.empty()) {
                // Cleared under the same lock as the emptiness check: a task is either seen here
                // or finds the flag false and starts a new thread.
                running_ = false;
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

} // namespace tavlo
