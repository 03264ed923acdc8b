/*
 * Tasks wait in two stores behind one mutex: a first-in first-out list of immediate tasks and a
 * map of delayed tasks sorted by due time. The thread that calls runUntilIdle or advance drains
 * them, and advance moves the shared ManualClock as delayed tasks come due. A delayed task is tied
 * to the ScheduledTask handed back, whose canceller finds the entry again by its key. Tasks run
 * with the mutex released, so they may post, schedule or cancel on the same queue.
 */
#pragma once

#include "foundation/main_queue.h"
#include "support/manual_clock.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace tavlo {

// A main queue that runs nothing by itself. `runUntilIdle()` runs posted tasks; `advance(d)` moves the
// clock forward in steps, running each delayed task at its due time, in due order. Posting is
// thread-safe so tests of background work can post from other threads.
class ManualMainQueue final : public MainQueue {
public:
    explicit ManualMainQueue(ManualClock &clock) : clock_(clock), state_(std::make_shared<State>()) {}

    void post(std::function<void()> task) override {
        const std::lock_guard lock(state_->mutex);
        state_->immediate.push_back(std::move(task));
    }

    [[nodiscard]] ScheduledTask postAfter(std::chrono::nanoseconds delay, std::function<void()> task) override {
        // Even a delay of zero goes to the map, so such a task waits for advance; runUntilIdle
        // alone does not run it.
        const auto due = clock_.uptime() + std::chrono::duration_cast<MonotonicClock::duration>(delay);
        const std::lock_guard lock(state_->mutex);
        // The id keeps keys unique: two tasks due at the same instant both stay in the map and run
        // in the order they were scheduled.
        const auto id = ++state_->nextId;
        state_->delayed.emplace(Key{due, id}, std::move(task));
        return ScheduledTask(std::make_unique<Cancel>(state_, Key{due, id}));
    }

    // Runs posted tasks (and tasks they post) until none is left. Returns how many ran.
    std::size_t runUntilIdle() {
        std::size_t ran = 0;
        for (;;) {
            std::function<void()> task;
            {
                const std::lock_guard lock(state_->mutex);
                if (state_->immediate.empty()) {
                    break;
                }
                // Taken out under the lock but run after it: the mutex is not recursive, so a task
                // that posts would otherwise lock it twice.
                task = std::move(state_->immediate.front());
                state_->immediate.pop_front();
            }
            task();
            ++ran;
        }
        return ran;
    }

    // Advances the clock by `delta`, running due delayed tasks at their due times.
    void advance(std::chrono::nanoseconds delta) {
        // Fixed before any task runs. With a delta of 10 ms, a task due at 4 ms that schedules
        // another 3 ms later sees that one run too, at 7 ms, within the same call.
        const auto end = clock_.uptime() + std::chrono::duration_cast<MonotonicClock::duration>(delta);
        runUntilIdle();
        for (;;) {
            std::function<void()> task;
            {
                const std::lock_guard lock(state_->mutex);
                if (state_->delayed.empty() || state_->delayed.begin()->first.due > end) {
                    break;
                }
                auto first = state_->delayed.begin();
                // An overdue task, left behind when the clock was moved directly, runs at the
                // current time; the clock is not stepped back.
                if (first->first.due > clock_.uptime()) {
                    stepTo(first->first.due);
                }
                task = std::move(first->second);
                state_->delayed.erase(first);
            }
            task();
            runUntilIdle();
        }
        if (end > clock_.uptime()) {
            stepTo(end);
        }
        runUntilIdle();
    }

    [[nodiscard]] std::size_t pendingCount() const {
        const std::lock_guard lock(state_->mutex);
        return state_->immediate.size();
    }
    [[nodiscard]] std::size_t delayedCount() const {
        const std::lock_guard lock(state_->mutex);
        return state_->delayed.size();
    }

private:
    struct Key {
        MonotonicTime due;
        std::uint64_t id;
        bool operator<(const Key &other) const {
            return due != other.due ? due < other.due : id < other.id;
        }
    };
    struct State {
        mutable std::mutex mutex;
        std::deque<std::function<void()>> immediate;
        std::map<Key, std::function<void()>> delayed;
        std::uint64_t nextId = 0;
    };
    struct Cancel final : ScheduledTask::Canceller {
        Cancel(std::weak_ptr<State> state, Key key) : state(std::move(state)), key(key) {}
        void cancel() override {
            if (auto locked = state.lock()) {
                // Declared outside the locked block so that the task's captures are destroyed
                // after the mutex is released; their destructors may then use the queue.
                std::function<void()> dropped;
                {
                    const std::lock_guard lock(locked->mutex);
                    // A task that has already run or been cancelled is no longer in the map, so
                    // cancelling it does nothing.
                    if (auto found = locked->delayed.find(key); found != locked->delayed.end()) {
                        dropped = std::move(found->second);
                        locked->delayed.erase(found);
                    }
                }
            }
        }
        // Weak, so a ScheduledTask may outlive the queue; cancelling it then does nothing.
        std::weak_ptr<State> state;
        Key key;
    };

    void stepTo(MonotonicTime time) { clock_.advance(time - clock_.uptime()); }

    ManualClock &clock_;
    std::shared_ptr<State> state_;
};

} // namespace tavlo
