#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tavlo {

struct Emoji;

// The eight sections of the expanded browser, in browsing order.
enum class EmojiCategory {
    smileysAndPeople,
    animalsAndNature,
    foodAndDrink,
    activity,
    travelAndPlaces,
    objects,
    symbols,
    flags,
};

inline constexpr std::array<EmojiCategory, 8> kAllEmojiCategories = {
    EmojiCategory::smileysAndPeople, EmojiCategory::animalsAndNature,
    EmojiCategory::foodAndDrink,     EmojiCategory::activity,
    EmojiCategory::travelAndPlaces,  EmojiCategory::objects,
    EmojiCategory::symbols,          EmojiCategory::flags,
};

[[nodiscard]] std::string_view rawValue(EmojiCategory category);
[[nodiscard]] std::optional<EmojiCategory> parseEmojiCategory(std::string_view raw);
// Emojibase groups 0-9; components (2) and unknown numbers land in symbols.
[[nodiscard]] EmojiCategory emojiCategoryForEmojibaseGroup(std::int64_t group);
// An emoji without a group belongs to smileysAndPeople.
[[nodiscard]] EmojiCategory emojiCategoryOf(const Emoji &emoji);

} // namespace tavlo
