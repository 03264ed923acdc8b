/*
 * Checks the geometry of the expanded grid: headers and rows stacked with padding, the cell under
 * a point, the cells that meet a horizontal stripe, and the scroll offset that brings a rectangle
 * into view. The fixture and the hit tests use the same section counts, and so the same
 * coordinates.
 */
#include "picker_ui/expanded_emoji_grid_layout.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

using Rect = ExpandedEmojiGridLayout::Rect;
using CellIndex = ExpandedEmojiGridLayout::CellIndex;

// Two sections of 3 and 13 emoji in six 44-pt columns:
//   first header   y 10..26 (no padding above the first section), its row at 30
//   second header  y 78..104 (10 above the title at 88), rows at 108, 156, 204
//   content height 248 + 66 bottom padding = 314
class ExpandedEmojiGridLayoutTest : public testing::Test {
protected:
    ExpandedEmojiGridLayout layout{{3, 13}, {}};
};

TEST_F(ExpandedEmojiGridLayoutTest, StacksHeadersAndRowsWithTheirPadding) {
    // Six 44-pt columns with five 4-pt gaps make 284, plus 12 on each side.
    EXPECT_DOUBLE_EQ(layout.contentWidth(), 308);
    ASSERT_EQ(layout.sections().size(), 2u);
    EXPECT_EQ(layout.sections()[0].header, (Rect{12, 10, 284, 16}));
    EXPECT_EQ(layout.sections()[1].header, (Rect{12, 78, 284, 26}));
    EXPECT_EQ(layout.sections()[1].headerText, (Rect{12, 88, 284, 14}));
    EXPECT_EQ(layout.sections()[1].rowCount, 3u);
    EXPECT_DOUBLE_EQ(layout.contentHeight(), 314);
    // Index 7 is row 1, column 1 of six: x = 12 + 48 = 60 and y = 108 + 48 = 156.
    EXPECT_EQ(layout.cellRect({1, 7}), (Rect{60, 156, 44, 44}));
    EXPECT_EQ(layout.cellRect({1, 13}), std::nullopt);
    EXPECT_EQ(layout.cellRect({2, 0}), std::nullopt);
}

struct HitCase {
    const char *name;
    double x, y;
    std::optional<CellIndex> expected;
};

class ExpandedEmojiGridHitTest : public testing::TestWithParam<HitCase> {};

TEST_P(ExpandedEmojiGridHitTest, FindsTheCellUnderAPoint) {
    const ExpandedEmojiGridLayout layout{{3, 13}, {}};
    EXPECT_EQ(layout.cellAt(GetParam().x, GetParam().y), GetParam().expected);
}

// Cells cover 44 of each 48-pt step: x 103.9 is still inside the column from 60 to 104, while
// 104.5 falls in the gap before 108.
INSTANTIATE_TEST_SUITE_P(
    Rows, ExpandedEmojiGridHitTest,
    testing::Values(HitCase{"firstCell", 12, 30, CellIndex{0, 0}},
                    HitCase{"insideLastPoint", 103.9, 199.9, CellIndex{1, 7}},
                    HitCase{"columnSpacing", 104.5, 170, std::nullopt},
                    HitCase{"rowSpacing", 70, 201, std::nullopt},
                    HitCase{"leftPadding", 5, 120, std::nullopt},
                    HitCase{"header", 30, 90, std::nullopt},
                    HitCase{"lastItemOfShortRow", 12, 210, CellIndex{1, 12}},
                    HitCase{"pastLastItem", 60, 210, std::nullopt},
                    HitCase{"missingItemsOfFirstRow", 200, 40, std::nullopt},
                    HitCase{"bottomPadding", 12, 280, std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(ExpandedEmojiGridLayoutTest, ListsOnlyTheRowsMeetingAStripe) {
    // The stripe meets the rows at 108 and 156, six cells each; the row at 204 starts below it.
    const auto cells = layout.cellsBetween(100, 160);
    ASSERT_EQ(cells.size(), 12u);
    EXPECT_EQ(cells.front(), (CellIndex{1, 0}));
    EXPECT_EQ(cells.back(), (CellIndex{1, 11}));
    // Touching is not meeting: the first row starts at exactly 30.
    EXPECT_EQ(layout.cellsBetween(0, 30).size(), 0u);
    EXPECT_EQ(layout.cellsBetween(0, 31).size(), 3u);
    EXPECT_EQ(layout.cellsBetween(0, 1000).size(), 16u);
}

TEST_F(ExpandedEmojiGridLayoutTest, ScrollOffsetPutsTheAnchorInPlaceAndStaysInRange) {
    const Rect cell{60, 156, 44, 44};
    // The fraction applies to both the cell and the viewport: 156 + 0.5 × 44 − 0.5 × 100 = 128.
    EXPECT_DOUBLE_EQ(layout.scrollOffset(cell, 0.5, 100), 128);
    EXPECT_DOUBLE_EQ(layout.scrollOffset(cell, 0.1, 100), 150.4);
    EXPECT_DOUBLE_EQ(layout.scrollOffset({60, 30, 44, 44}, 0.5, 100), 2);
    EXPECT_DOUBLE_EQ(layout.scrollOffset({12, 5, 44, 44}, 0.5, 100), 0);
    // The raw offset of 272 is cut to the largest one, 314 − 100 = 214.
    EXPECT_DOUBLE_EQ(layout.scrollOffset({12, 300, 44, 44}, 0.5, 100), 214);
    // A viewport taller than the content leaves no room to scroll, so the offset is 0.
    EXPECT_DOUBLE_EQ(layout.scrollOffset(cell, 0.5, 350), 0);
}

TEST(ExpandedEmojiGridLayout, EmptyGridIsOnlyPadding) {
    const ExpandedEmojiGridLayout layout;
    // 10 above and 66 below.
    EXPECT_DOUBLE_EQ(layout.contentHeight(), 76);
    EXPECT_EQ(layout.cellAt(20, 20), std::nullopt);
    EXPECT_TRUE(layout.cellsBetween(0, 500).empty());
}

} // namespace
} // namespace tavlo
