#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "foundation/clock.h"
#include "foundation/main_queue.h"

namespace tavlo {

// Where background work runs. Results go back to the main thread through MainQueue::post.
class Executor {
public:
    virtual ~Executor() = default;
    // Any thread.
    virtual void execute(std::function<void()> task) = 0;
    // Requested once the work handed here is no longer wanted (the program quits): long tasks
    // look at it between their steps and end early, leaving no result. The default is never
    // requested. Any thread.
    [[nodiscard]] virtual std::stop_token stopToken() const { return {}; }
};

// A fixed set of worker threads sharing one queue. Any thread; locks internally.
class ThreadPoolExecutor final : public Executor {
public:
    explicit ThreadPoolExecutor(std::size_t threadCount);
    ~ThreadPoolExecutor() override; // runs what is queued, then joins
    ThreadPoolExecutor(const ThreadPoolExecutor &) = delete;
    ThreadPoolExecutor &operator=(const ThreadPoolExecutor &) = delete;

    void execute(std::function<void()> task) override;

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_; // guarded by mutex_
    bool stopping_ = false;                   // guarded by mutex_
    std::vector<std::thread> workers_;
};

// Runs tasks in order on a thread that exists only while there is work: started by the first task
// after an idle spell, ended once the queue is empty. What the thread keeps for itself (font faces
// and caches a toolkit holds per thread) goes with it. Destruction runs what is queued, then joins.
// Any thread; locks internally.
class TransientThreadExecutor final : public Executor {
public:
    TransientThreadExecutor() = default;
    ~TransientThreadExecutor() override;
    TransientThreadExecutor(const TransientThreadExecutor &) = delete;
    TransientThreadExecutor &operator=(const TransientThreadExecutor &) = delete;

    void execute(std::function<void()> task) override;
    // How many threads were started so far; for tests.
    [[nodiscard]] std::size_t startedThreadCount() const;

private:
    void run();

    mutable std::mutex mutex_;
    std::deque<std::function<void()>> tasks_; // guarded by mutex_
    bool running_ = false;                    // guarded by mutex_
    std::size_t started_ = 0;                 // guarded by mutex_
    std::thread worker_;                      // guarded by mutex_
};

// Background work that may be dropped at quit: once stopped, tasks not yet begun do nothing and
// running ones find their stop token requested. The threads it runs on are ended by `join`, which
// waits only for the tasks already running, so that whatever they use may be destroyed after it
// returns. Any thread; locks internally.
class StoppableExecutor final : public Executor {
public:
    explicit StoppableExecutor(std::unique_ptr<Executor> threads);
    StoppableExecutor(const StoppableExecutor &) = delete;
    StoppableExecutor &operator=(const StoppableExecutor &) = delete;

    // Once joined, tasks are dropped.
    void execute(std::function<void()> task) override;
    [[nodiscard]] std::stop_token stopToken() const override { return stop_.get_token(); }
    void stop();
    // Stops, then ends the threads: destroys the executor they belong to, which returns once the
    // running tasks are done. Never from one of its own tasks.
    void join();

private:
    std::stop_source stop_;
    std::mutex mutex_;
    std::unique_ptr<Executor> threads_; // guarded by mutex_; null once joined
};

// A serial queue with timers of its own: file work and the delays that start it run here, so they
// go on while the main thread is busy or hung. Any thread.
class SerialQueue : public Executor {
public:
    // Runs `task` on the queue after `delay`, unless the handle is dropped or cancelled first.
    [[nodiscard]] virtual ScheduledTask executeAfter(std::chrono::nanoseconds delay,
                                                     std::function<void()> task) = 0;
    // Runs `task` after everything queued before it and waits for it. Never call from the queue
    // itself.
    virtual void sync(std::function<void()> task) = 0;
};

// One worker thread running tasks in order, and delayed tasks at their due time on the monotonic
// clock. Destruction runs what is queued and drops delayed tasks not yet due. Any thread; locks
// internally.
class SerialExecutor final : public SerialQueue {
public:
    explicit SerialExecutor(std::string name);
    ~SerialExecutor() override;
    SerialExecutor(const SerialExecutor &) = delete;
    SerialExecutor &operator=(const SerialExecutor &) = delete;

    void execute(std::function<void()> task) override;
    [[nodiscard]] ScheduledTask executeAfter(std::chrono::nanoseconds delay,
                                             std::function<void()> task) override;
    void sync(std::function<void()> task) override;
    [[nodiscard]] const std::string &name() const { return name_; }

private:
    struct State;
    struct DelayedTaskCanceller;
    void run();

    std::string name_;
    std::shared_ptr<State> state_; // shared with the cancellation handles
    std::thread worker_;
};

} // namespace tavlo
