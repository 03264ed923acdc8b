#include "picker_ui/emoji_cell_reveal_tracker.h"

namespace tavlo {

EmojiCellRevealTracker::EmojiCellRevealTracker(const std::vector<std::string> &emojiIDs) {
    for (std::size_t index = 0; index < emojiIDs.size() && index < kInitialCount; ++index) {
        initial_.insert(emojiIDs[index]);
    }
}

bool EmojiCellRevealTracker::claim(const std::string &emojiID, bool reduceMotion) {
    auto alreadyRevealed = true;
    if (initial_.contains(emojiID)) {
        alreadyRevealed = !claimed_.insert(emojiID).second;
    }
    return !reduceMotion && !alreadyRevealed;
}

} // namespace tavlo
