#pragma once

#include <string_view>

#include "catalog/emoji_category.h"
#include "catalog/expanded_emoji_section.h"

namespace tavlo {

// The titles the browser's section headers and the category bar show, verbatim.
[[nodiscard]] std::string_view emojiCategoryTitle(EmojiCategory category);
[[nodiscard]] std::string_view expandedSectionTitle(const ExpandedEmojiSection::ID &id);

} // namespace tavlo
