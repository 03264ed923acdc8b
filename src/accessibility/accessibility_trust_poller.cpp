#include "accessibility/accessibility_trust_poller.h"

namespace tavlo {

SystemAccessibilityTrustPoller::SystemAccessibilityTrustPoller(const AccessibilityPermissionChecking &permissionChecker,
                                                               std::chrono::milliseconds interval, Executor &queue,
                                                               RepeatingTimerFactory &timerFactory)
    : interval_(interval), queue_(queue), timerFactory_(timerFactory),
      state_(std::make_shared<State>(permissionChecker)) {}

SystemAccessibilityTrustPoller::~SystemAccessibilityTrustPoller() { stop(); }

void SystemAccessibilityTrustPoller::State::poll() {
    const bool trusted = permissionChecker.isTrusted();
    Handler current;
    {
        const std::lock_guard guard(lock);
        current = handler;
    }
    if (current) {
        current(trusted);
    }
}

void SystemAccessibilityTrustPoller::start(Handler handler) {
    std::unique_lock guard(state_->lock);
    state_->handler = std::move(handler);
    if (state_->timer) {
        return;
    }
    guard.unlock();
    // Created outside the lock: a tick must never wait for the lock while the timer is being built.
    const std::weak_ptr<State> weak = state_;
    auto timer = timerFactory_.start(interval_, [weak, &queue = queue_] {
        queue.execute([weak] {
            if (const auto state = weak.lock()) {
                state->poll();
            }
        });
    });
    guard.lock();
    if (!state_->timer) {
        state_->timer = std::move(timer);
    }
}

void SystemAccessibilityTrustPoller::pollNow() {
    const std::weak_ptr<State> weak = state_;
    queue_.execute([weak] {
        if (const auto state = weak.lock()) {
            state->poll();
        }
    });
}

void SystemAccessibilityTrustPoller::stop() {
    std::unique_ptr<RepeatingTimer> timer;
    {
        const std::lock_guard guard(state_->lock);
        timer = std::move(state_->timer);
        state_->handler = nullptr;
    }
    timer.reset();
}

} // namespace tavlo
