/*
 * Builds small, predictable emoji, search results and sections from plain integers. The same
 * number gives the same emoji, so a test can name expected ids by number without keeping objects
 * around. It also teaches GoogleTest to print picker cells.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "catalog/emoji.h"
#include "catalog/expanded_emoji_section.h"
#include "catalog/search_result.h"
#include "picker/emoji_picker_cell.h"

namespace tavlo::test {

// A small emoji: hexcode "E<n>", text "<n>" so that availability sets can name it, in `group`.
inline Emoji pickerEmoji(int number, std::optional<std::int64_t> group = 0) {
    // For example, 7 gives "E7", "u7", "emoji 7" and order 7.
    Emoji emoji("E" + std::to_string(number), "u" + std::to_string(number),
                "emoji " + std::to_string(number));
    emoji.group = group;
    emoji.order = number;
    return emoji;
}

inline SearchResult pickerResult(const Emoji &emoji, SearchTier tier = SearchTier::label) {
    return SearchResult(emoji, 1.0, tier, SearchBand::ofTier(tier));
}

// Keeps the given order and any repeated numbers.
inline std::vector<SearchResult> pickerResults(const std::vector<int> &numbers) {
    std::vector<SearchResult> results;
    for (const auto number : numbers) {
        results.push_back(pickerResult(pickerEmoji(number)));
    }
    return results;
}

inline ExpandedEmojiSection pickerSection(ExpandedEmojiSection::ID id,
                                          const std::vector<int> &numbers) {
    return ExpandedEmojiSection{id, pickerResults(numbers)};
}

inline ExpandedEmojiSection::ID favoritesID() { return ExpandedEmojiSection::ID::favorites(); }
inline ExpandedEmojiSection::ID categoryID(EmojiCategory category) {
    return ExpandedEmojiSection::ID::category(category);
}

// Goes through pickerEmoji so that the id is the one Emoji itself produces.
inline std::string emojiID(int number) { return pickerEmoji(number).id; }

} // namespace tavlo::test

namespace tavlo {
// Readable cells in failure messages: "favorites/emoji_e2", "-/emoji_e1" for a strip cell.
inline void PrintTo(const EmojiPickerCell &cell, std::ostream *out) {
    if (!cell.sectionID) {
        *out << "-";
    } else if (cell.sectionID->isFavorites()) {
        *out << "favorites";
    } else {
        *out << rawValue(*cell.sectionID->categoryValue());
    }
    *out << "/" << cell.emojiID;
}
} // namespace tavlo
