/*
 * Runs one table of tooltip placements inside fixed bounds. Each row gives an anchor, a tooltip
 * size, a position and a reading direction, together with the rectangle they must produce. The
 * rows cover plain placement, mirroring for right-to-left, and tooltips that do not fit.
 */
#include "ui_kit/tooltip_layout.h"

#include <string_view>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

using TipRect = TooltipLayout::Rect;

struct PlaceCase {
    std::string_view name;
    TipRect anchor;
    double width, height;
    // Bottom positions start below the anchor, 100 + 16 + 8 = 124; top ones end above it, so they
    // start at 100 − 8 − 30 = 62.
    TooltipPosition position;
    // Leading and trailing swap edges with the direction. Leading left-to-right lines up the left
    // edges at x = 100, while leading right-to-left lines up the right edges: 200 + 16 − 120 = 96.
    LayoutDirection direction;
    // The rectangle after clamping. Its size is the given one even when wider than the bounds: 500
    // stays 500 and x becomes 0.
    TipRect expected;
};

class TooltipLayoutTest : public testing::TestWithParam<PlaceCase> {};

// Bounds 400 × 300, gap 8.
TEST_P(TooltipLayoutTest, PlacesBesideAnchorInsideBounds) {
    const auto &row = GetParam();
    // The comparison is exact, which works here because the inputs and results are whole numbers.
    EXPECT_EQ(TooltipLayout::place(row.anchor, row.width, row.height, 400, 300, row.position,
                                   row.direction),
              row.expected);
}

constexpr auto ltr = LayoutDirection::leftToRight;
constexpr auto rtl = LayoutDirection::rightToLeft;

// Clamping moves the tooltip without changing its side. At the top, 20 − 8 − 30 = −18 becomes 0.
// At the bottom, 280 + 16 + 8 = 304 becomes 300 − 30 = 270, so the tooltip covers the anchor
// instead of flipping above it. Centering uses the anchor's middle: 100 + 8 − 30 = 78. Trailing
// lines up right edges: 370 + 16 − 120 = 266, which needs no clamping, since 266 + 120 = 386 is
// within 400.
INSTANTIATE_TEST_SUITE_P(Rows, TooltipLayoutTest,
                         testing::Values(PlaceCase{"bottomLeadingBelowIcon",
                                                   {100, 100, 16, 16},
                                                   120,
                                                   30,
                                                   TooltipPosition::bottomLeading,
                                                   ltr,
                                                   {100, 124, 120, 30}},
                                         PlaceCase{"bottomTrailingNearRightEdge",
                                                   {370, 100, 16, 16},
                                                   120,
                                                   30,
                                                   TooltipPosition::bottomTrailing,
                                                   ltr,
                                                   {266, 124, 120, 30}},
                                         PlaceCase{"bottomTrailingRightToLeft",
                                                   {100, 100, 16, 16},
                                                   120,
                                                   30,
                                                   TooltipPosition::bottomTrailing,
                                                   rtl,
                                                   {100, 124, 120, 30}},
                                         PlaceCase{"bottomLeadingRightToLeft",
                                                   {200, 100, 16, 16},
                                                   120,
                                                   30,
                                                   TooltipPosition::bottomLeading,
                                                   rtl,
                                                   {96, 124, 120, 30}},
                                         PlaceCase{"topCenterClampedAtTop",
                                                   {100, 20, 16, 16},
                                                   60,
                                                   30,
                                                   TooltipPosition::topCenter,
                                                   ltr,
                                                   {78, 0, 60, 30}},
                                         PlaceCase{"topTrailingAbove",
                                                   {100, 100, 16, 16},
                                                   60,
                                                   30,
                                                   TooltipPosition::topTrailing,
                                                   ltr,
                                                   {56, 62, 60, 30}},
                                         PlaceCase{"widerThanBoundsStartsAtZero",
                                                   {100, 100, 16, 16},
                                                   500,
                                                   30,
                                                   TooltipPosition::bottomCenter,
                                                   ltr,
                                                   {0, 124, 500, 30}},
                                         PlaceCase{"bottomPushedUpNotFlipped",
                                                   {100, 280, 16, 16},
                                                   60,
                                                   30,
                                                   TooltipPosition::bottomLeading,
                                                   ltr,
                                                   {100, 270, 60, 30}}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tavlo
