#pragma once

#include "accessibility/repeating_timer.h"
#include "accessibility/accessibility_permission_checking.h"
#include "accessibility/accessibility_trust_polling.h"
#include "foundation/executor.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace tavlo {

// Asks the permission checker once a second on its serial queue and reports every answer to the
// handler there. A tick or queued poll that finds the poller gone does nothing. Any thread.
class SystemAccessibilityTrustPoller final : public AccessibilityTrustPolling {
public:
    static constexpr auto kInterval = std::chrono::milliseconds{1000};
    static constexpr const char *kQueueLabel = "io.orvane.tavlo.accessibility-trust";

    // `queue` is serial; the checker and the queue outlive the poller.
    SystemAccessibilityTrustPoller(const AccessibilityPermissionChecking &permissionChecker,
                                   std::chrono::milliseconds interval, Executor &queue,
                                   RepeatingTimerFactory &timerFactory);
    ~SystemAccessibilityTrustPoller() override;
    SystemAccessibilityTrustPoller(const SystemAccessibilityTrustPoller &) = delete;
    SystemAccessibilityTrustPoller &operator=(const SystemAccessibilityTrustPoller &) = delete;

    void start(Handler handler) override;
    void pollNow() override;
    void stop() override;

private:
    struct State {
        explicit State(const AccessibilityPermissionChecking &checker) : permissionChecker(checker) {}
        const AccessibilityPermissionChecking &permissionChecker;
        std::mutex lock;
        Handler handler;                      // guarded by lock
        std::unique_ptr<RepeatingTimer> timer; // guarded by lock
        void poll();
    };

    std::chrono::milliseconds interval_;
    Executor &queue_;
    RepeatingTimerFactory &timerFactory_;
    std::shared_ptr<State> state_;
};

} // namespace tavlo
