#pragma once

namespace tavlo {

// Where a tooltip bubble stands relative to its anchor: above or below it, aligned to its leading
// edge, its centre or its trailing edge.
enum class TooltipPosition {
    topLeading,
    topCenter,
    topTrailing,
    bottomLeading,
    bottomCenter,
    bottomTrailing
};

enum class TooltipSize { normal, small };

enum class LayoutDirection { leftToRight, rightToLeft };

// Places a bubble of a measured size beside an anchor inside bounds (y down, origin at the
// bounds' top-left). The bubble is pushed in from any edge it would cross, starts at 0 when it is
// larger than the bounds, and never flips to the other side of the anchor. Pure; any thread.
struct TooltipLayout {
    struct Rect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        friend bool operator==(const Rect &, const Rect &) = default;
    };

    // The gap every presenter leaves between the anchor and the bubble.
    static constexpr double kGap = 8;

    [[nodiscard]] static Rect place(const Rect &anchor, double width, double height,
                                    double boundsWidth, double boundsHeight,
                                    TooltipPosition position,
                                    LayoutDirection direction = LayoutDirection::leftToRight,
                                    double gap = kGap);
};

} // namespace tavlo
