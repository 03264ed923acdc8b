#pragma once

#include <cstdint>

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

private:
    AccessibilityPlatform &desktop_;
    std::int32_t ownProcessIdentifier_;
};

} // namespace tavlo
