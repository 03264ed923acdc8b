/*
 * Checks the window geometry worked out for the picker from a caret, the compact and expanded
 * sizes and an optional menu. Each test changes one setting of a shared base layout, asks it for
 * frames and compares them with exact numbers. Screen frames count y upwards from the bottom of
 * the display, while local frames count y downwards from the window's top, so the same surface
 * appears in both forms. The frames are plain results, so no window or event loop is involved.
 */
#include "picker_ui/popover_layout.h"

#include <gtest/gtest.h>

#include "unit/picker_ui/picker_ui_printers.h"

namespace tavlo {
namespace {

using Side = PopoverPlacement::Side;

// The first rectangle is the full display and the second the part surfaces may use, whose top edge
// is 875 rather than 900. The menu test that finds no room above depends on that usable height.
const PopoverPlacement::Display kLaptop{{0, 0, 1440, 900}, {0, 0, 1440, 875}};
// The menu is 270 by 218, the capsule takes 60 of the 96-point compact surface, and 8 points
// separate the two. The capsule lies at the surface's caret side: its top 60 points when placed
// below, its bottom 60 when placed above.
const PopoverLayout::MenuRoom kMenuRoom{{270, 218}, 60, 8};

// The y here counts down from the top of the display. The flip at 900 turns caret(100, 200) into a
// y-up bottom edge of 900 - 200 - 16 = 684, the start of most expected values below.
TriggerAnchor caret(double x, double y) {
    return {{x, y, 2, 16}, TriggerAnchor::Source::renderedCaret};
}

PopoverLayout layout(double compactWidth = 151) {
    PopoverLayout result;
    result.compactSize = {compactWidth, 96};
    result.expandedSize = {308, 350};
    result.glassMargin = 2;
    result.displays = {kLaptop};
    result.menuBarDisplay = kLaptop;
    result.flip = ScreenFlip{900};
    result.placement = PopoverPlacement{6, 24};
    return result;
}

// With the caret's bottom at 684 and a gap of 6, the surface's top is 678 and its bottom 678 - 96
// = 582. The window adds the 2-point margin on every side, which gives 98, 580 and 155 by 100.
TEST(PopoverLayout, CompactSurfaceBelowTheCaretWithTheBrowserBeside) {
    const auto frames = layout().frames(false, caret(100, 200), {0, 0, 270, 96});
    ASSERT_TRUE(frames.placement);
    EXPECT_EQ(frames.pickerFrame, (ScreenFrame{100, 582, 151, 96}));
    EXPECT_EQ(frames.windowFrame, (ScreenFrame{98, 580, 155, 100}));
    EXPECT_EQ(frames.compactFrame, (LocalFrame{2, 2, 151, 96}));
    // The browser would open below the caret too, sharing the surface's top edge.
    EXPECT_EQ(frames.expandedFrame, (LocalFrame{2, 2, 308, 350}));
    EXPECT_EQ(frames.compactSide, Side::below);
    EXPECT_FALSE(frames.menuFrame);
}

// The minimum of 270 replaces the 151 asked for. Starting at 1430 it would end at 1700, so the
// left edge moves back to 1440 - 270 = 1170.
TEST(PopoverLayout, MinimumWidthNearTheRightEdgeStaysOnScreen) {
    auto wide = layout();
    wide.compactMinimumWidth = 270;
    const auto frames = wide.frames(false, caret(1430, 200), {0, 0, 270, 96});
    EXPECT_EQ(frames.pickerFrame, (ScreenFrame{1170, 582, 270, 96}));
    EXPECT_LE(frames.pickerFrame.maxX(), 1440);
}

TEST(PopoverLayout, MinimumWidthKeepsTheLeftEdgeWhereThereIsRoom) {
    auto wide = layout();
    wide.compactMinimumWidth = 270;
    const auto frames = wide.frames(false, caret(100, 200), {0, 0, 270, 96});
    EXPECT_EQ(frames.pickerFrame, (ScreenFrame{100, 582, 270, 96}));
}

// With no anchor there is no side to choose, so the result carries neither placement nor side. The
// corner (500, 596) of the last frame is kept while the width drops from 270 to 151, and the menu
// hangs below by default.
TEST(PopoverLayout, WithoutAnchorTheSurfaceKeepsTheLastTopLeftCorner) {
    auto withMenu = layout();
    withMenu.menuRoom = kMenuRoom;
    const auto frames = withMenu.frames(false, std::nullopt, {500, 500, 270, 96});
    EXPECT_FALSE(frames.placement);
    EXPECT_FALSE(frames.compactSide);
    EXPECT_EQ(frames.pickerFrame, (ScreenFrame{500, 500, 151, 96}));
    ASSERT_TRUE(frames.menuFrame);
    EXPECT_TRUE(frames.menuHangsBelowCapsule);
}

TEST(PopoverLayout, ExpandedWindowIsTheBrowserPlusMarginAndHasNoMenu) {
    auto withMenu = layout();
    withMenu.menuRoom = kMenuRoom;
    const auto frames = withMenu.frames(true, caret(100, 200), {0, 0, 270, 96});
    EXPECT_EQ(frames.pickerFrame, (ScreenFrame{100, 328, 308, 350}));
    EXPECT_EQ(frames.windowFrame, (ScreenFrame{98, 326, 312, 354}));
    EXPECT_EQ(frames.expandedFrame, (LocalFrame{2, 2, 308, 350}));
    EXPECT_FALSE(frames.menuFrame);
    EXPECT_EQ(frames.compactSide, Side::below);
}

// The menu's top is 618 - 8 = 610 and its bottom 392, so the window runs from 390 to 680. Measured
// down from 680, the menu starts at 70.
TEST(PopoverLayout, MenuRoomHangsBelowTheCapsuleInsideTheWindow) {
    auto withMenu = layout();
    withMenu.menuRoom = kMenuRoom;
    const auto frames = withMenu.frames(false, caret(100, 200), {0, 0, 270, 96});
    // Capsule 618..678; the menu's top 8 below it.
    EXPECT_EQ(frames.windowFrame, (ScreenFrame{98, 390, 274, 290}));
    ASSERT_TRUE(frames.menuFrame);
    EXPECT_EQ(*frames.menuFrame, (LocalFrame{2, 70, 270, 218}));
    EXPECT_TRUE(frames.menuHangsBelowCapsule);
    EXPECT_EQ(frames.compactFrame, (LocalFrame{2, 2, 151, 96}));
}

struct MenuCase {
    std::string_view name;
    ScreenFrame capsule;
    Side side;
    PopoverLayout::MenuPlacement expected;
};

class PopoverLayoutMenuTest : public testing::TestWithParam<MenuCase> {};

TEST_P(PopoverLayoutMenuTest, KeepsAwayFromTheCaretUnlessOnlyTheOtherSideFits) {
    auto withMenu = layout();
    withMenu.menuRoom = kMenuRoom;
    EXPECT_EQ(withMenu.menuFrame(GetParam().capsule, GetParam().side), GetParam().expected);
}

// In the rows placed above, the capsule is the bottom of the surface: 300 to 360 puts the menu at
// 368. In the last row 1400 + 270 would pass the display's edge, so x becomes 1170.
INSTANTIATE_TEST_SUITE_P(
    Rows, PopoverLayoutMenuTest,
    testing::Values(
        MenuCase{"belowFits", {100, 582, 151, 96}, Side::below, {{100, 392, 270, 218}, true}},
        // Capsule 40..100: 218 below do not fit, above they do.
        MenuCase{"belowSwitchesUp", {100, 4, 151, 96}, Side::below, {{100, 108, 270, 218}, false}},
        MenuCase{"aboveFits", {100, 300, 151, 96}, Side::above, {{100, 368, 270, 218}, false}},
        // Capsule 700..760 near the top: above does not fit, below does.
        MenuCase{
            "aboveSwitchesDown", {100, 700, 151, 96}, Side::above, {{100, 474, 270, 218}, true}},
        MenuCase{
            "clampedAtRightEdge", {1400, 582, 40, 96}, Side::below, {{1170, 392, 270, 218}, true}}),
    [](const auto &row) { return std::string(row.param.name); });

// The picker frame already has the new width, the compact frame still has the old one, and the
// target frame is where the animation ends. The window takes the wider of the two, 251 + 4 = 255,
// in both directions, so neither strip is cut off while the width changes.
TEST(PopoverLayout, ResizeWindowCoversThePreviousExtentAndTheNewStrip) {
    const ScreenFrame current{100, 582, 101, 96};
    const auto frames = layout(251).resizeFrames(caret(100, 200), current, current);
    EXPECT_EQ(frames.pickerFrame, (ScreenFrame{100, 582, 251, 96}));
    EXPECT_EQ(frames.windowFrame, (ScreenFrame{98, 580, 255, 100}));
    EXPECT_EQ(frames.compactFrame, (LocalFrame{2, 2, 101, 96}));
    ASSERT_TRUE(frames.targetCompactFrame);
    EXPECT_EQ(*frames.targetCompactFrame, (LocalFrame{2, 2, 251, 96}));

    // Narrowing: the window still covers the wide strip being left.
    const ScreenFrame wide{100, 582, 251, 96};
    const auto narrowing = layout(101).resizeFrames(caret(100, 200), wide, wide);
    EXPECT_EQ(narrowing.windowFrame, (ScreenFrame{98, 580, 255, 100}));
    EXPECT_EQ(*narrowing.targetCompactFrame, (LocalFrame{2, 2, 101, 96}));
}

TEST(PopoverLayout, LocalFramesStartAtTheMargin) {
    EXPECT_EQ(localFrame(ScreenFrame{10, 10, 50, 50}, ScreenFrame{8, 8, 54, 54}),
              (LocalFrame{2, 2, 50, 50}));
}

} // namespace
} // namespace tavlo
