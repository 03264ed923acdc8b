#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "accessibility/accessibility_permission_checking.h"

namespace tavlo {

// Trusted when the accessibility bus answers, assistive technologies are enabled on it
// (org.a11y.Status.IsEnabled), the X display offers XInput 2.2 and XTEST, and the program's own
// accessibility connection is up (it is rebuilt after the bus or its registry restarts, and reads
// answer nothing meanwhile). The enabled flag is read once and then followed through the launcher's
// change notices; the bus is looked up and called only while no open connection to it exists (it
// closes by itself when the bus dies), so a check that finds everything in place makes no call.
// Calls time out after 0.5 s; the display's extensions are learned once. Any thread; locks
// internally.
class SystemAccessibilityPermissionChecker final : public AccessibilityPermissionChecking {
public:
    // `isConnectionUp`: any thread (AtspiAccessibility::isConnected); none counts as up.
    explicit SystemAccessibilityPermissionChecker(std::function<bool()> isConnectionUp = {});
    ~SystemAccessibilityPermissionChecker() override;
    SystemAccessibilityPermissionChecker(const SystemAccessibilityPermissionChecker &) = delete;
    SystemAccessibilityPermissionChecker &
    operator=(const SystemAccessibilityPermissionChecker &) = delete;

    [[nodiscard]] bool isTrusted() const override;

    // The parts of the answer, for the debug report and the permission guide.
    [[nodiscard]] std::optional<std::string> accessibilityBusAddress() const;
    [[nodiscard]] bool accessibilityBusAnswers() const;
    [[nodiscard]] std::optional<bool> isAssistiveTechnologyEnabled() const;
    [[nodiscard]] bool displayOffersInputExtensions() const;

    // Turns assistive technologies on or off for the whole desktop (the user's explicit choice).
    // Applications already running may need a restart to be seen.
    [[nodiscard]] bool setAssistiveTechnologyEnabled(bool enabled) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace tavlo
