#pragma once

#include "foundation/executor.h"

#include <deque>
#include <stop_token>

namespace tavlo {

// Runs each task at once on the calling thread.
class InlineExecutor final : public Executor {
public:
    void execute(std::function<void()> task) override { task(); }
};

// Keeps tasks until the test runs them, so a test can look at the state in between.
class SteppedExecutor final : public Executor {
public:
    void execute(std::function<void()> task) override { tasks_.push_back(std::move(task)); }
    // Runs the oldest task; returns false if there was none.
    bool runOne() {
        if (tasks_.empty()) {
            return false;
        }
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        task();
        return true;
    }
    std::size_t runAll() {
        std::size_t ran = 0;
        while (runOne()) {
            ++ran;
        }
        return ran;
    }
    [[nodiscard]] std::size_t pendingCount() const { return tasks_.size(); }

    // As a quit does: tasks still run, and find their stop token requested. Any thread.
    void requestStop() { stop_.request_stop(); }
    [[nodiscard]] std::stop_token stopToken() const override { return stop_.get_token(); }

private:
    std::deque<std::function<void()>> tasks_;
    std::stop_source stop_;
};

} // namespace tavlo
