#include "picker_ui/compact_strip_pointer.h"

#include "picker/emoji_picker_state.h"

namespace tavlo {

void CompactStripPointer::moved(FramePoint location, const std::optional<std::string> &emojiID) {
    if (lastLocation_ && *lastLocation_ != location) {
        hasPointerMoved_ = true;
    }
    lastLocation_ = location;
    setCell(emojiID);
}

void CompactStripPointer::left() {
    lastLocation_.reset();
    hasPointerMoved_ = true;
    setCell(std::nullopt);
}

void CompactStripPointer::filterTextChanged() {
    hasPointerMoved_ = false;
    lastLocation_.reset();
    // The cells were rebuilt: whatever is under the pointer now enters afresh on the next move.
    setCell(std::nullopt);
}

void CompactStripPointer::setCell(const std::optional<std::string> &emojiID) {
    if (cell_ == emojiID) {
        return;
    }
    if (cell_) {
        const auto previous = *cell_;
        cell_.reset();
        state_.setCellUnderPointer(previous, std::nullopt, false);
        state_.pointerExited(previous, std::nullopt);
    }
    if (emojiID) {
        cell_ = emojiID;
        state_.setCellUnderPointer(*emojiID, std::nullopt, true);
        if (hasPointerMoved_) {
            state_.pointerEntered(*emojiID, std::nullopt);
        }
    }
}

} // namespace tavlo
