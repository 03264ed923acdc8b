#pragma once

#include "accessibility/accessibility_trust_managing.h"

#include <string>

namespace tavlo {

// What the keyboard capture needs of the application's restart manager (the holder of the trust
// verdict); the composition root adapts its AppRestartManager to it. Main thread.
class RestartManaging : public AccessibilityTrustManaging {
public:
    [[nodiscard]] virtual bool isEventTapAccessDenied() const = 0;
    // The hook could not be set up: marks access denied, records "permissions.verified" with the
    // evidence "P3" and recomputes trust (which then counts as missing).
    virtual void eventTapCreationFailed() = 0;
    virtual void requestRestart(const std::string &reason) = 0;
};

} // namespace tavlo
