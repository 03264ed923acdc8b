/*
 * Works out a collapsible list in steps that feed each other: visibleRows() picks the indices,
 * their count decides in hasShowAllRow() whether a toggle row is needed, and both go into
 * listHeight(). allowsReordering() uses the same count.
 */
#include "ui_kit/settings_editable_list_layout.h"

#include <algorithm>

namespace tavlo {

std::vector<std::size_t>
SettingsEditableListLayout::visibleRows(std::size_t rowCount, bool showsEveryRow, bool isExpanded,
                                        const std::function<bool(std::size_t)> &isSelected) {
    std::vector<std::size_t> rows;
    const bool all = showsEveryRow || isExpanded || rowCount <= kCollapsedRowCount;
    for (std::size_t index = 0; index < rowCount; ++index) {
        // Nine collapsed rows with index 7 selected give 0 to 5 and 7. An empty isSelected counts
        // as nothing selected.
        if (all || index < kCollapsedRowCount || (isSelected && isSelected(index))) {
            rows.push_back(index);
        }
    }
    return rows;
}

bool SettingsEditableListLayout::hasShowAllRow(std::size_t rowCount, std::size_t visibleCount,
                                               bool showsEveryRow, bool isExpanded) {
    // An expanded long list keeps the row although nothing is hidden, so that it can be collapsed
    // again.
    return !showsEveryRow && rowCount > kCollapsedRowCount &&
           (isExpanded || visibleCount < rowCount);
}

double SettingsEditableListLayout::listHeight(std::size_t visibleCount, bool showAllRow,
                                              const Metrics &metrics,
                                              std::optional<double> minHeight) {
    const auto rows = static_cast<double>(visibleCount + (showAllRow ? 1 : 0));
    // Seven visible rows and the toggle make 8 * 38 + 2 * (10 - 6) = 312 with the default metrics.
    const auto height =
        rows * metrics.rowHeight + 2 * (metrics.listInset - metrics.trimmedInset);
    return std::max(height, minHeight.value_or(0.0));
}

bool SettingsEditableListLayout::allowsReordering(bool hasMoveRows, std::size_t visibleCount,
                                                  std::size_t rowCount) {
    // Equal counts mean no row is hidden, so a position on screen is also the row's index.
    return hasMoveRows && visibleCount == rowCount;
}

} // namespace tavlo
