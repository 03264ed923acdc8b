#pragma once

#include <functional>
#include <memory>

#include "onboarding/accessibility_permission_guide.h"

namespace tavlo {

class AccessibilitySettingsOpening;

// The first run's windows as the program's entry provides them; the composition root runs without
// them in tests and names the missing window in the debug log instead. Main thread.
class OnboardingWindows {
public:
    virtual ~OnboardingWindows() = default;
    // Creates the onboarding window on first use and starts a new showing.
    virtual void showOnboarding() = 0;
    // Brings the window forward when it exists.
    virtual void presentOnboarding() = 0;
    [[nodiscard]] virtual bool isOnboardingVisible() const = 0;
    [[nodiscard]] virtual AccessibilitySettingsOpening &accessibilitySettings() = 0;
    [[nodiscard]] virtual std::unique_ptr<AccessibilityPermissionGuidePresenting>
    makeGuidePanel(AccessibilityPermissionGuideModel &model, std::function<void()> close) = 0;
};

} // namespace tavlo
