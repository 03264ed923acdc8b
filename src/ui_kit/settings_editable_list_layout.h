#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace tavlo {

// Which rows a settings list shows and how high it is. A long list (7 rows or more) collapses to
// its first six rows, plus any later row that is selected, under a "Show all" row; expanded (or
// told to show every row) it lists everything. With the lists' sizes (rows of 38, inset 10 of
// which 6 is trimmed) n rows are 38n + 8 high. Pure; any thread.
struct SettingsEditableListLayout {
    static constexpr std::size_t kCollapsedRowCount = 6;

    struct Metrics {
        double rowHeight = 38;
        double listInset = 10;
        double trimmedInset = 6;
        double contentInset = 16;
    };

    // The indices of the rows on view, in order.
    [[nodiscard]] static std::vector<std::size_t>
    visibleRows(std::size_t rowCount, bool showsEveryRow, bool isExpanded,
                const std::function<bool(std::size_t)> &isSelected);
    // Whether the "Show all" / "Show less" row is present. A collapsed list whose hidden rows are
    // all selected (so all are on view) has none.
    [[nodiscard]] static bool hasShowAllRow(std::size_t rowCount, std::size_t visibleCount,
                                            bool showsEveryRow, bool isExpanded);
    // The list area's height; at least `minHeight` when given.
    [[nodiscard]] static double listHeight(std::size_t visibleCount, bool showAllRow,
                                           const Metrics &metrics,
                                           std::optional<double> minHeight = std::nullopt);
    // Rows can be dragged only when the pane reorders and every row is on view.
    [[nodiscard]] static bool allowsReordering(bool hasMoveRows, std::size_t visibleCount,
                                               std::size_t rowCount);
};

} // namespace tavlo
