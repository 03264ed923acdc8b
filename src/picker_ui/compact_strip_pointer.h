#pragma once

#include <optional>
#include <string>

#include "picker_ui/picker_geometry.h"

namespace tavlo {

class EmojiPickerState;

// The strip's pointer rules: a strip that comes on screen, or changes its results, under a resting
// pointer passes no hover on to the picker state until the pointer really moves (or leaves and comes
// back). The cell under the pointer is always reported. Main thread.
class CompactStripPointer {
public:
    explicit CompactStripPointer(EmojiPickerState &state) : state_(state) {}

    // The pointer is at `location` over the strip, above the cell of `emojiID` (none: between
    // cells or over the button).
    void moved(FramePoint location, const std::optional<std::string> &emojiID);
    void left();
    // The query changed: the cell now under a resting pointer must not take the hover.
    void filterTextChanged();

    [[nodiscard]] bool hasPointerMoved() const { return hasPointerMoved_; }
    [[nodiscard]] const std::optional<std::string> &cellUnderPointer() const { return cell_; }

private:
    void setCell(const std::optional<std::string> &emojiID);

    EmojiPickerState &state_;
    bool hasPointerMoved_ = false;
    std::optional<FramePoint> lastLocation_;
    std::optional<std::string> cell_;
};

} // namespace tavlo
