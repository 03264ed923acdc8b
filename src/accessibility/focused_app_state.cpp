/*
 * Supplies the shared permission texts and two bulk updates of the status: a return to its initial
 * values, and a notice that access is missing.
 */
#include "accessibility/focused_app_state.h"

namespace tavlo {

// Built on the first call; the views point at string literals, so they stay valid as long as the
// program runs.
const AccessibilityPermissionWording &AccessibilityPermissionWording::current() {
    // The desktop names the permission the same way in every version.
    static const AccessibilityPermissionWording wording{
        "Accessibility", "Accessibility permission required",
        "Tavlo uses Accessibility access to detect triggers and insert emoji in other apps.",
        "Enable Accessibility\u2026"};
    return wording;
}

void FocusedAppState::reset() {
    focusedAppName.set(std::string(kNoAppFocused));
    focusedElement.set(std::string(kNoElementFocused));
    focusedElementDiagnostics.set(FocusedElementDiagnostics::unavailable());
    emojiFilterActive.set(false);
    currentFilter.set(std::string());
}

void FocusedAppState::showAccessibilityRequired() {
    focusedElement.set(std::string(AccessibilityPermissionWording::current().requirement));
    focusedElementDiagnostics.set(FocusedElementDiagnostics::unavailable());
}

} // namespace tavlo
