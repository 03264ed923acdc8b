#pragma once

#include "foundation/property.h"
#include "ports/launch_at_login_servicing.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavlo {

class UserDefaults;

// The state behind the launch-at-login switch of onboarding and settings: the registration status,
// the last error as a message, and the first-run choice applied once. Each user makes its own
// controller over the same entry. Main thread.
class LaunchAtLoginController {
public:
    static constexpr std::string_view kOnboardingSelectionKey = "launchAtLoginOnboardingSelection";
    static constexpr std::string_view kOnboardingDefaultAppliedKey =
        "launchAtLoginOnboardingDefaultApplied";

    explicit LaunchAtLoginController(LaunchAtLoginServicing &service);

    [[nodiscard]] const Property<LaunchAtLoginRegistrationStatus> &registrationStatus() const {
        return registrationStatus_;
    }
    [[nodiscard]] const Property<std::optional<std::string>> &errorMessage() const {
        return errorMessage_;
    }
    [[nodiscard]] LaunchAtLoginServicing &service() { return service_; }
    void clearErrorMessage() { errorMessage_.set(std::nullopt); }

    void refresh();
    void setEnabled(bool enabled);
    // Where the onboarding switch starts.
    [[nodiscard]] bool onboardingSelection(bool isFirstRun, UserDefaults &defaults);
    // Applies the onboarding choice; true when it took effect without error.
    bool applyOnboardingSelection(bool selection, bool isFirstRun, UserDefaults &defaults);

private:
    [[nodiscard]] bool isOn() const;

    LaunchAtLoginServicing &service_;
    Property<LaunchAtLoginRegistrationStatus> registrationStatus_;
    Property<std::optional<std::string>> errorMessage_;
};

} // namespace tavlo
