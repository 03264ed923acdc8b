/*
 * Computes a tooltip's rectangle from its anchor: the position and reading direction choose x, the
 * side chooses y, and then both are clamped into the bounds independently. The size passes through
 * unchanged.
 */
#include "ui_kit/tooltip_layout.h"

#include <algorithm>

namespace tavlo {

namespace {

double clampIntoBounds(double value, double size, double bounds) {
    // The inner max keeps the upper limit at 0 for a bubble larger than the bounds. In bounds of
    // 300, a bubble of 120 at 250 moves to 180.
    return std::min(std::max(value, 0.0), std::max(bounds - size, 0.0));
}

} // namespace

TooltipLayout::Rect TooltipLayout::place(const Rect &anchor, double width, double height,
                                         double boundsWidth, double boundsHeight,
                                         TooltipPosition position, LayoutDirection direction,
                                         double gap) {
    const bool leftToRight = direction == LayoutDirection::leftToRight;
    const auto minX = anchor.x;
    const auto maxX = anchor.x + anchor.width;
    double x = 0;
    switch (position) {
    case TooltipPosition::topLeading:
    case TooltipPosition::bottomLeading:
        // Leading is the right edge in right-to-left layouts: for an anchor at 100, 40 wide, a
        // bubble of 60 starts at 100 or, mirrored, at 80.
        x = leftToRight ? minX : maxX - width;
        break;
    case TooltipPosition::topCenter:
    case TooltipPosition::bottomCenter:
        x = anchor.x + anchor.width / 2 - width / 2;
        break;
    case TooltipPosition::topTrailing:
    case TooltipPosition::bottomTrailing:
        x = leftToRight ? maxX - width : minX;
        break;
    }
    const bool below = position == TooltipPosition::bottomLeading ||
                       position == TooltipPosition::bottomCenter ||
                       position == TooltipPosition::bottomTrailing;
    // Above, the bubble's own height is subtracted as well, since y is its top: anchor y 50, gap 8
    // and height 30 give 12.
    const auto y = below ? anchor.y + anchor.height + gap : anchor.y - gap - height;
    return {clampIntoBounds(x, width, boundsWidth), clampIntoBounds(y, height, boundsHeight), width,
            height};
}

} // namespace tavlo
