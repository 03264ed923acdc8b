#pragma once

#include "foundation/main_queue.h"
#include "input/event_tap_hosting.h"

namespace tavlo {

// One cancellable delayed action on the main queue; scheduling again replaces the pending one.
// Main thread.
class SystemEventTapRecoveryScheduler final : public EventTapRecoveryScheduling {
public:
    explicit SystemEventTapRecoveryScheduler(MainQueue &mainQueue) : mainQueue_(mainQueue) {}

    void schedule(std::chrono::nanoseconds delay, std::function<void()> action) override {
        pending_.cancel();
        pending_ = mainQueue_.postAfter(delay, std::move(action));
    }
    void cancel() override { pending_.cancel(); }

private:
    MainQueue &mainQueue_;
    ScheduledTask pending_;
};

} // namespace tavlo
