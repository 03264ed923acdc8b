#pragma once

#include <string_view>

namespace tavlo {

// What the picker tells the first-run tutorial the user did with it.
enum class EmojiPickerInteraction { opened, searched, movedSelection, expanded, keptOpen };

[[nodiscard]] constexpr std::string_view rawValue(EmojiPickerInteraction interaction) {
    switch (interaction) {
    case EmojiPickerInteraction::opened: return "opened";
    case EmojiPickerInteraction::searched: return "searched";
    case EmojiPickerInteraction::movedSelection: return "movedSelection";
    case EmojiPickerInteraction::expanded: return "expanded";
    case EmojiPickerInteraction::keptOpen: return "keptOpen";
    }
    return "opened";
}

} // namespace tavlo
