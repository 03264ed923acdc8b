#pragma once

#include "accessibility/focused_element_diagnostics.h"
#include "foundation/property.h"

#include <string>
#include <string_view>

namespace tavlo {

// The texts naming the permission the program needs; menus, onboarding and settings show the same.
struct AccessibilityPermissionWording {
    std::string_view name;
    std::string_view requirement;
    std::string_view explanation;
    std::string_view actionTitle;

    [[nodiscard]] static const AccessibilityPermissionWording &current();
};

// The observable status the focus tracker keeps about the frontmost application and its focused
// element, with the trigger session's state mirrored in. Main thread.
class FocusedAppState {
public:
    static constexpr std::string_view kNoAppFocused = "No app focused";
    static constexpr std::string_view kNoElementFocused = "No element focused";

    FocusedAppState() = default;
    FocusedAppState(const FocusedAppState &) = delete;
    FocusedAppState &operator=(const FocusedAppState &) = delete;

    Property<std::string> focusedAppName{std::string(kNoAppFocused)};
    Property<std::string> focusedElement{std::string(kNoElementFocused)};
    // Notifies on every assignment, equal or not.
    ListProperty<FocusedElementDiagnostics> focusedElementDiagnostics{
        FocusedElementDiagnostics::unavailable()};
    Property<bool> emojiFilterActive{false};
    Property<std::string> currentFilter{std::string()};

    void reset();
    // The element text becomes the permission requirement; the application name stays.
    void showAccessibilityRequired();
};

} // namespace tavlo
