#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavlo {

// Where background work runs. Results go back to the main thread through MainQueue::post.
class Executor {
public:
    virtual ~Executor() = default;
    // Any thread.
    virtual void execute(std::function<void()> task) = 0;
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

// One worker thread running tasks in order: a serial queue. Any thread; locks internally.
class SerialExecutor final : public Executor {
public:
    explicit SerialExecutor(std::string name) : name_(std::move(name)) {}
    SerialExecutor(const SerialExecutor &) = delete;
    SerialExecutor &operator=(const SerialExecutor &) = delete;

    void execute(std::function<void()> task) override { worker_.execute(std::move(task)); }
    // Runs `task` after everything queued before it and waits for it. Never call from the worker itself.
    void sync(std::function<void()> task);
    [[nodiscard]] const std::string &name() const { return name_; }

private:
    std::string name_;
    ThreadPoolExecutor worker_{1}; // one thread keeps the order; destroyed first, so queued work runs
};

} // namespace tavlo
