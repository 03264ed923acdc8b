#pragma once

#include <cstdint>
#include <utility>

#include "accessibility/accessibility_platform.h"

namespace tavlo {

// The desktop's accessibility platform, except for this program's own process: its application
// element and fields are read from the widgets in-process (a bus call to ourselves would wait on
// our own main thread), and its focus and caret notifications come from Qt's signals, delivered on
// a later turn of the event loop as the bus delivers them. Main thread.
class OwnProcessAccessibility final : public AccessibilityPlatform {
public:
    OwnProcessAccessibility(AccessibilityPlatform &desktop, std::int32_t ownProcessIdentifier);

    [[nodiscard]] AccessibilityElementRef
    applicationElement(std::int32_t processIdentifier) override;
    [[nodiscard]] Expected<std::unique_ptr<AccessibilityObservationToken>, AccessibilityErrorCode>
    observe(std::int32_t processIdentifier, const AccessibilityElementRef &element,
            std::string_view notification, NotificationCallback callback) override;
    void setSinceOwnKeyGrab(
        std::function<std::optional<std::chrono::nanoseconds>()> since,
        std::function<std::optional<std::uint64_t>()> keyboardFocusWindow) override {
        desktop_.setSinceOwnKeyGrab(std::move(since), std::move(keyboardFocusWindow));
    }

private:
    AccessibilityPlatform &desktop_;
    std::int32_t ownProcessIdentifier_;
};

} // namespace tavlo
