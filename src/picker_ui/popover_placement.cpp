/*
 * Chooses a display and a frame for the picker surface, without keeping any state. Coordinates are
 * y-up, so a frame's y is its bottom edge. A fallback anchor is settled by its own branch; a caret
 * anchor goes through displayContaining(), then a choice of side, and both paths end by clamping
 * into the visible frame.
 */
#include "picker_ui/popover_placement.h"

#include <cmath>

namespace tavlo {

namespace {

// On each axis at most one difference is positive, and inside the rectangle both distances are 0.
// For a rectangle from 0 to 100 on both axes, the point (103, 104) gives 3 and 4, hence 5.
[[nodiscard]] double distance(FramePoint point, const ScreenFrame &rect) {
    const auto dx = std::max({rect.minX() - point.x, point.x - rect.maxX(), 0.0});
    const auto dy = std::max({rect.minY() - point.y, point.y - rect.maxY(), 0.0});
    return std::hypot(dx, dy);
}

} // namespace

const PopoverPlacement::Display &
PopoverPlacement::displayContaining(FramePoint point, std::span<const Display> displays) {
    for (const auto &display : displays) {
        if (display.frame.contains(point.x, point.y)) {
            return display;
        }
    }
    const Display *best = &displays.front();
    auto bestDistance = distance(point, best->visibleFrame);
    // The strict comparison below keeps the earlier display on a tie.
    for (const auto &display : displays.subspan(1)) {
        const auto candidate = distance(point, display.visibleFrame);
        if (candidate < bestDistance) {
            best = &display;
            bestDistance = candidate;
        }
    }
    return *best;
}

std::optional<PopoverPlacement::Result> PopoverPlacement::place(FrameSize size,
                                                                const TriggerAnchor &anchor,
                                                                std::span<const Display> displays,
                                                                const Display &menuBarDisplay,
                                                                ScreenFlip flip) const {
    // Also protects displayContaining(), which reads the first display unconditionally.
    if (size.width <= 0 || size.height <= 0 || displays.empty()) {
        return std::nullopt;
    }

    if (anchor.source == TriggerAnchor::Source::displayFallback) {
        auto visible = menuBarDisplay.visibleFrame;
        if (!anchor.rect.isNull()) {
            const auto rect = flip.toYUp(anchor.rect);
            const Display *chosen = nullptr;
            for (const auto &display : displays) {
                // The display holding the centre wins; only if there is none does the first one
                // that overlaps the rectangle count.
                if (display.frame.contains(rect.midX(), rect.midY())) {
                    chosen = &display;
                    break;
                }
            }
            if (chosen == nullptr) {
                for (const auto &display : displays) {
                    if (display.frame.intersects(rect)) {
                        chosen = &display;
                        break;
                    }
                }
            }
            if (chosen != nullptr) {
                visible = chosen->visibleFrame;
            }
        }
        const auto w = std::min(visible.width, size.width);
        const auto h = std::min(visible.height, size.height);
        const auto x = clampToRange(visible.midX() - w / 2, visible.minX(),
                                    std::max(visible.minX(), visible.maxX() - w));
        // In a visible frame from 0 to 1000, a height of 300 sits at 24, but a height of 990 is
        // pushed down to 10 so that its top still fits.
        const auto y = clampToRange(visible.minY() + fallbackBottomMargin, visible.minY(),
                                    std::max(visible.minY(), visible.maxY() - h));
        return Result{{x, y, w, h}, Side::below};
    }

    const auto rect = flip.toYUp(anchor.rect);
    const auto caretBottom = rect.minY();
    const auto caretTop = rect.maxY();
    const auto visible = displayContaining({rect.minX(), caretBottom}, displays).visibleFrame;
    const auto w = std::min(visible.width, size.width);
    const auto h = std::min(visible.height, size.height);
    // For a caret from 500 to 520, a height of 300 and a spacing of 6, below gives 194 (top at
    // 494) and above gives 526.
    const auto belowY = caretBottom - spacing - h;
    const auto aboveY = caretTop + spacing;
    const auto roomBelow = caretBottom - visible.minY();
    const auto roomAbove = visible.maxY() - caretTop;

    Side side = Side::below;
    if (roomBelow >= spacing + h) {
        side = Side::below;
    } else if (roomAbove >= spacing + h) {
        side = Side::above;
    } else {
        // Neither side fits, so the roomier one is taken, and below on a tie. The clamp then moves
        // the surface back inside, where it may cover the caret.
        side = roomAbove > roomBelow ? Side::above : Side::below;
    }
    const auto chosenY = side == Side::below ? belowY : aboveY;
    // The left edge follows the caret rectangle's left edge, not its centre.
    const auto x =
        clampToRange(rect.minX(), visible.minX(), std::max(visible.minX(), visible.maxX() - w));
    const auto y =
        clampToRange(chosenY, visible.minY(), std::max(visible.minY(), visible.maxY() - h));
    return Result{{x, y, w, h}, side};
}

} // namespace tavlo
