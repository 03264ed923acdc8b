#include "onboarding/view/accessibility_permission_guide_panel.h"

#include <QPushButton>

#include "integration/onboarding/onboarding_view_fixture.h"

namespace tavlo {
namespace {

using Instructions = AccessibilityPermissionGuideInstructions;

TEST(AccessibilityPermissionGuidePanel, NeverTakesTheKeyboardAndStaysOnTop) {
    test::onboardingApplication();
    AccessibilityPermissionGuideModel model;
    AccessibilityPermissionGuidePanel panel(model, {}, true);
    const auto flags = panel.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST(AccessibilityPermissionGuidePanel, SaysWhatWasDoneAndWhatIsLeftLightAndDark) {
    test::onboardingApplication();
    AccessibilityPermissionGuideModel model;
    int closes = 0;
    AccessibilityPermissionGuidePanel panel(
        model, [&] { ++closes; }, true);
    panel.show();
    EXPECT_TRUE(panel.headline().contains("now on"));
    EXPECT_TRUE(panel.body().contains("whole desktop"));
    EXPECT_TRUE(panel.body().contains("restart"));
    EXPECT_FALSE(panel.showsTip());
    for (const bool dark : {false, true}) {
        test::applyScheme(panel, dark);
        test::saveScreenshot(panel, std::string("permission-guide-switched-on") +
                                        (dark ? "-dark" : "-light"));
    }
    model.instructions.set(Instructions::turnOnManually);
    model.showsTroubleshootingTip.set(true);
    EXPECT_EQ(panel.headline(), "Turn on assistive technologies");
    EXPECT_TRUE(panel.showsTip());
    for (const bool dark : {false, true}) {
        test::applyScheme(panel, dark);
        test::saveScreenshot(panel, std::string("permission-guide-fallback-tip") +
                                        (dark ? "-dark" : "-light"));
    }
    panel.findChild<QPushButton *>("guideClose")->click();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(panel.sessionNotice().isEmpty());
}

TEST(AccessibilityPermissionGuidePanel, SaysOnceWhichApplicationsAWaylandSessionServes) {
    test::onboardingApplication();
    AccessibilityPermissionGuideModel model;
    const auto notice =
        QStringLiteral("Wayland session: only applications running under XWayland are served");
    AccessibilityPermissionGuidePanel panel(model, {}, true, notice);
    panel.show();
    EXPECT_EQ(panel.sessionNotice(), notice);
    EXPECT_FALSE(panel.body().contains("Wayland"));
    for (const bool dark : {false, true}) {
        test::applyScheme(panel, dark);
        test::saveScreenshot(panel,
                             std::string("permission-guide-wayland") + (dark ? "-dark" : "-light"));
    }
}

} // namespace
} // namespace tavlo
