#include "picker_ui/popover_placement.h"

#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "unit/picker_ui/picker_ui_printers.h"

namespace tavlo {
namespace {

using Side = PopoverPlacement::Side;
using Display = PopoverPlacement::Display;

// A 1440×900 primary display with a 25-point panel along its top (y-up: visible up to 875).
const Display kLaptopDisplay{{0, 0, 1440, 900}, {0, 0, 1440, 875}};
// A second display to the right, 600 high, bottom-aligned with the first.
const Display kRight{{1440, 0, 1280, 600}, {1440, 0, 1280, 600}};
// Small displays whose visible frames give the worked examples their room above and below.
const Display kShort{{0, 0, 800, 450}, {0, 0, 800, 432}};
const Display kMiddle{{0, 0, 800, 466}, {0, 0, 800, 466}};
const Display kTiny{{0, 0, 300, 200}, {0, 0, 300, 200}};

TriggerAnchor placementCaret(double x, double y, double width = 2, double height = 16) {
    return {{x, y, width, height}, TriggerAnchor::Source::renderedCaret};
}

struct PlacementCase {
    std::string_view name;
    FrameSize size;
    TriggerAnchor anchor;
    std::vector<Display> displays;
    std::optional<PopoverPlacement::Result> expected;
};

class PopoverPlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(PopoverPlacementTest, PlacesTheSurface) {
    const auto &row = GetParam();
    const PopoverPlacement placement{6, 24};
    const auto &menuBar = row.displays.empty() ? kLaptopDisplay : row.displays.front();
    const ScreenFlip flip{menuBar.frame.maxY()};
    EXPECT_EQ(placement.place(row.size, row.anchor, row.displays, menuBar, flip), row.expected);
}

// Top-left caret y from a y-up caret bottom on a display of height H: H - bottom - 16.
INSTANTIATE_TEST_SUITE_P(
    Rows, PopoverPlacementTest,
    testing::Values(
        PlacementCase{
            "zeroWidth", {0, 96}, placementCaret(100, 200), {kLaptopDisplay}, std::nullopt},
        PlacementCase{
            "zeroHeight", {308, 0}, placementCaret(100, 200), {kLaptopDisplay}, std::nullopt},
        PlacementCase{"noDisplays", {270, 96}, placementCaret(100, 200), {}, std::nullopt},
        // caret bottom 684: the surface's top stands 6 below it, its left edge on the caret's.
        PlacementCase{"belowWithRoom",
                      {270, 96},
                      placementCaret(100, 200),
                      {kLaptopDisplay},
                      PopoverPlacement::Result{{100, 582, 270, 96}, Side::below}},
        // 100 below, 316 above: above, 6 over the caret's top (116).
        PlacementCase{"aboveNearBottom",
                      {270, 96},
                      placementCaret(100, 450 - 100 - 16),
                      {kShort},
                      PopoverPlacement::Result{{100, 122, 270, 96}, Side::above}},
        // 350 high, 200 below and 250 above: neither fits, more room above, clamped to the top.
        PlacementCase{"tallGoesToLargerRoom",
                      {308, 350},
                      placementCaret(100, 466 - 200 - 16),
                      {kMiddle},
                      PopoverPlacement::Result{{100, 116, 308, 350}, Side::above}},
        // 225 on each side: equal room stays below, clamped to the bottom.
        PlacementCase{"equalRoomStaysBelow",
                      {308, 350},
                      placementCaret(100, 466 - 225 - 16),
                      {kMiddle},
                      PopoverPlacement::Result{{100, 0, 308, 350}, Side::below}},
        PlacementCase{"shiftedLeftAtRightEdge",
                      {270, 96},
                      placementCaret(1430, 200),
                      {kLaptopDisplay},
                      PopoverPlacement::Result{{1170, 582, 270, 96}, Side::below}},
        // The caret's corner (1500, 784) is in no display: the laptop's visible frame is 60 away,
        // the right display's 184.
        PlacementCase{"gapUsesNearestDisplay",
                      {270, 96},
                      placementCaret(1500, 100),
                      {kLaptopDisplay, kRight},
                      PopoverPlacement::Result{{1170, 682, 270, 96}, Side::below}},
        PlacementCase{"reducedToVisibleFrame",
                      {308, 350},
                      placementCaret(10, 20),
                      {kTiny},
                      PopoverPlacement::Result{{0, 0, 300, 200}, Side::below}},
        PlacementCase{"fallbackNullCentredNearBottom",
                      {270, 96},
                      TriggerAnchor{ScreenRect::null(), TriggerAnchor::Source::displayFallback},
                      {kLaptopDisplay},
                      PopoverPlacement::Result{{585, 24, 270, 96}, Side::below}},
        // The rectangle's centre (1550, 600) lies in no display, but it overlaps the right one.
        PlacementCase{"fallbackOnOverlappedDisplay",
                      {270, 96},
                      TriggerAnchor{{1500, 250, 100, 100}, TriggerAnchor::Source::displayFallback},
                      {kLaptopDisplay, kRight},
                      PopoverPlacement::Result{{1945, 24, 270, 96}, Side::below}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(PopoverPlacement, EqualDistanceGoesToTheDisplayListedFirst) {
    // The point (1500, 784) is 60 from the laptop's visible frame and 60 from this one's top.
    const Display tall{{1440, 0, 1280, 724}, {1440, 0, 1280, 724}};
    const FramePoint point{1500, 784};
    const std::vector<Display> laptopFirst{kLaptopDisplay, tall};
    const std::vector<Display> tallFirst{tall, kLaptopDisplay};
    EXPECT_EQ(PopoverPlacement::displayContaining(point, laptopFirst), kLaptopDisplay);
    EXPECT_EQ(PopoverPlacement::displayContaining(point, tallFirst), tall);
}

TEST(PopoverPlacement, ContainmentIsHalfOpen) {
    const std::vector<Display> both{kLaptopDisplay, kRight};
    EXPECT_EQ(PopoverPlacement::displayContaining({1440, 10}, both), kRight);
    EXPECT_EQ(PopoverPlacement::displayContaining({1439.5, 10}, both), kLaptopDisplay);
}

TEST(PopoverPlacement, SideKeepsTheDecisionWhenClampingMovesTheSurface) {
    const PopoverPlacement placement{6, 24};
    const std::vector<Display> displays{kMiddle};
    // 200 below, 250 above: the side says above even though the surface now covers the caret.
    const auto result = placement.place({308, 350}, placementCaret(100, 466 - 200 - 16), displays,
                                        kMiddle, ScreenFlip{466});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->side, Side::above);
    EXPECT_LT(result->frame.minY(), 216);
}

} // namespace
} // namespace tavlo
