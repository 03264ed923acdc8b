#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "catalog/expanded_emoji_section.h"

namespace tavlo {

// One cell on screen: a strip cell has no section, a browser cell names its section, so one emoji
// can hold two distinct cells of the browser (in favorites and in its category). Plain value.
struct EmojiPickerCell {
    std::optional<ExpandedEmojiSection::ID> sectionID;
    std::string emojiID;

    friend bool operator==(const EmojiPickerCell &, const EmojiPickerCell &) = default;
};

} // namespace tavlo

template <> struct std::hash<tavlo::EmojiPickerCell> {
    std::size_t operator()(const tavlo::EmojiPickerCell &cell) const noexcept {
        const auto section = cell.sectionID
                                 ? std::hash<tavlo::ExpandedEmojiSection::ID>{}(*cell.sectionID) + 1
                                 : std::size_t{0};
        return std::hash<std::string>{}(cell.emojiID) ^ (section * 0x9e3779b97f4a7c15ULL);
    }
};
