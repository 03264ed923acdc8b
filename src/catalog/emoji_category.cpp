/*
 * Turns categories into text keys and back, and sorts emoji into categories by their group number.
 * parseEmojiCategory searches by way of rawValue, so a key is spelled in one place only.
 */
#include "catalog/emoji_category.h"

#include "catalog/emoji.h"

namespace tavlo {

std::string_view rawValue(EmojiCategory category) {
    switch (category) {
    case EmojiCategory::smileysAndPeople:
        return "smileys_and_people";
    case EmojiCategory::animalsAndNature:
        return "animals_and_nature";
    case EmojiCategory::foodAndDrink:
        return "food_and_drink";
    case EmojiCategory::activity:
        return "activity";
    case EmojiCategory::travelAndPlaces:
        return "travel_and_places";
    case EmojiCategory::objects:
        return "objects";
    case EmojiCategory::symbols:
        return "symbols";
    case EmojiCategory::flags:
        return "flags";
    }
    // Reached only by a value that is none of the enumerators, since each of them returns above.
    return "symbols";
}

// Compares exact bytes: "flags" is found, "Flags" is not. A category missing from
// kAllEmojiCategories could not be parsed back.
std::optional<EmojiCategory> parseEmojiCategory(std::string_view raw) {
    for (const auto category : kAllEmojiCategories) {
        if (rawValue(category) == raw) {
            return category;
        }
    }
    return std::nullopt;
}

EmojiCategory emojiCategoryForEmojibaseGroup(std::int64_t group) {
    switch (group) {
    case 0:
    case 1:
        return EmojiCategory::smileysAndPeople;
    case 3:
        return EmojiCategory::animalsAndNature;
    case 4:
        return EmojiCategory::foodAndDrink;
    // The numbers do not follow the browsing order: 5 is travel and 6 is activity, though activity
    // comes first in the enum, so a group cannot simply be cast to a category.
    case 5:
        return EmojiCategory::travelAndPlaces;
    case 6:
        return EmojiCategory::activity;
    case 7:
        return EmojiCategory::objects;
    case 9:
        return EmojiCategory::flags;
    default:
        return EmojiCategory::symbols;
    }
}

EmojiCategory emojiCategoryOf(const Emoji &emoji) {
    return emoji.group ? emojiCategoryForEmojibaseGroup(*emoji.group)
                       : EmojiCategory::smileysAndPeople;
}

} // namespace tavlo
