#pragma once

#include "accessibility/accessibility_element.h"
#include "foundation/expected.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

namespace tavlo {

// Notification names observers subscribe to.
inline constexpr std::string_view kAXSelectedTextChangedNotification = "AXSelectedTextChanged";
inline constexpr std::string_view kAXFocusedUIElementChangedNotification = "AXFocusedUIElementChanged";

// One registered observation; dropping it removes the observation.
class AccessibilityObservationToken {
public:
    virtual ~AccessibilityObservationToken() = default;
};

// The entry to another application's elements and notifications. Main thread.
class AccessibilityPlatform {
public:
    using NotificationCallback = std::function<void(std::string_view notification)>;
    virtual ~AccessibilityPlatform() = default;

    // The application element of a process; null when the process shows no accessible application.
    [[nodiscard]] virtual AccessibilityElementRef applicationElement(std::int32_t processIdentifier) = 0;

    // Observes `notification` on `element` of the process; the callback runs on the main thread with
    // the notification's name. A successful call may still answer a null token (nothing registered).
    [[nodiscard]] virtual Expected<std::unique_ptr<AccessibilityObservationToken>, AccessibilityErrorCode>
    observe(std::int32_t processIdentifier, const AccessibilityElementRef &element, std::string_view notification,
            NotificationCallback callback) = 0;

    // How long ago the keyboard hook last held a key back with a grab of ours (none: never), and
    // which top-level window holds the keyboard focus (none: no window): an application may report
    // that grab as a focus move, which does not take the focus from its field nor the keyboard from
    // its window. Empty: no grab is ever told.
    virtual void setSinceOwnKeyGrab(
        std::function<std::optional<std::chrono::nanoseconds>()> since,
        std::function<std::optional<std::uint64_t>()> keyboardFocusWindow) = 0;
};

} // namespace tavlo
