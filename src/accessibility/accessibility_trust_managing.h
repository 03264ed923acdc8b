#pragma once

#include <functional>
#include <string>

namespace tavlo {

// The program's single verdict on whether it may read and drive other applications, as the focus
// tracker follows it and the menu reads and refreshes it; the restart manager on the top floor
// holds it. Main thread.
class AccessibilityTrustManaging {
public:
    using TrustObserver = std::function<void(bool trusted)>;
    virtual ~AccessibilityTrustManaging() = default;

    // The polled accessibility trust holds and keyboard-hook access is not marked denied.
    [[nodiscard]] virtual bool isAccessibilityTrusted() const = 0;
    // Asks for immediate answers; a changed verdict reaches the observers.
    virtual void refreshTrust() = 0;
    // Observers are called with the new verdict each time it changes; registering calls nothing.
    virtual void addTrustObserver(const std::string &id, TrustObserver observer) = 0;
    virtual void removeTrustObserver(const std::string &id) = 0;
};

} // namespace tavlo
