#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace tavlo {

// The handle of a delayed task. Dropping it or calling cancel() stops a task that has not run yet;
// main thread only, like postAfter().
class [[nodiscard]] ScheduledTask {
public:
    struct Canceller {
        virtual ~Canceller() = default;
        virtual void cancel() = 0;
    };

    ScheduledTask() = default;
    explicit ScheduledTask(std::unique_ptr<Canceller> canceller) : canceller_(std::move(canceller)) {}
    ScheduledTask(ScheduledTask &&) noexcept = default;
    ScheduledTask &operator=(ScheduledTask &&other) noexcept {
        if (this != &other) {
            cancel();
            canceller_ = std::move(other.canceller_);
        }
        return *this;
    }
    ~ScheduledTask() { cancel(); }

    void cancel() {
        if (canceller_) {
            canceller_->cancel();
            canceller_.reset();
        }
    }
    [[nodiscard]] bool isScheduled() const { return canceller_ != nullptr; }

private:
    std::unique_ptr<Canceller> canceller_;
};

// The main thread's run loop. The program's is backed by the Qt event loop; tests use
// ManualMainQueue, which runs nothing until told to.
class MainQueue {
public:
    virtual ~MainQueue() = default;
    // Any thread: runs `task` on the main thread soon, in posting order.
    virtual void post(std::function<void()> task) = 0;
    // Main thread: runs `task` on the main thread after `delay`, unless the handle is dropped first.
    [[nodiscard]] virtual ScheduledTask postAfter(std::chrono::nanoseconds delay,
                                                  std::function<void()> task) = 0;
};

} // namespace tavlo
