#pragma once

#include <algorithm>
#include <cstddef>

namespace tavlo {

// How many rows of a usage list show: five at first, five more per "Show more". A new period starts
// a new list. Plain value.
struct UsageRowListState {
    static constexpr std::size_t kStep = 5;
    static constexpr double kRowHeight = 52; // points

    std::size_t shownCount = kStep;

    [[nodiscard]] std::size_t visibleCount(std::size_t itemCount) const {
        return std::min(shownCount, itemCount);
    }
    [[nodiscard]] bool showsMoreButton(std::size_t itemCount) const {
        return shownCount < itemCount;
    }
    void showMore() { shownCount += kStep; }
};

// The filled width of a strength bar: the fraction (clamped to 0...1) of the track, never narrower
// than the bar is tall, so an empty bar still shows a dot.
[[nodiscard]] inline double usageStrengthFillWidth(double strength, double width, double height) {
    return std::max(std::clamp(strength, 0.0, 1.0) * width, height);
}

} // namespace tavlo
