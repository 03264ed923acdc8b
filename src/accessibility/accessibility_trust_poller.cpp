/*
 * Repeats a permission check on a serial queue with a one-shot timer that re-arms itself, handing
 * the answers to the current handler. The state sits in a shared block that queued work holds only
 * weakly, so work that runs late does not keep it alive. Handler, ticking flag and timer change
 * under one lock, while the check and the handler run outside it.
 */
#include "accessibility/accessibility_trust_poller.h"

namespace tavlo {

SystemAccessibilityTrustPoller::SystemAccessibilityTrustPoller(
    const AccessibilityPermissionChecking &permissionChecker, std::chrono::milliseconds interval,
    SerialQueue &queue)
    : state_(std::make_shared<State>(permissionChecker, interval, queue)) {}

SystemAccessibilityTrustPoller::~SystemAccessibilityTrustPoller() { stop(); }

void SystemAccessibilityTrustPoller::State::poll() {
    // Every tick asks anew: nothing learned by an earlier tick stands in for the desktop's answer.
    const auto answer = permissionChecker.checkTrust();
    Handler current;
    {
        // Copied under the lock but called after it is released, so a handler may itself call
        // start or stop without deadlocking on the non-recursive mutex.
        const std::lock_guard guard(lock);
        current = handler;
    }
    if (current) {
        current(answer);
    }
}

void SystemAccessibilityTrustPoller::State::scheduleTick(const std::weak_ptr<State> &self) {
    timer = queue.executeAfter(interval, [self] {
        const auto state = self.lock();
        if (!state) {
            return;
        }
        {
            // Re-armed before the read, so a handler that stops the poller cancels the next tick.
            const std::lock_guard guard(state->lock);
            if (!state->ticking) {
                return;
            }
            state->scheduleTick(self);
        }
        state->poll();
    });
}

void SystemAccessibilityTrustPoller::start(Handler handler) {
    const std::lock_guard guard(state_->lock);
    state_->handler = std::move(handler);
    // While ticking, a start only swaps the handler; arming again would run a second timer chain
    // beside the first.
    if (state_->ticking) {
        return;
    }
    state_->ticking = true;
    state_->scheduleTick(state_);
}

void SystemAccessibilityTrustPoller::pollNow() {
    const std::weak_ptr<State> weak = state_;
    state_->queue.execute([weak] {
        if (const auto state = weak.lock()) {
            state->poll();
        }
    });
}

void SystemAccessibilityTrustPoller::stop() {
    ScheduledTask timer;
    {
        const std::lock_guard guard(state_->lock);
        timer = std::move(state_->timer);
        state_->ticking = false;
        state_->handler = nullptr;
    }
    // Moved out first, so the cancel runs without the lock, which a tick under way may be waiting
    // for.
    timer.cancel();
}

} // namespace tavlo
