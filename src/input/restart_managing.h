#pragma once

#include <string>

namespace tavlo {

// What the keyboard capture needs of the application's restart manager (the holder of the trust
// verdict); the composition root adapts its AppRestartManager to it. Main thread.
class RestartManaging {
public:
    virtual ~RestartManaging() = default;

    // The polled accessibility trust holds and keyboard-hook access is not marked denied.
    [[nodiscard]] virtual bool isAccessibilityTrusted() const = 0;
    // Asks the trust poller and the hook-access verifier for immediate answers.
    virtual void refreshTrust() = 0;
    [[nodiscard]] virtual bool isEventTapAccessDenied() const = 0;
    // The hook could not be set up: marks access denied, records "permissions.verified" with the
    // evidence "P3" and recomputes trust (which then counts as missing).
    virtual void eventTapCreationFailed() = 0;
    virtual void requestRestart(const std::string &reason) = 0;
};

} // namespace tavlo
