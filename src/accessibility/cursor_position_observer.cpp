/*
 * Turns selection-change notifications for one element at a time into a delayed call to the
 * delegate. start() must come first, since observe() is ignored before it; each notification then
 * goes through the main queue to a 50 ms timer, and the delegate is called when that runs out.
 * After stop(), observing needs a new start().
 */
#include "accessibility/cursor_position_observer.h"

namespace tavlo {

CursorPositionObserver::CursorPositionObserver(AccessibilityPlatform &platform, MainQueue &mainQueue)
    : platform_(platform), mainQueue_(mainQueue) {}

CursorPositionObserver::~CursorPositionObserver() { stop(); }

void CursorPositionObserver::start() { isObserving_ = true; }

void CursorPositionObserver::observe(std::int32_t processIdentifier, const AccessibilityElementRef &element) {
    if (!isObserving_) {
        return;
    }
    if (currentPID_ == processIdentifier && observation_ && sameElement(observedElement_, element)) {
        return;
    }
    removeObservation();
    if (!element) {
        return;
    }
    // A callback may come after the observer is gone; lifetime_ dies with it, so an expired
    // pointer means `this` must not be touched.
    const std::weak_ptr<int> alive = lifetime_;
    auto registered = platform_.observe(processIdentifier, element, kAXSelectedTextChangedNotification,
                                        [this, alive](std::string_view notification) {
                                            if (!alive.expired()) {
                                                handleNotification(notification);
                                            }
                                        });
    // Nothing is recorded on failure, so the next observe() of the same element tries again.
    if (!registered || !*registered) {
        return;
    }
    observation_ = std::move(*registered);
    currentPID_ = processIdentifier;
    observedElement_ = element;
}

// A pending debounce is left to run; stop() cancels it.
void CursorPositionObserver::removeObservation() {
    observation_.reset();
    observedElement_.reset();
    currentPID_.reset();
}

void CursorPositionObserver::stop() {
    isObserving_ = false;
    removeObservation();
    debounceTimer_.cancel();
}

void CursorPositionObserver::handleNotification(std::string_view notification) {
    if (notification != kAXSelectedTextChangedNotification) {
        return;
    }
    const std::weak_ptr<int> alive = lifetime_;
    mainQueue_.post([this, alive] {
        if (!alive.expired()) {
            scheduleDebounce();
        }
    });
}

void CursorPositionObserver::scheduleDebounce() {
    const std::weak_ptr<int> alive = lifetime_;
    debounceTimer_ = mainQueue_.postAfter(kDebounceInterval, [this, alive] {
        if (alive.expired()) {
            return;
        }
        // Read when the timer fires, so a delegate cleared in the meantime is not called.
        if (auto *delegate = delegate_) {
            delegate->cursorPositionDidChange();
        }
    });
}

} // namespace tavlo
