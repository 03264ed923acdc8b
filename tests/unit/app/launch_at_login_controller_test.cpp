/*
 * Checks how LaunchAtLoginController turns a wanted on or off state into calls on a service, and
 * how a first-run choice is proposed, applied and remembered. The fake service counts calls, holds
 * the status and refuses when nextFailure is set. setEnabled calls the service only if its status
 * differs from the wanted state, and leaves the outcome in errorMessage and registrationStatus.
 * The onboarding methods also use the defaults, which record that a choice was applied or, after a
 * refusal, what was chosen.
 */
#include "ui_kit/launch_at_login_controller.h"

#include <gtest/gtest.h>

#include "foundation/user_defaults.h"
#include "support/fake_launch_at_login_service.h"

namespace tavlo {
namespace {

using Status = LaunchAtLoginRegistrationStatus;

struct SetEnabledCase {
    std::string_view name;
    Status status;
    bool enable;
    int registers;
    int unregisters;
};

class LaunchAtLoginSetEnabledTest : public testing::TestWithParam<SetEnabledCase> {};

TEST_P(LaunchAtLoginSetEnabledTest, CallsTheServiceOnlyWhenSomethingChanges) {
    const auto &row = GetParam();
    FakeLaunchAtLoginService service;
    service.currentStatus = row.status;
    LaunchAtLoginController controller(service);
    controller.setEnabled(row.enable);
    EXPECT_EQ(service.registerCalls, row.registers);
    EXPECT_EQ(service.unregisterCalls, row.unregisters);
}

// Awaiting approval counts as already on: enabling makes no call, and disabling unregisters.
// Unavailable counts as off, yet enabling still tries to register.
INSTANTIATE_TEST_SUITE_P(
    Rows, LaunchAtLoginSetEnabledTest,
    testing::Values(SetEnabledCase{"enableNotRegistered", Status::notRegistered, true, 1, 0},
                    SetEnabledCase{"enableUnavailable", Status::unavailable, true, 1, 0},
                    SetEnabledCase{"enableEnabled", Status::enabled, true, 0, 0},
                    SetEnabledCase{"enableAwaitingApproval", Status::requiresApproval, true, 0, 0},
                    SetEnabledCase{"disableEnabled", Status::enabled, false, 0, 1},
                    SetEnabledCase{"disableAwaitingApproval", Status::requiresApproval, false, 0, 1},
                    SetEnabledCase{"disableNotRegistered", Status::notRegistered, false, 0, 0},
                    SetEnabledCase{"disableUnavailable", Status::unavailable, false, 0, 0}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(LaunchAtLoginController, KeepsTheErrorUntilTheNextChange) {
    FakeLaunchAtLoginService service;
    LaunchAtLoginController controller(service);
    service.nextFailure = "The autostart folder is not writable.";
    controller.setEnabled(true);
    EXPECT_EQ(controller.errorMessage().value(), "The autostart folder is not writable.");
    EXPECT_EQ(controller.registrationStatus().value(), Status::notRegistered);
    // The refusal was used up by the first call, so this one registers and clears the old error.
    controller.setEnabled(true);
    EXPECT_FALSE(controller.errorMessage().value().has_value());
    EXPECT_EQ(controller.registrationStatus().value(), Status::enabled);
}

TEST(LaunchAtLoginController, FirstRunProposesOnUntilAChoiceIsApplied) {
    FakeLaunchAtLoginService service;
    InMemoryUserDefaults defaults;
    LaunchAtLoginController controller(service);
    // Nothing is registered yet, so true here is a proposal and not the real status. With false as
    // the first argument nothing is proposed.
    EXPECT_TRUE(controller.onboardingSelection(true, defaults));
    EXPECT_FALSE(controller.onboardingSelection(false, defaults));

    service.nextFailure = "refused";
    EXPECT_FALSE(controller.applyOnboardingSelection(true, true, defaults));
    service.currentStatus = Status::enabled;
    // Turning off an enabled service succeeds, which marks the choice as applied and leaves no
    // saved selection behind.
    EXPECT_TRUE(controller.applyOnboardingSelection(false, true, defaults));
    EXPECT_EQ(defaults.boolValue(LaunchAtLoginController::kOnboardingDefaultAppliedKey), true);
    EXPECT_FALSE(defaults.boolValue(LaunchAtLoginController::kOnboardingSelectionKey).has_value());
    // Applied once: the switch follows the real status from now on.
    EXPECT_FALSE(controller.onboardingSelection(true, defaults));
    service.currentStatus = Status::requiresApproval;
    // Awaiting approval shows as on, in line with how setEnabled treats it.
    EXPECT_TRUE(controller.onboardingSelection(true, defaults));
}

TEST(LaunchAtLoginController, FailedFirstRunChoiceIsOfferedAgain) {
    FakeLaunchAtLoginService service;
    service.currentStatus = Status::enabled;
    InMemoryUserDefaults defaults;
    LaunchAtLoginController controller(service);
    service.nextFailure = "refused";
    EXPECT_FALSE(controller.applyOnboardingSelection(false, true, defaults));
    EXPECT_EQ(defaults.boolValue(LaunchAtLoginController::kOnboardingSelectionKey), false);
    // The saved choice of off wins over both the first-run proposal of on and the service's
    // enabled status, so the refused choice is what the user sees again.
    EXPECT_FALSE(controller.onboardingSelection(true, defaults));
}

} // namespace
} // namespace tavlo
