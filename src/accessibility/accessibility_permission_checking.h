#pragma once

namespace tavlo {

// Whether the desktop lets this process read and drive other applications: the accessibility bus
// answers, assistive technologies are enabled on it, and the display offers the input extensions the
// keyboard path needs. The system checker may be asked from any thread.
class AccessibilityPermissionChecking {
public:
    virtual ~AccessibilityPermissionChecking() = default;
    [[nodiscard]] virtual bool isTrusted() const = 0;
};

} // namespace tavlo
