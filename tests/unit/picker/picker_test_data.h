#pragma once

#include "catalog/emoji.h"
#include "catalog/expanded_emoji_section.h"
#include "catalog/search_result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavlo::test {

// A small emoji: hexcode "E<n>", text "<n>" so that availability sets can name it, in `group`.
inline Emoji pickerEmoji(int number, std::optional<std::int64_t> group = 0) {
    Emoji emoji("E" + std::to_string(number), "u" + std::to_string(number), "emoji " + std::to_string(number));
    emoji.group = group;
    emoji.order = number;
    return emoji;
}

inline SearchResult pickerResult(const Emoji &emoji, SearchTier tier = SearchTier::label) {
    return SearchResult(emoji, 1.0, tier, SearchBand::ofTier(tier));
}

inline std::vector<SearchResult> pickerResults(const std::vector<int> &numbers) {
    std::vector<SearchResult> results;
    for (const auto number : numbers) {
        results.push_back(pickerResult(pickerEmoji(number)));
    }
    return results;
}

inline ExpandedEmojiSection pickerSection(ExpandedEmojiSection::ID id, const std::vector<int> &numbers) {
    return ExpandedEmojiSection{id, pickerResults(numbers)};
}

inline ExpandedEmojiSection::ID favoritesID() { return ExpandedEmojiSection::ID::favorites(); }
inline ExpandedEmojiSection::ID categoryID(EmojiCategory category) {
    return ExpandedEmojiSection::ID::category(category);
}

inline std::string emojiID(int number) { return pickerEmoji(number).id; }

} // namespace tavlo::test
