/*
 * Stacks the sections from top to bottom once, in the constructor, and then answers placement,
 * hit-test, visible-range and scroll questions by arithmetic on the stored positions. Since
 * `firstRowY` grows from section to section, the lookups can walk the sections in order.
 * `cellRect` and `cellAt` are inverses built on the same pitches, cell size plus spacing, so a
 * change to one must be made to the other and to the constructor's stacking.
 */
#include "picker_ui/expanded_emoji_grid_layout.h"

#include <algorithm>
#include <cmath>

namespace tavlo {

ExpandedEmojiGridLayout::ExpandedEmojiGridLayout(const std::vector<std::size_t> &sectionCellCounts,
                                                 Metrics metrics)
    : metrics_(metrics) {
    // Must come before `columns` is read and `contentWidth()` is called: row counts and cell
    // positions divide by this value, so it may not be zero.
    metrics_.columns = std::max(metrics_.columns, 1);
    const auto columns = static_cast<std::size_t>(metrics_.columns);
    const auto rowPitch = metrics_.cellSize + metrics_.rowSpacing;
    const auto width = contentWidth() - 2 * metrics_.horizontalPadding;
    auto y = metrics_.topPadding;
    for (std::size_t index = 0; index < sectionCellCounts.size(); ++index) {
        Section section;
        section.cellCount = sectionCellCounts[index];
        // Rounds up: with 6 columns, 13 cells give (13 + 5) / 6 = 3 rows, and an empty section
        // gives 0.
        section.rowCount = (section.cellCount + columns - 1) / columns;
        // Grid rows (headers included) stand `rowSpacing` apart.
        if (index > 0) {
            y += metrics_.rowSpacing;
        }
        // Without its top padding the first header is shorter: 16 high with the default metrics,
        // against 26 for later ones.
        const auto above = index == 0 ? 0.0 : metrics_.headerTopPadding;
        section.header = {metrics_.horizontalPadding, y, width,
                          above + metrics_.headerTextHeight + metrics_.headerBottomPadding};
        section.headerText = {metrics_.horizontalPadding, y + above, width,
                              metrics_.headerTextHeight};
        y = section.header.maxY();
        section.firstRowY = y + metrics_.rowSpacing;
        // The last row has no spacing after it, so one spacing is taken off again. By default, a
        // first section of 7 cells has its header at 10 to 26 and its rows from 30, and ends at 30
        // + 2 * 48 - 4 = 122. An empty section ends at its header.
        if (section.rowCount > 0) {
            y = section.firstRowY + static_cast<double>(section.rowCount) * rowPitch -
                metrics_.rowSpacing;
        }
        sections_.push_back(section);
    }
    contentHeight_ = y + metrics_.bottomPadding;
}

double ExpandedEmojiGridLayout::contentWidth() const {
    const auto columns = static_cast<double>(metrics_.columns);
    return 2 * metrics_.horizontalPadding + columns * metrics_.cellSize +
           (columns - 1) * metrics_.columnSpacing;
}

std::optional<ExpandedEmojiGridLayout::Rect>
ExpandedEmojiGridLayout::cellRect(CellIndex index) const {
    // The section is checked first, because the item check indexes `sections_` with it.
    if (index.section >= sections_.size() || index.item >= sections_[index.section].cellCount) {
        return std::nullopt;
    }
    const auto columns = static_cast<std::size_t>(metrics_.columns);
    // Integer division and remainder before the conversion: item 8 of 6 columns is row 1, column
    // 2, at x = 12 + 2 * 48 = 108 by default.
    const auto row = static_cast<double>(index.item / columns);
    const auto column = static_cast<double>(index.item % columns);
    const auto &section = sections_[index.section];
    return Rect{metrics_.horizontalPadding + column * (metrics_.cellSize + metrics_.columnSpacing),
                section.firstRowY + row * (metrics_.cellSize + metrics_.rowSpacing),
                metrics_.cellSize, metrics_.cellSize};
}

std::optional<ExpandedEmojiGridLayout::CellIndex> ExpandedEmojiGridLayout::cellAt(double x,
                                                                                  double y) const {
    const auto columnPitch = metrics_.cellSize + metrics_.columnSpacing;
    const auto rowPitch = metrics_.cellSize + metrics_.rowSpacing;
    const auto localX = x - metrics_.horizontalPadding;
    // Rejected before the cast below, as a negative value has no meaning as an unsigned column.
    if (localX < 0) {
        return std::nullopt;
    }
    const auto column = static_cast<std::size_t>(std::floor(localX / columnPitch));
    // The second test finds the gap right of a cell: by default x = 57 is 45 into column 0, past
    // its 44 points, while x = 60 starts column 1.
    if (column >= static_cast<std::size_t>(metrics_.columns) ||
        localX - static_cast<double>(column) * columnPitch >= metrics_.cellSize) {
        return std::nullopt;
    }
    for (std::size_t index = 0; index < sections_.size(); ++index) {
        const auto &section = sections_[index];
        const auto localY = y - section.firstRowY;
        if (section.rowCount == 0 || localY < 0) {
            continue;
        }
        const auto row = static_cast<std::size_t>(std::floor(localY / rowPitch));
        if (row >= section.rowCount) {
            continue;
        }
        // A point in the spacing under a row ends the search, since later sections start lower
        // down.
        if (localY - static_cast<double>(row) * rowPitch >= metrics_.cellSize) {
            return std::nullopt;
        }
        const auto item = row * static_cast<std::size_t>(metrics_.columns) + column;
        // The last row may be part full: with 7 cells in 6 columns, row 1, column 1 would be item
        // 7, which does not exist.
        if (item >= section.cellCount) {
            return std::nullopt;
        }
        return CellIndex{index, item};
    }
    return std::nullopt;
}

std::vector<ExpandedEmojiGridLayout::CellIndex>
ExpandedEmojiGridLayout::cellsBetween(double top, double bottom) const {
    std::vector<CellIndex> cells;
    const auto rowPitch = metrics_.cellSize + metrics_.rowSpacing;
    const auto columns = static_cast<std::size_t>(metrics_.columns);
    for (std::size_t index = 0; index < sections_.size(); ++index) {
        const auto &section = sections_[index];
        if (section.rowCount == 0) {
            continue;
        }
        // Includes the spacing after the last row, so this is a coarse test; the row loop checks
        // the exact edges.
        const auto sectionBottom =
            section.firstRowY + static_cast<double>(section.rowCount) * rowPitch;
        if (sectionBottom <= top || section.firstRowY >= bottom) {
            continue;
        }
        // The lower bound of 0 keeps a `top` above the section from becoming a negative row, and
        // `rowCount - 1` cannot wrap because empty sections were skipped.
        const auto firstRow = static_cast<std::size_t>(
            std::max(0.0, std::floor((top - section.firstRowY) / rowPitch)));
        const auto lastRow = std::min(
            section.rowCount - 1,
            static_cast<std::size_t>(std::max(0.0, std::floor((bottom - section.firstRowY) /
                                                               rowPitch))));
        for (auto row = firstRow; row <= lastRow; ++row) {
            const auto rowTop = section.firstRowY + static_cast<double>(row) * rowPitch;
            // Drops rows that meet the range only with their spacing: with rows from 30 and a
            // pitch of 48, a range of 75 to 100 starts at row 0, but that row's cells end at 74.
            if (rowTop >= bottom || rowTop + metrics_.cellSize <= top) {
                continue;
            }
            const auto end = std::min(section.cellCount, (row + 1) * columns);
            for (auto item = row * columns; item < end; ++item) {
                cells.push_back({index, item});
            }
        }
    }
    return cells;
}

double ExpandedEmojiGridLayout::maximumScrollOffset(double viewportHeight) const {
    // Never negative, so it is also a valid upper bound for the clamp in `scrollOffset`.
    return std::max(0.0, contentHeight_ - viewportHeight);
}

double ExpandedEmojiGridLayout::scrollOffset(const Rect &target, double anchor,
                                             double viewportHeight) const {
    // With anchor 0.5, a target at 500 of height 44 and a viewport of 300 give 500 + 22 - 150 =
    // 372, which centres the target.
    const auto offset = target.y + anchor * target.height - anchor * viewportHeight;
    return std::clamp(offset, 0.0, maximumScrollOffset(viewportHeight));
}

} // namespace tavlo
