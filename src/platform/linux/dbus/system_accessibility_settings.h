#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

#include "onboarding/accessibility_settings_opening.h"

namespace tavlo {

class SystemAccessibilityPermissionChecker;

// Switches the desktop's assistive technologies on over the session bus (org.a11y.Status.IsEnabled)
// and, when that fails, opens the first accessibility settings program found on PATH. Programs are
// started with fixed argument lists, never through a shell. Main thread.
class SystemAccessibilitySettings final : public AccessibilitySettingsOpening {
public:
    // Each candidate is a program name and its arguments, tried in order.
    using Command = std::vector<std::string>;
    [[nodiscard]] static std::vector<Command> defaultCommands();

    explicit SystemAccessibilitySettings(const SystemAccessibilityPermissionChecker &checker,
                                         std::vector<Command> commands = defaultCommands());
    ~SystemAccessibilitySettings() override;
    SystemAccessibilitySettings(const SystemAccessibilitySettings &) = delete;
    SystemAccessibilitySettings &operator=(const SystemAccessibilitySettings &) = delete;

    [[nodiscard]] bool enableAssistiveTechnologies() override;
    [[nodiscard]] bool openSettings() override;
    [[nodiscard]] bool isSettingsRunning() const override;

private:
    const SystemAccessibilityPermissionChecker &checker_;
    std::vector<Command> commands_;
    mutable pid_t child_ = -1;
};

} // namespace tavlo
