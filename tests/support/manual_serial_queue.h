#pragma once

#include "foundation/executor.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

namespace tavlo {

// A serial queue for tests: tasks run at once on the calling thread; delayed tasks wait until
// `advance(d)` moves the clock past their due time, independently of any main queue (so a test can
// leave the main thread "hung" while this queue's timers run).
class ManualSerialQueue final : public SerialQueue {
public:
    explicit ManualSerialQueue(ManualClock &clock) : timers_(clock) {}

    void execute(std::function<void()> task) override { task(); }
    [[nodiscard]] ScheduledTask executeAfter(std::chrono::nanoseconds delay,
                                             std::function<void()> task) override {
        return timers_.postAfter(delay, std::move(task));
    }
    void sync(std::function<void()> task) override { task(); }

    void advance(std::chrono::nanoseconds delta) { timers_.advance(delta); }
    [[nodiscard]] std::size_t delayedCount() const { return timers_.delayedCount(); }

private:
    ManualMainQueue timers_;
};

} // namespace tavlo
