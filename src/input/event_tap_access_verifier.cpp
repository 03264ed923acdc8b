/*
 * Runs a probe on the executor queue and hands its answer to the current handler. start() sets the
 * handler and subscribes to changes but probes nothing itself; verify() and each announced change
 * queue a check. Queued checks hold the state weakly, so those left over once the verifier is gone
 * do nothing.
 */
#include "input/event_tap_access_verifier.h"

#include "foundation/executor.h"

namespace tavlo {

void SystemEventTapAccessVerifier::State::check() {
    // The probe runs outside the lock; only the handler copy is taken under it.
    const bool allowed = canCreateEventTap ? canCreateEventTap() : false;
    Handler current;
    {
        const std::lock_guard guard(lock);
        current = handler;
    }
    if (current) {
        current(allowed);
    }
}

SystemEventTapAccessVerifier::SystemEventTapAccessVerifier(std::function<bool()> canCreateEventTap,
                                                           Executor &queue, ChangeSubscription subscribe)
    : queue_(queue), subscribe_(std::move(subscribe)), state_(std::make_shared<State>()) {
    state_->canCreateEventTap = std::move(canCreateEventTap);
}

SystemEventTapAccessVerifier::~SystemEventTapAccessVerifier() { stop(); }

void SystemEventTapAccessVerifier::start(Handler handler) {
    {
        const std::lock_guard guard(state_->lock);
        state_->handler = std::move(handler);
    }
    const std::lock_guard guard(registrationLock_);
    // A second start() replaces the handler and keeps the existing subscription.
    if (!registration_.connected() && subscribe_) {
        registration_ = subscribe_([this, weak = std::weak_ptr<State>(state_)] {
            if (const auto state = weak.lock()) {
                queue_.execute([weak] {
                    if (const auto alive = weak.lock()) {
                        alive->check();
                    }
                });
            }
        });
    }
}

void SystemEventTapAccessVerifier::verify() {
    queue_.execute([weak = std::weak_ptr<State>(state_)] {
        if (const auto state = weak.lock()) {
            state->check();
        }
    });
}

void SystemEventTapAccessVerifier::stop() {
    Connection registration;
    {
        const std::lock_guard guard(registrationLock_);
        registration = std::move(registration_);
    }
    {
        const std::lock_guard guard(state_->lock);
        // A check still queued finds no handler and drops its answer; one that has already copied
        // the handler still delivers.
        state_->handler = nullptr;
    }
    // Moved out above so that disconnecting runs with neither lock held.
    registration.disconnect();
}

} // namespace tavlo
