#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "accessibility/accessibility_permission_checking.h"

namespace tavlo {

// Trusted when the launcher names the accessibility bus and that bus answers, assistive
// technologies are enabled on it (org.a11y.Status.IsEnabled), the program's own accessibility
// connection is up (it is rebuilt after the bus or its registry restarts, and reads answer nothing
// meanwhile), and the X display offers XInput 2.2 and XTEST. Each check asks the desktop anew: the
// launcher for the address and the flag (a call that starts the launcher again when it has gone),
// and the bus for an answer; the connection to the bus is kept only while the launcher names the
// same address. Calls time out after 0.5 s; only the display's extensions, once offered, are not
// asked again. Any thread; one check at a time.
class SystemAccessibilityPermissionChecker final : public AccessibilityPermissionChecking {
public:
    // `isConnectionUp`: any thread (AtspiAccessibility::isConnected); none counts as up.
    explicit SystemAccessibilityPermissionChecker(std::function<bool()> isConnectionUp = {});
    ~SystemAccessibilityPermissionChecker() override;
    SystemAccessibilityPermissionChecker(const SystemAccessibilityPermissionChecker &) = delete;
    SystemAccessibilityPermissionChecker &
    operator=(const SystemAccessibilityPermissionChecker &) = delete;

    [[nodiscard]] bool isTrusted() const override;
    [[nodiscard]] TrustAnswer checkTrust() const override;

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
