/*
 * Waits for a new accessibility bus with a chain of single timers: the loss signal schedules the
 * first check, and each check ends the wait or schedules the next. check_ holds the pending timer
 * and so also tells whether a wait is running.
 */
#include "app/restart/accessibility_bus_recovery.h"

#include <string>

#include "debug_log/debug_log.h"

namespace tavlo {

AccessibilityBusRecovery::AccessibilityBusRecovery(AccessibilityBusWatching &bus,
                                                   MainQueue &mainQueue, const Clock &clock,
                                                   DebugLog &debugLog,
                                                   std::function<void()> relaunch)
    : bus_(bus), mainQueue_(mainQueue), clock_(clock), debugLog_(debugLog),
      relaunch_(std::move(relaunch)) {
    goneConnection_ = bus_.observeBusGone([this] { busGone(); });
}

void AccessibilityBusRecovery::busGone() {
    // A repeated signal must not restart the wait; after an unsuccessful one, a new signal may.
    if (relaunched_ || check_.isScheduled()) {
        return;
    }
    lostAt_ = clock_.uptime();
    debugLog_.record("accessibility.busLost", DebugEvent::Level::warning);
    check_ = mainQueue_.postAfter(kCheckInterval, [this] { check(); });
}

void AccessibilityBusRecovery::check() {
    // Emptied first, so both early returns leave no wait behind.
    check_ = ScheduledTask();
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_.uptime() - lostAt_);
    const auto announced = bus_.announcedBusAddress();
    // The launcher may still name the dead bus for a moment, or name none at all.
    if (announced && !announced->empty() && *announced != bus_.joinedBusAddress()) {
        // Set before the callback, so a loss signalled during it is ignored.
        relaunched_ = true;
        debugLog_.record("accessibility.busReturned", DebugEvent::Level::info,
                         {{"waited", std::to_string(waited.count())}});
        if (relaunch_) {
            relaunch_();
        }
        return;
    }
    // Stops when the next check would fall past the limit: 119000 ms still allows one, 120000 ms
    // does not.
    if (waited + kCheckInterval > kPatience) {
        debugLog_.record("accessibility.busNotReturned", DebugEvent::Level::warning,
                         {{"waited", std::to_string(waited.count())}});
        return;
    }
    check_ = mainQueue_.postAfter(kCheckInterval, [this] { check(); });
}

} // namespace tavlo
