// The permission guide with a session bus that has no accessibility bus: switching assistive
// technologies on fails, no settings program is found, and the panel shows the fallback.
#include "e2e/onboarding/permission_guide_fixture.h"

namespace tavlo {
namespace {

using test::GuideWorld;

TEST(PermissionGuideWithoutAccessibilityBus, FallbackTextShows) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "needs the end-to-end desktop";
    }
    GuideWorld world;
    world.guide.start();
    ASSERT_NE(world.panel, nullptr);
    EXPECT_TRUE(world.panel->isVisible());
    EXPECT_EQ(world.panel->headline().toStdString(), "Turn on assistive technologies");
    EXPECT_TRUE(world.panel->body().contains("could not switch them on"));
}

} // namespace
} // namespace tavlo
