#pragma once

#include <set>
#include <string>

namespace tavlo {

class AccessibilityPermissionChecking;
class FocusedElementProviding;

// The input pipeline's holder of the permission checker and the focused-element provider, and of the
// role sets the eligibility verdict uses. Main thread.
class TriggerTextObserver {
public:
    TriggerTextObserver(const AccessibilityPermissionChecking &permissionChecker,
                        FocusedElementProviding &focusedElementProvider)
        : permissionChecker_(permissionChecker), focusedElementProvider_(focusedElementProvider) {}

    [[nodiscard]] const AccessibilityPermissionChecking &permissionChecker() const { return permissionChecker_; }
    [[nodiscard]] FocusedElementProviding &focusedElementProvider() const { return focusedElementProvider_; }

    // Roles that always take text, and roles that never do.
    [[nodiscard]] static const std::set<std::string, std::less<>> &textInputRoles();
    [[nodiscard]] static const std::set<std::string, std::less<>> &nonTextRoles();

private:
    const AccessibilityPermissionChecking &permissionChecker_;
    FocusedElementProviding &focusedElementProvider_;
};

} // namespace tavlo
