/*
 * Numbers the posted keys and lets a thread wait until the handled count reaches the number last
 * posted when the wait began. Both counts share one mutex, which the wait gives up while it
 * sleeps.
 */
#include "input/keystroke_handoff.h"

#include <algorithm>

namespace tavlo {
namespace {

// The deadline is kept on the injected clock; a wait is cut into slices no longer than this so the
// clock is read again.
constexpr auto kWaitSlice = std::chrono::milliseconds{5};

} // namespace

std::uint64_t KeystrokeHandoff::keyPosted() {
    const std::lock_guard lock(mutex_);
    return ++postedCount_;
}

void KeystrokeHandoff::keyHandled(std::uint64_t number) {
    {
        const std::lock_guard lock(mutex_);
        // The count never falls: after 5, a late 3 changes nothing, and 5 alone also counts 1 to 4
        // as handled.
        handledCount_ = std::max(handledCount_, number);
    }
    handled_.notify_all();
}

std::uint64_t KeystrokeHandoff::postedCount() {
    const std::lock_guard lock(mutex_);
    return postedCount_;
}

std::uint64_t KeystrokeHandoff::handledCount() {
    const std::lock_guard lock(mutex_);
    return handledCount_;
}

bool KeystrokeHandoff::awaitKeysHandled() {
    return awaitKeysHandledUntil(clock_.uptime() + kHoldLimit);
}

bool KeystrokeHandoff::awaitKeysHandledUntil(MonotonicTime deadline) {
    std::unique_lock lock(mutex_);
    const auto target = postedCount_;
    // Tested before the deadline, so keys already handled give true even when the deadline has
    // passed.
    while (handledCount_ < target) {
        const auto now = clock_.uptime();
        if (now >= deadline) {
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // Under 1 ms left casts to 0; the lower bound still makes the thread sleep instead of
        // spinning.
        handled_.wait_for(lock, std::clamp(left, std::chrono::milliseconds{1}, kWaitSlice),
                          [&] { return handledCount_ >= target; });
    }
    return true;
}

} // namespace tavlo
