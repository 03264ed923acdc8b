#pragma once

#include <functional>

#include "accessibility/accessibility_permission_checking.h"

namespace tavlo {

// Asks the permission checker on a background queue and reports every answer, with the condition
// found missing, to one handler. Handlers run on the poller's queue, never overlapping, and may be
// called as copies (keep state outside them); an owner that touches main-thread state hops there
// itself and holds itself weakly. Any thread.
class AccessibilityTrustPolling {
public:
    using Handler = std::function<void(const TrustAnswer &answer)>;
    virtual ~AccessibilityTrustPolling() = default;
    // Installs or replaces the handler; the first start also starts the periodic poll.
    virtual void start(Handler handler) = 0;
    // One poll as soon as possible, on the poller's queue.
    virtual void pollNow() = 0;
    virtual void stop() = 0;
};

} // namespace tavlo
