#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace tavlo {

// The geometry of the browser's grid: sections of fixed-size cells under a header each, cut into
// rows of a fixed column count, in content coordinates (origin at the top-left of the scrolled
// content, y down). Nothing is laid out per cell, so a 3,700-emoji grid costs one entry per section
// and every question is answered by arithmetic. Empty input gives a grid of padding only. Any
// thread; a plain value.
class ExpandedEmojiGridLayout {
public:
    struct Metrics {
        int columns = 6;
        double cellSize = 44;
        double columnSpacing = 4;
        double rowSpacing = 4;
        double horizontalPadding = 12;
        double topPadding = 10;
        double bottomPadding = 66; // room for the floating category bar
        double headerTextHeight = 14;
        double headerTopPadding = 10; // not above the first section
        double headerBottomPadding = 2;
    };

    struct Rect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        [[nodiscard]] double maxY() const { return y + height; }
        [[nodiscard]] double midY() const { return y + height / 2; }
        friend bool operator==(const Rect &, const Rect &) = default;
    };

    struct Section {
        std::size_t cellCount = 0;
        std::size_t rowCount = 0;
        Rect header;     // the padded header: its y is the header's top edge
        Rect headerText; // where the title is drawn
        double firstRowY = 0;
    };

    struct CellIndex {
        std::size_t section = 0;
        std::size_t item = 0;
        friend bool operator==(const CellIndex &, const CellIndex &) = default;
    };

    ExpandedEmojiGridLayout() : ExpandedEmojiGridLayout(std::vector<std::size_t>{}, Metrics{}) {}
    ExpandedEmojiGridLayout(const std::vector<std::size_t> &sectionCellCounts, Metrics metrics);

    [[nodiscard]] const Metrics &metrics() const { return metrics_; }
    [[nodiscard]] const std::vector<Section> &sections() const { return sections_; }
    [[nodiscard]] double contentWidth() const;
    [[nodiscard]] double contentHeight() const { return contentHeight_; }

    // Absent for an index outside the grid.
    [[nodiscard]] std::optional<Rect> cellRect(CellIndex index) const;
    // The cell whose square holds the point; absent in spacing, padding and headers.
    [[nodiscard]] std::optional<CellIndex> cellAt(double x, double y) const;
    // Every cell whose row meets [top, bottom), in display order.
    [[nodiscard]] std::vector<CellIndex> cellsBetween(double top, double bottom) const;

    // The scroll offset that puts the point at `anchor` (0 top .. 1 bottom) of a rectangle at the
    // same fraction of the visible height, kept inside the scrollable range.
    [[nodiscard]] double scrollOffset(const Rect &target, double anchor,
                                      double viewportHeight) const;
    [[nodiscard]] double maximumScrollOffset(double viewportHeight) const;

private:
    Metrics metrics_;
    std::vector<Section> sections_;
    double contentHeight_ = 0;
};

} // namespace tavlo
