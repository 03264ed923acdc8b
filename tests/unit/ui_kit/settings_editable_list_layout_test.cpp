/*
 * Checks which rows an editable settings list shows, when it adds a show-all row, how tall it gets
 * and when its rows can be reordered. The table feeds the visible rows of each case into the other
 * two rules, so a wrong row list also upsets the height.
 */
#include "ui_kit/settings_editable_list_layout.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tavlo {
namespace {

using Layout = SettingsEditableListLayout;

struct VisibleCase {
    const char *name;
    std::size_t rowCount;
    bool showsEveryRow;
    bool isExpanded;
    std::set<std::size_t> selected;
    std::vector<std::size_t> visible;
    bool showAll;
    double height;
};

class EditableListVisibleRowsTest : public testing::TestWithParam<VisibleCase> {};

TEST_P(EditableListVisibleRowsTest, ShowsTheRowsAndHeightOfItsState) {
    const auto &row = GetParam();
    const auto visible = Layout::visibleRows(row.rowCount, row.showsEveryRow, row.isExpanded,
                                             [&](std::size_t i) { return row.selected.contains(i); });
    EXPECT_EQ(visible, row.visible);
    const auto showAll =
        Layout::hasShowAllRow(row.rowCount, visible.size(), row.showsEveryRow, row.isExpanded);
    EXPECT_EQ(showAll, row.showAll);
    EXPECT_EQ(Layout::listHeight(visible.size(), showAll, {}), row.height);
}

// The heights fit 38 per row plus 8, with the show-all row counted as a row: six rows give 236,
// and six plus show-all give 274. A collapsed list keeps its first six rows and adds selected ones
// beyond them. If that already covers the whole list, as with seven rows and the seventh selected,
// no show-all row appears. An expanded list of seven keeps it.
INSTANTIATE_TEST_SUITE_P(
    Rows, EditableListVisibleRowsTest,
    testing::Values(
        VisibleCase{"sixRows", 6, false, false, {}, {0, 1, 2, 3, 4, 5}, false, 236},
        VisibleCase{"sevenCollapsed", 7, false, false, {}, {0, 1, 2, 3, 4, 5}, true, 274},
        VisibleCase{"sevenExpanded", 7, false, true, {}, {0, 1, 2, 3, 4, 5, 6}, true, 312},
        VisibleCase{"nineWithEighthSelected", 9, false, false, {7}, {0, 1, 2, 3, 4, 5, 7}, true,
                    312},
        VisibleCase{"sevenWithSeventhSelected", 7, false, false, {6}, {0, 1, 2, 3, 4, 5, 6},
                    false, 274},
        VisibleCase{"everyRowNeverCollapses", 9, true, false, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8},
                    false, 350},
        VisibleCase{"oneRow", 1, false, false, {}, {0}, false, 46}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(SettingsEditableListLayout, EmptyListKeepsItsMinimumHeight) {
    EXPECT_EQ(Layout::listHeight(0, false, {}, 120.0), 120);
    // The minimum is neither added nor a cap: six rows already exceed 120.
    EXPECT_EQ(Layout::listHeight(6, false, {}, 120.0), 236);
}

TEST(SettingsEditableListLayout, ReordersOnlyWhenEveryRowIsOnViewAndThePaneMovesRows) {
    EXPECT_TRUE(Layout::allowsReordering(true, 5, 5));
    // Six of seven rows on view is enough to rule out reordering, even in a pane that moves rows.
    EXPECT_FALSE(Layout::allowsReordering(true, 6, 7));
    EXPECT_FALSE(Layout::allowsReordering(false, 5, 5));
}

} // namespace
} // namespace tavlo
