#pragma once

#include <optional>
#include <vector>

#include "accessibility/trigger_anchor.h"
#include "picker_ui/picker_geometry.h"
#include "picker_ui/popover_placement.h"

namespace tavlo {

// Every frame the picker window needs for one state: where the surface of the current state goes,
// where the other state's surface would go, where the action menu goes in the compact state, how
// large the window must be to hold them, and where each piece lies inside the window. The window
// builds a fresh layout whenever it shows, moves, expands, collapses or resizes. Pure values; y-up
// screen coordinates in, window-local frames out. Any thread.
struct PopoverLayout {
    struct MenuRoom {
        FrameSize size;            // the menu's width and height
        double capsuleHeight = 60; // the strip the menu hangs from
        double gap = 8;            // between capsule and menu
        friend bool operator==(const MenuRoom &, const MenuRoom &) = default;
    };

    struct MenuPlacement {
        ScreenFrame frame;
        bool hangsBelow = true;
        friend bool operator==(const MenuPlacement &, const MenuPlacement &) = default;
    };

    struct Frames {
        std::optional<PopoverPlacement::Result> placement; // absent when nothing was placed
        ScreenFrame pickerFrame;                           // the current state's surface
        ScreenFrame windowFrame;
        LocalFrame compactFrame;
        LocalFrame expandedFrame;
        std::optional<PopoverPlacement::Side> compactSide;
        std::optional<LocalFrame> menuFrame;
        bool menuHangsBelowCapsule = true;            // meaningful with `menuFrame`
        std::optional<LocalFrame> targetCompactFrame; // resizes only: where the strip animates to
        friend bool operator==(const Frames &, const Frames &) = default;
    };

    FrameSize compactSize;
    FrameSize expandedSize;
    double glassMargin = 2;
    std::vector<PopoverPlacement::Display> displays;
    std::optional<PopoverPlacement::Display> menuBarDisplay; // absent without screens
    ScreenFlip flip;                                         // the displays' conversion to y-up
    double compactMinimumWidth = 0;
    std::optional<MenuRoom> menuRoom;
    PopoverPlacement placement;

    [[nodiscard]] Frames frames(bool isExpanded, const std::optional<TriggerAnchor> &anchor,
                                const ScreenFrame &currentFrame) const;
    // Compact state only: the window covers `previousExtent` and the new strip, the view first
    // draws the strip at `currentFrame` and animates to `targetCompactFrame`.
    [[nodiscard]] Frames resizeFrames(const std::optional<TriggerAnchor> &anchor,
                                      const ScreenFrame &currentFrame,
                                      const ScreenFrame &previousExtent) const;
    [[nodiscard]] std::optional<MenuPlacement> menuFrame(const ScreenFrame &capsuleFrame,
                                                         PopoverPlacement::Side side) const;

    // One surface of `size` at the anchor, or, unplaced, keeping the left and top edges of
    // `reference`.
    struct PlacedSurface {
        ScreenFrame frame;
        std::optional<PopoverPlacement::Result> placement;
    };
    [[nodiscard]] PlacedSurface placeSurface(FrameSize size,
                                             const std::optional<TriggerAnchor> &anchor,
                                             const ScreenFrame &reference) const;
    // The compact surface widened to `compactMinimumWidth` (left edge kept) and, when it was
    // placed, moved back inside its display's visible frame: widening after the placement clamped
    // it could otherwise push it past the right edge of the screen.
    [[nodiscard]] ScreenFrame widenedCompact(const PlacedSurface &surface) const;
};

} // namespace tavlo
