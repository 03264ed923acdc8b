#pragma once

#include <map>
#include <optional>

#include "catalog/emoji_category.h"
#include "picker_ui/scroll_phase.h"

namespace tavlo {

class EmojiPickerState;

// The browser's bookkeeping for pointer focus: hovering a cell may move the keyboard focus only
// once the pointer really moved, never while the grid scrolls under a resting pointer, and a user
// scroll that comes to rest focuses the cell under the pointer. It also keeps the category header
// positions and the mark of a running category jump. One per browser, shared with its grid; it
// redraws nothing by itself. Main thread.
class ExpandedEmojiInteractionState {
public:
    struct Point {
        double x = 0;
        double y = 0;
        friend bool operator==(const Point &, const Point &) = default;
    };

    // Top edge of each tracked category header in the scroll view (0 at the visible top).
    std::map<EmojiCategory, double> offsets;
    std::optional<EmojiCategory> categoryJumpInProgress;
    ScrollPhase scrollPhase = ScrollPhase::idle;
    bool isPointerFocusEnabled = false;
    std::optional<Point> lastPointerLocation;
    bool resumesPointerFocusAfterScroll = false;

    void scrollPhaseDidChange(ScrollPhase phase, EmojiPickerState &state);
    // Focuses the cell under the pointer when hovering may: no scroll in motion, pointer focus on,
    // no action menu, a cell under the pointer.
    void applyPointerFocus(EmojiPickerState &state);
    // The pointer at a location in the browser, or gone from it (absent).
    void trackPointer(std::optional<Point> location);
    // Keyboard focus scrolls and category jumps take pointer focus away until the pointer moves.
    void suspendPointerFocus();
};

} // namespace tavlo
