#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "personal/emoji_customization.h"

namespace tavlo {

// What the alert asks before hiding an emoji that is a favorite or has custom aliases (hiding also
// drops the favorite and deletes the aliases). Plain value; any thread.
struct HiddenEmojiConfirmation {
    std::string title; // the glyph, then what it has
    std::string message;
    std::string confirmTitle;
    friend bool operator==(const HiddenEmojiConfirmation &,
                           const HiddenEmojiConfirmation &) = default;

    // None when the emoji can be hidden without asking. `glyph` may be empty (an emoji the system
    // cannot draw): the title then starts with the text after it.
    [[nodiscard]] static std::optional<HiddenEmojiConfirmation>
    make(std::string_view glyph, const EmojiCustomization::Facts &facts);
};

} // namespace tavlo
