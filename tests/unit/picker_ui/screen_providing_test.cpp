#include "picker_ui/screen_providing.h"

#include <gtest/gtest.h>

#include "unit/picker_ui/picker_ui_printers.h"

namespace tavlo {
namespace {

TEST(ScreenDisplays, FlipsAtThePrimaryScreensBottom) {
    // A 1440×900 primary with a panel on top, a 1280×600 screen to its right, top-aligned.
    const auto displays = screenDisplays({{{0, 0, 1440, 900}, {0, 25, 1440, 875}},
                                          {{1440, 0, 1280, 600}, {1440, 0, 1280, 600}}});
    EXPECT_EQ(displays.flipHeight, 900);
    ASSERT_EQ(displays.displays.size(), 2u);
    EXPECT_EQ(displays.displays[0].frame, (ScreenFrame{0, 0, 1440, 900}));
    EXPECT_EQ(displays.displays[0].visibleFrame, (ScreenFrame{0, 0, 1440, 875}));
    EXPECT_EQ(displays.displays[1].frame, (ScreenFrame{1440, 300, 1280, 600}));
    ASSERT_TRUE(displays.menuBarDisplay);
    EXPECT_EQ(displays.menuBarDisplay->frame, (ScreenFrame{0, 0, 1440, 900}));
    // And back: a y-up frame to the desktop's own coordinates.
    const auto rect = topLeftRect(ScreenFrame{100, 582, 270, 96}, displays.flipHeight);
    EXPECT_EQ(rect, (ScreenRect{100, 222, 270, 96}));
}

TEST(ScreenDisplays, WithoutAScreenAtTheOriginTheFirstServes) {
    const auto displays = screenDisplays({{{100, 50, 800, 600}, {100, 50, 800, 600}}});
    EXPECT_EQ(displays.flipHeight, 650);
    ASSERT_TRUE(displays.menuBarDisplay);
    EXPECT_EQ(displays.menuBarDisplay->frame, (ScreenFrame{100, 0, 800, 600}));
}

TEST(ScreenDisplays, NoScreensGiveNothing) {
    const auto displays = screenDisplays({});
    EXPECT_TRUE(displays.displays.empty());
    EXPECT_FALSE(displays.menuBarDisplay);
}

} // namespace
} // namespace tavlo
