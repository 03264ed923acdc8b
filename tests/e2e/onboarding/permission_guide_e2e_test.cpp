// The permission guide on the end-to-end desktop, against the real session bus: "Request
// permission" switches assistive technologies on (org.a11y.Status.IsEnabled) and the panel says the
// switch is desktop-wide.
#include "e2e/onboarding/permission_guide_fixture.h"

namespace tavlo {
namespace {

using test::GuideWorld;

TEST(PermissionGuideDesktop, RequestPermissionSwitchesAssistiveTechnologiesOn) {
    if (!hasDesktop()) {
        GTEST_SKIP() << "needs the end-to-end desktop with its accessibility bus";
    }
    GuideWorld world;
    ASSERT_TRUE(world.checker.setAssistiveTechnologyEnabled(false));
    ASSERT_EQ(world.checker.isAssistiveTechnologyEnabled(), false);
    world.guide.start();
    EXPECT_EQ(world.checker.isAssistiveTechnologyEnabled(), true);
    // The trust it waits for is here, so the next look ends the guide.
    world.guide.trustChanged();
    EXPECT_FALSE(world.guide.isActive());
    // Left on, as the desktop had it.
    EXPECT_TRUE(world.checker.setAssistiveTechnologyEnabled(true));
}

TEST(PermissionGuideDesktop, PanelSaysTheSwitchIsDesktopWide) {
    if (!hasDesktop()) {
        GTEST_SKIP() << "needs the end-to-end desktop with its accessibility bus";
    }
    GuideWorld world;
    ASSERT_TRUE(world.checker.setAssistiveTechnologyEnabled(false));
    // Trusted only once the test says so, so the panel stays up to be read.
    bool trusted = false;
    AccessibilityPermissionGuidePanel *panel = nullptr;
    AccessibilityPermissionGuide guide{
        {[&] { return trusted; }, world.settings,
         [&](AccessibilityPermissionGuideModel &model, std::function<void()> close) {
             auto owned =
                 std::make_unique<AccessibilityPermissionGuidePanel>(model, std::move(close), true);
             panel = owned.get();
             return std::unique_ptr<AccessibilityPermissionGuidePresenting>(std::move(owned));
         },
         world.queue, world.clock, world.log}};
    guide.start();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->headline().toStdString(), "Accessibility is now on for this desktop");
    EXPECT_TRUE(panel->body().contains("whole desktop"));
    EXPECT_EQ(world.checker.isAssistiveTechnologyEnabled(), true);
    trusted = true;
    guide.trustChanged();
    EXPECT_FALSE(guide.isActive());
}

} // namespace
} // namespace tavlo
