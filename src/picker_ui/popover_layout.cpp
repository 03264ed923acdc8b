/*
 * Computes where the picker's compact and expanded surfaces, its menu and the window around them
 * go. Surfaces are placed in y-up screen coordinates, the compact one is widened to its minimum,
 * and the window is formed around the result and grown by the glass margin. Window-local frames
 * are derived last, because they depend on the final window. `frames` serves a settled picker in
 * either form, `resizeFrames` a compact surface changing its size.
 */
#include "picker_ui/popover_layout.h"

namespace tavlo {

PopoverLayout::PlacedSurface PopoverLayout::placeSurface(FrameSize size,
                                                         const std::optional<TriggerAnchor> &anchor,
                                                         const ScreenFrame &reference) const {
    if (anchor && menuBarDisplay) {
        if (auto result = placement.place(size, *anchor, displays, *menuBarDisplay, flip)) {
            return {result->frame, result};
        }
    }
    // Without a placement the surface keeps the reference's top-left corner. As y grows upward,
    // the top edge is held by subtracting the height: a top at 500 and a height of 96 give y =
    // 404. The empty placement tells callers that no side was chosen.
    return {{reference.minX(), reference.maxY() - size.height, size.width, size.height},
            std::nullopt};
}

ScreenFrame PopoverLayout::widenedCompact(const PlacedSurface &surface) const {
    auto frame = surface.frame;
    if (frame.width >= compactMinimumWidth) {
        return frame;
    }
    frame.width = compactMinimumWidth;
    // Widening keeps the left edge, so a placed surface may now pass the right edge of its display
    // and is moved back: at x = 800, 270 wide, in a visible range of 0 to 1000, it goes to 730. On
    // a display narrower than the surface the left edge wins. An unplaced surface stays where its
    // reference put it.
    if (surface.placement && !displays.empty()) {
        const auto &visible = PopoverPlacement::displayContaining(
                                  {surface.frame.minX(), surface.frame.minY()}, displays)
                                  .visibleFrame;
        frame.x = clampToRange(frame.x, visible.minX(),
                               std::max(visible.minX(), visible.maxX() - frame.width));
    }
    return frame;
}

std::optional<PopoverLayout::MenuPlacement>
PopoverLayout::menuFrame(const ScreenFrame &capsuleFrame, PopoverPlacement::Side side) const {
    if (!menuRoom) {
        return std::nullopt;
    }
    const auto &room = *menuRoom;
    const auto below = side == PopoverPlacement::Side::below;
    // The capsule sits at the top of a frame placed below and at the bottom of one placed above.
    // For a frame from 100 to 240 and a capsule height of 40, its bottom is 200 or 100.
    const auto capsuleBottom =
        below ? capsuleFrame.maxY() - room.capsuleHeight : capsuleFrame.minY();
    const auto capsuleTop = capsuleBottom + room.capsuleHeight;
    const auto belowY = capsuleBottom - room.gap - room.size.height;
    const auto aboveY = capsuleTop + room.gap;

    // The display is chosen by a point half a menu width in from the capsule's left edge, at its
    // mid-height. If no display holds it, the menu bar's display is used.
    const FramePoint probe{capsuleFrame.minX() + room.size.width * 0.5,
                           (capsuleBottom + capsuleTop) * 0.5};
    std::optional<ScreenFrame> visible;
    for (const auto &display : displays) {
        if (display.frame.contains(probe.x, probe.y)) {
            visible = display.visibleFrame;
            break;
        }
    }
    if (!visible && menuBarDisplay) {
        visible = menuBarDisplay->visibleFrame;
    }
    // With no display known there is nothing to fit into, so the preferred side is taken
    // unclamped.
    if (!visible) {
        return MenuPlacement{
            {capsuleFrame.minX(), below ? belowY : aboveY, room.size.width, room.size.height},
            below};
    }
    const auto fitsBelow = belowY >= visible->minY();
    const auto fitsAbove = aboveY + room.size.height <= visible->maxY();
    // The menu keeps to the side away from the caret and switches only when that side lacks room
    // and the other has it.
    const auto hangsBelow = below ? (fitsBelow || !fitsAbove) : (fitsBelow && !fitsAbove);
    const auto x = clampToRange(capsuleFrame.minX(), visible->minX(),
                                std::max(visible->minX(), visible->maxX() - room.size.width));
    // When neither side has room, this moves the menu into the visible frame even if it then
    // covers the capsule. A menu taller than that frame is aligned with its bottom.
    const auto y = clampToRange(hangsBelow ? belowY : aboveY, visible->minY(),
                                std::max(visible->minY(), visible->maxY() - room.size.height));
    return MenuPlacement{{x, y, room.size.width, room.size.height}, hangsBelow};
}

PopoverLayout::Frames PopoverLayout::frames(bool isExpanded,
                                            const std::optional<TriggerAnchor> &anchor,
                                            const ScreenFrame &currentFrame) const {
    const auto currentSize = isExpanded ? expandedSize : compactSize;
    const auto otherSize = isExpanded ? compactSize : expandedSize;

    auto current = placeSurface(currentSize, anchor, currentFrame);
    // The widening comes before the other surface is placed, since `current.frame` is that
    // surface's fallback reference.
    if (!isExpanded) {
        current.frame = widenedCompact(current);
    }
    auto other = placeSurface(otherSize, anchor, current.frame);

    Frames result;
    result.placement = current.placement;
    std::optional<MenuPlacement> menu;
    // `compactSide` is taken from whichever surface is the compact one. The menu belongs to the
    // compact form, so an expanded picker gets none.
    if (isExpanded) {
        other.frame = widenedCompact(other);
        if (other.placement) {
            result.compactSide = other.placement->side;
        }
    } else {
        if (current.placement) {
            result.compactSide = current.placement->side;
        }
        menu = menuFrame(current.frame, result.compactSide.value_or(PopoverPlacement::Side::below));
    }

    auto window = menu ? current.frame.unionWith(menu->frame) : current.frame;
    // A negative inset grows the frame on all four sides: a margin of 2 turns a width of 270 into
    // 274.
    window = window.insetBy(-glassMargin, -glassMargin);

    result.pickerFrame = current.frame;
    result.windowFrame = window;
    const auto &compact = isExpanded ? other.frame : current.frame;
    const auto &expanded = isExpanded ? current.frame : other.frame;
    result.compactFrame = localFrame(compact, window);
    result.expandedFrame = localFrame(expanded, window);
    if (menu) {
        result.menuFrame = localFrame(menu->frame, window);
        result.menuHangsBelowCapsule = menu->hangsBelow;
    }
    return result;
}

PopoverLayout::Frames PopoverLayout::resizeFrames(const std::optional<TriggerAnchor> &anchor,
                                                  const ScreenFrame &currentFrame,
                                                  const ScreenFrame &previousExtent) const {
    // `currentFrame` is only the fallback reference here; `compact` is the frame the surface is
    // changing to.
    auto compact = placeSurface(compactSize, anchor, currentFrame);
    compact.frame = widenedCompact(compact);
    const auto expanded = placeSurface(expandedSize, anchor, compact.frame);

    Frames result;
    result.placement = compact.placement;
    if (compact.placement) {
        result.compactSide = compact.placement->side;
    }
    // The menu follows the surface as it is now, not the one it grows into.
    const auto menu =
        menuFrame(currentFrame, result.compactSide.value_or(PopoverPlacement::Side::below));
    // Covers the previous extent as well as the target and menu, so the surface has room at both
    // ends of the change.
    auto window =
        previousExtent.unionWith(menu ? compact.frame.unionWith(menu->frame) : compact.frame);
    window = window.insetBy(-glassMargin, -glassMargin);

    result.pickerFrame = compact.frame;
    result.windowFrame = window;
    // `compactFrame` is where the surface starts and `targetCompactFrame` where it ends, both
    // measured from the same window so that one can be animated into the other.
    result.compactFrame = localFrame(currentFrame, window);
    result.expandedFrame = localFrame(expanded.frame, window);
    if (menu) {
        result.menuFrame = localFrame(menu->frame, window);
        result.menuHangsBelowCapsule = menu->hangsBelow;
    }
    result.targetCompactFrame = localFrame(compact.frame, window);
    return result;
}

} // namespace tavlo
