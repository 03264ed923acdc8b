/*
 * Keeps a cached copy of the login item's registration status, changes it through the service and
 * reads it back after each attempt. The onboarding methods add two stored flags: the choice still
 * to be applied, and a mark that the first-run choice has succeeded once.
 */
#include "ui_kit/launch_at_login_controller.h"

#include "foundation/user_defaults.h"

namespace tavlo {

LaunchAtLoginController::LaunchAtLoginController(LaunchAtLoginServicing &service)
    : service_(service), registrationStatus_(service.status()) {}

void LaunchAtLoginController::refresh() { registrationStatus_.set(service_.status()); }

bool LaunchAtLoginController::isOn() const {
    const auto status = registrationStatus_.value();
    // Waiting for approval counts as on, so switching off still unregisters that entry.
    return status == LaunchAtLoginRegistrationStatus::enabled ||
           status == LaunchAtLoginRegistrationStatus::requiresApproval;
}

void LaunchAtLoginController::setEnabled(bool enabled) {
    errorMessage_.set(std::nullopt);
    // Compares with the cached status, not the service's current one, so callers that need
    // certainty refresh first.
    if (enabled == isOn()) {
        // Already on (or waiting for approval), or off without an entry: nothing to call.
        return;
    }
    const auto result = enabled ? service_.registerItem() : service_.unregisterItem();
    if (!result) {
        errorMessage_.set(result.error());
    }
    // Runs after a failure too, so the switch shows the real status instead of the requested one.
    refresh();
}

bool LaunchAtLoginController::onboardingSelection(bool isFirstRun, UserDefaults &defaults) {
    refresh();
    if (isFirstRun) {
        // A stored choice is left over from an attempt that failed, and wins over the default.
        if (const auto stored = defaults.boolValue(kOnboardingSelectionKey)) {
            return *stored;
        }
        // True until a first-run choice has been applied; a missing flag counts as not applied.
        if (defaults.boolValue(kOnboardingDefaultAppliedKey) != std::optional<bool>(true)) {
            return true;
        }
    }
    return isOn();
}

bool LaunchAtLoginController::applyOnboardingSelection(bool selection, bool isFirstRun,
                                                       UserDefaults &defaults) {
    if (isFirstRun) {
        // Saved before the attempt, so that a failure keeps the user's choice for the next
        // onboardingSelection().
        defaults.set(kOnboardingSelectionKey, selection);
    }
    refresh();
    setEnabled(selection);
    // setEnabled() clears the old message first, so one present now comes from this attempt.
    const bool ok = !errorMessage_.value().has_value();
    if (isFirstRun && ok) {
        defaults.set(kOnboardingDefaultAppliedKey, true);
        defaults.remove(kOnboardingSelectionKey);
        return true;
    }
    return ok;
}

} // namespace tavlo
