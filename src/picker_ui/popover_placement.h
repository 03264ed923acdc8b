#pragma once

#include <optional>
#include <span>
#include <vector>

#include "accessibility/trigger_anchor.h"
#include "picker_ui/picker_geometry.h"
#include "ports/picker_placement_side.h"

namespace tavlo {

// Where the picker surface of a given size goes: right below the caret, or above it when there is
// not enough room below, inside the visible frame of the display holding the caret; for a display
// fallback anchor, centred near the bottom of that display. Pure computation in y-up screen
// coordinates; the caret rectangle (top-left coordinates) is converted with the flip the displays
// were converted with. Any thread.
struct PopoverPlacement {
    using Side = PickerPlacementSide;

    struct Display {
        ScreenFrame frame;
        ScreenFrame visibleFrame; // without panels and docks
        friend bool operator==(const Display &, const Display &) = default;
    };

    struct Result {
        ScreenFrame frame; // reduced to fit the visible frame
        Side side = Side::below;
        friend bool operator==(const Result &, const Result &) = default;
    };

    double spacing = 6;               // between the caret rectangle and the surface
    double fallbackBottomMargin = 24; // between the visible frame's bottom and a fallback surface

    // Absent for a size without area or without displays. `menuBarDisplay` is the display at the
    // origin, else the first one; it serves a fallback anchor that lies on no display. `flip` is
    // the one the displays were converted to y-up with.
    [[nodiscard]] std::optional<Result> place(FrameSize size, const TriggerAnchor &anchor,
                                              std::span<const Display> displays,
                                              const Display &menuBarDisplay, ScreenFlip flip) const;

    // The first display whose frame holds `point` (half-open), else the one whose visible frame is
    // nearest (earlier wins ties). `displays` must not be empty.
    [[nodiscard]] static const Display &displayContaining(FramePoint point,
                                                          std::span<const Display> displays);
};

} // namespace tavlo
