/*
 * Maps categories and section ids to fixed English titles, returned as views of string literals
 * that stay valid for the whole run.
 */
#include "picker_ui/expanded_emoji_section_title.h"

namespace tavlo {

std::string_view emojiCategoryTitle(EmojiCategory category) {
    switch (category) {
    case EmojiCategory::smileysAndPeople:
        return "Smileys & People";
    case EmojiCategory::animalsAndNature:
        return "Animals & Nature";
    case EmojiCategory::foodAndDrink:
        return "Food & Drink";
    case EmojiCategory::activity:
        return "Activity";
    case EmojiCategory::travelAndPlaces:
        return "Travel & Places";
    case EmojiCategory::objects:
        return "Objects";
    case EmojiCategory::symbols:
        return "Symbols";
    case EmojiCategory::flags:
        return "Flags";
    }
    // Reached only by a value outside the cases above.
    return "";
}

std::string_view expandedSectionTitle(const ExpandedEmojiSection::ID &id) {
    // An id that carries no category is titled as the favorites section.
    const auto category = id.categoryValue();
    return category ? emojiCategoryTitle(*category) : "Favorites";
}

} // namespace tavlo
