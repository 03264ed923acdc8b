#pragma once

#include <chrono>
#include <memory>
#include <mutex>

#include "accessibility/accessibility_permission_checking.h"
#include "accessibility/accessibility_trust_polling.h"
#include "foundation/executor.h"
#include "foundation/main_queue.h"

namespace tavlo {

// Asks the permission checker once a second on its serial queue and reports every answer (with the
// condition found missing) to the handler there. The timer is the queue's own, so a tick wakes that
// one thread and nothing else. A tick or queued poll that finds the poller gone does nothing. Any
// thread.
class SystemAccessibilityTrustPoller final : public AccessibilityTrustPolling {
public:
    static constexpr auto kInterval = std::chrono::milliseconds{1000};
    static constexpr const char *kQueueLabel = "io.orvane.tavlo.accessibility-trust";

    // The checker and the queue outlive the poller.
    SystemAccessibilityTrustPoller(const AccessibilityPermissionChecking &permissionChecker,
                                   std::chrono::milliseconds interval, SerialQueue &queue);
    ~SystemAccessibilityTrustPoller() override;
    SystemAccessibilityTrustPoller(const SystemAccessibilityTrustPoller &) = delete;
    SystemAccessibilityTrustPoller &operator=(const SystemAccessibilityTrustPoller &) = delete;

    void start(Handler handler) override;
    void pollNow() override;
    void stop() override;

private:
    struct State {
        State(const AccessibilityPermissionChecking &checker, std::chrono::milliseconds interval,
              SerialQueue &queue)
            : permissionChecker(checker), interval(interval), queue(queue) {}
        const AccessibilityPermissionChecking &permissionChecker;
        const std::chrono::milliseconds interval;
        SerialQueue &queue;
        std::mutex lock;
        Handler handler;      // guarded by lock
        bool ticking = false; // guarded by lock
        ScheduledTask timer;  // guarded by lock
        void poll();
        // Arms the next tick; the caller holds the lock.
        void scheduleTick(const std::weak_ptr<State> &self);
    };

    std::shared_ptr<State> state_;
};

} // namespace tavlo
