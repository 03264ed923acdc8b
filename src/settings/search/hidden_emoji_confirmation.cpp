/*
 * Chooses the wording of the alert from two facts, the favorite flag and the alias count. An emoji
 * with neither gets no alert; the rest fall into five cases, each setting title, message and
 * confirm label together so that they name the same consequences.
 */
#include "settings/search/hidden_emoji_confirmation.h"

namespace tavlo {

std::optional<HiddenEmojiConfirmation>
HiddenEmojiConfirmation::make(std::string_view glyph, const EmojiCustomization::Facts &facts) {
    const auto count = facts.aliasCount;
    // Past this point at least one fact holds, so a non-favorite has one alias or more and the
    // branch below needs no zero case.
    if (!facts.isFavorite && count < 1) {
        return std::nullopt;
    }
    HiddenEmojiConfirmation alert;
    // Each continuation begins with its own space, since the glyph is added bare.
    alert.title = std::string(glyph);
    const auto manyAliases = " custom aliases";
    if (!facts.isFavorite) {
        if (count == 1) {
            alert.title += " has a custom alias";
            alert.message = "Would you like to delete that alias and add it to the hidden emojis?";
            alert.confirmTitle = "Yes, delete the alias";
        } else {
            // The number appears only from two upward: a count of 3 gives " has 3 custom aliases"
            // after the glyph.
            alert.title += " has " + std::to_string(count) + manyAliases;
            alert.message =
                "Would you like to delete those aliases and add it to the hidden emojis?";
            alert.confirmTitle = "Yes, delete the aliases";
        }
    } else if (count < 1) {
        // Here the favorite is all there is to lose, so aliases go unmentioned.
        alert.title += " is set as favorite";
        alert.message =
            "Would you like to remove it from favorites and add it to the hidden emojis?";
        alert.confirmTitle = "Yes, remove it from favorites";
    } else if (count == 1) {
        alert.title += " is set as favorite and has a custom alias";
        alert.message = "Would you like to remove it from favorites, delete that alias, and add it "
                        "to the hidden emojis?";
        alert.confirmTitle = "Yes, remove the favorite and the alias";
    } else {
        alert.title += " is set as favorite and has " + std::to_string(count) + manyAliases;
        alert.message = "Would you like to remove it from favorites, delete those aliases, and add "
                        "it to the hidden emojis?";
        alert.confirmTitle = "Yes, remove the favorite and the aliases";
    }
    return alert;
}

} // namespace tavlo
