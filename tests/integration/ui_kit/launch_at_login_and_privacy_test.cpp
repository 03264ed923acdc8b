/*
 * Drives the launch-at-login switch and the two telemetry switches with mouse clicks and checks
 * both the widgets and the state behind them. The login tests stack a fake service, a controller
 * over it and a control over the controller, so a status set on the fake shows up in the switch
 * and a click on the switch shows up in the fake's counters. The privacy test does the same with
 * in-memory defaults under a consent store. Where a starting state matters, it is set before the
 * objects that read it are built.
 */
#include "ui_kit/view/launch_at_login_control.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "analytics/telemetry_consent_store.h"
#include "foundation/user_defaults.h"
#include "integration/ui_kit/ui_kit_fixture.h"
#include "picker_ui/motion_preference.h"
#include "support/fake_launch_at_login_service.h"
#include "ui_kit/launch_at_login_controller.h"
#include "ui_kit/view/privacy_control.h"
#include "ui_kit/view/toggle_switch.h"

namespace tavlo {
namespace {

using Status = LaunchAtLoginRegistrationStatus;

// One row of the status table, with the expected switch position and the expected hint. The two
// are separate because requiresApproval reads on and shows the hint, while enabled reads on
// without it.
struct StatusCase {
    const char *name;
    Status status;
    bool on;
    bool hint;
};

class LaunchAtLoginStatusTest : public testing::TestWithParam<StatusCase> {};

TEST_P(LaunchAtLoginStatusTest, SwitchAndApprovalHintFollowTheStatus) {
    test::kitApplication();
    FakeLaunchAtLoginService service;
    // Set before the controller and the control exist, so the checks cover the state they start
    // with; no refresh is called here.
    service.currentStatus = GetParam().status;
    LaunchAtLoginController controller(service);
    LaunchAtLoginControl control(controller);
    control.show();
    EXPECT_EQ(control.toggle()->isChecked(), GetParam().on);
    EXPECT_EQ(control.isApprovalHintShown(), GetParam().hint);
}

// The lambda makes the row's name the last part of the test name, so names must be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rows, LaunchAtLoginStatusTest,
    testing::Values(StatusCase{"enabled", Status::enabled, true, false},
                    StatusCase{"requiresApproval", Status::requiresApproval, true, true},
                    StatusCase{"notRegistered", Status::notRegistered, false, false},
                    StatusCase{"unavailable", Status::unavailable, false, false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(LaunchAtLoginControl, ApprovalOnReturnRemovesTheHintAndTheButtonOpensTheSettings) {
    test::kitApplication();
    FakeLaunchAtLoginService service;
    service.currentStatus = Status::requiresApproval;
    LaunchAtLoginController controller(service);
    LaunchAtLoginControl control(controller);
    control.show();
    QTest::mouseClick(control.openSettingsButton(), Qt::LeftButton);
    EXPECT_EQ(service.openSettingsCalls, 1);
    // The status changes behind a control that is already on screen, so the checks below cover the
    // path from the service through refresh to a living widget, not one built afresh.
    service.currentStatus = Status::enabled;
    // The program becomes active again after the user approved in the desktop's settings.
    controller.refresh();
    EXPECT_FALSE(control.isApprovalHintShown());
    EXPECT_TRUE(control.toggle()->isChecked());
}

TEST(LaunchAtLoginControl, TurningOnRegistersAndAFailureShowsTheAlertUntilConfirmed) {
    test::kitApplication();
    FakeLaunchAtLoginService service;
    LaunchAtLoginController controller(service);
    LaunchAtLoginControl control(controller);
    control.show();
    // No status was set, so this relies on the fake starting in a state that reads off: only then
    // does the first click register.
    QTest::mouseClick(control.toggle(), Qt::LeftButton);
    EXPECT_EQ(service.registerCalls, 1);
    EXPECT_TRUE(control.toggle()->isChecked());

    // Makes the coming call fail. The switch is on by now, so the next click asks to unregister;
    // the attempt is counted even though it fails.
    service.nextFailure = "The autostart folder cannot be written.";
    QTest::mouseClick(control.toggle(), Qt::LeftButton);
    EXPECT_EQ(service.unregisterCalls, 1);
    // The switch falls back to the real state.
    EXPECT_TRUE(control.toggle()->isChecked());
    // An assertion that ends the test, because the lines below dereference the pointer.
    ASSERT_NE(control.alert(), nullptr);
    EXPECT_EQ(control.alert()->informativeText(), "The autostart folder cannot be written.");
    control.alert()->button(QMessageBox::Ok)->click();
    EXPECT_EQ(controller.errorMessage().value(), std::nullopt);
    // The error is checked right after the click, the alert only after the event loop has run for
    // a moment, which gives a deferred deletion time to happen.
    QTest::qWait(1);
    EXPECT_EQ(control.alert(), nullptr);
}

TEST(LaunchAtLoginControl, PendingSelectionIsEditedWithoutTouchingTheLoginItem) {
    test::kitApplication();
    FakeLaunchAtLoginService service;
    service.currentStatus = Status::requiresApproval;
    LaunchAtLoginController controller(service);
    // With a pending value passed in, the switch shows and edits that value instead of the
    // service's status: requiresApproval alone would read on, yet the switch starts off. The
    // property is declared before the control and so outlives it.
    Property<bool> pending(false);
    LaunchAtLoginControl control(controller, &pending);
    control.show();
    EXPECT_FALSE(control.toggle()->isChecked());
    // The hint needs the switch to read on.
    EXPECT_FALSE(control.isApprovalHintShown());
    QTest::mouseClick(control.toggle(), Qt::LeftButton);
    EXPECT_TRUE(pending.value());
    EXPECT_TRUE(control.isApprovalHintShown());
    // One sum covers both counters: editing the pending value must neither register nor
    // unregister.
    EXPECT_EQ(service.registerCalls + service.unregisterCalls, 0);
}

TEST(PrivacyControl, SwitchesWriteTheConsentStoreAndIconsFollow) {
    test::kitApplication();
    InMemoryUserDefaults defaults;
    // Only the diagnostic key is stored. The usage key stays unset, so its switch being off below
    // also checks how a missing value reads.
    defaults.set("telemetryConsent.diagnosticData", true);
    TelemetryConsentStore consent(defaults);
    std::vector<bool> diagnosticChanges;
    consent.setOnDiagnosticDataChanged([&](bool on) { diagnosticChanges.push_back(on); });
    // The icon's progress is compared with its exact end values right after each change, without a
    // wait, so the test depends on this preference keeping the icon from animating.
    FixedMotionPreference motion(true);
    PrivacyControl control(consent, &motion);
    control.show();
    EXPECT_TRUE(control.diagnosticDataSwitch()->isChecked());
    EXPECT_FALSE(control.usageAnalyticsSwitch()->isChecked());
    EXPECT_EQ(control.diagnosticDataIcon()->onProgress(), 1);

    QTest::mouseClick(control.diagnosticDataSwitch(), Qt::LeftButton);
    EXPECT_EQ(defaults.boolValue("telemetryConsent.diagnosticData"), false);
    // The list holds the click's change alone: neither setting the callback nor building the
    // control may report the value that was already stored.
    EXPECT_EQ(diagnosticChanges, std::vector<bool>{false});
    EXPECT_EQ(control.diagnosticDataIcon()->onProgress(), 0);
    QTest::mouseClick(control.usageAnalyticsSwitch(), Qt::LeftButton);
    EXPECT_EQ(defaults.boolValue("telemetryConsent.usageAnalytics"), true);
    EXPECT_EQ(control.usageAnalyticsSwitch()->accessibleName(), "Anonymous usage analytics");
}

TEST(PrivacyControl, Screenshots) {
    test::kitApplication();
    FixedMotionPreference motion(true);
    for (const bool dark : {false, true}) {
        InMemoryUserDefaults defaults;
        defaults.set("telemetryConsent.diagnosticData", true);
        defaults.set("telemetryConsent.usageAnalytics", false);
        TelemetryConsentStore consent(defaults);
        FakeLaunchAtLoginService service;
        service.currentStatus = Status::requiresApproval;
        LaunchAtLoginController controller(service);
        // Declared after the stores, the service and the controller, so it is destroyed before
        // them. The layout makes the two controls its children, and they go with it while the
        // objects they were given still exist.
        QWidget window;
        test::applyKitScheme(window, dark);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->addWidget(new LaunchAtLoginControl(controller));
        layout->addSpacing(12);
        layout->addWidget(new PrivacyControl(consent, &motion));
        window.resize(520, 380);
        window.show();
        test::saveKitScreenshot(window, dark ? "launch_at_login_and_privacy_dark"
                                             : "launch_at_login_and_privacy_light");
    }
}

} // namespace
} // namespace tavlo
