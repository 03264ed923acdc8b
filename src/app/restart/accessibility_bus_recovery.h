#pragma once

#include <chrono>
#include <functional>

#include "accessibility/accessibility_bus_watching.h"
#include "foundation/clock.h"
#include "foundation/main_queue.h"
#include "foundation/signal.h"

namespace tavlo {

class DebugLog;

// Brings the program back after the desktop restarted its accessibility bus: once the joined bus
// is gone ("accessibility.busLost"), it asks every second, for at most two minutes, which address
// the desktop announces; the first answer that names another bus is logged
// ("accessibility.busReturned", with the wait in milliseconds) and relaunches the program, once.
// When no new bus turns up in time it logs "accessibility.busNotReturned" and stops asking; the
// program then goes on without the bus, as before. Main thread.
class AccessibilityBusRecovery {
public:
    static constexpr auto kCheckInterval = std::chrono::seconds{1};
    static constexpr auto kPatience = std::chrono::seconds{120};

    AccessibilityBusRecovery(AccessibilityBusWatching &bus, MainQueue &mainQueue,
                             const Clock &clock, DebugLog &debugLog,
                             std::function<void()> relaunch);
    AccessibilityBusRecovery(const AccessibilityBusRecovery &) = delete;
    AccessibilityBusRecovery &operator=(const AccessibilityBusRecovery &) = delete;

    [[nodiscard]] bool isWaiting() const { return check_.isScheduled(); }

private:
    void busGone();
    void check();

    AccessibilityBusWatching &bus_;
    MainQueue &mainQueue_;
    const Clock &clock_;
    DebugLog &debugLog_;
    std::function<void()> relaunch_;
    MonotonicTime lostAt_{};
    bool relaunched_ = false;
    ScheduledTask check_;
    Connection goneConnection_;
};

} // namespace tavlo
