/*
 * Maps the empty-search behavior, the custom-tone switch and the skin tone to fixed wording. The
 * functions are independent and keep no state, and the views they return point at string literals,
 * so they stay valid for the whole run.
 */
#include "settings/general_pane_texts.h"

namespace tavlo {

// The switch has no default, which lets a compiler warn when a behavior is added without a title.
// The return after it catches a value outside the enum and reads it as favorites.
std::string_view GeneralPaneTexts::menuTitle(EmptySearchBehavior behavior) {
    switch (behavior) {
    case EmptySearchBehavior::favorites:
        return "Favorites";
    case EmptySearchBehavior::frequentlyUsed:
        return "Frequently Used";
    case EmptySearchBehavior::popular:
        return "Popular";
    case EmptySearchBehavior::hidePicker:
        return "Don\u2019t show picker";
    }
    return "Favorites";
}

// No description is told apart from an empty one, so the caller can leave the line out altogether.
std::optional<std::string_view> GeneralPaneTexts::description(EmptySearchBehavior behavior) {
    switch (behavior) {
    case EmptySearchBehavior::favorites:
        return std::nullopt;
    case EmptySearchBehavior::frequentlyUsed:
        return "Shows emojis ranked by your usage, then fills the remaining spots with Popular.";
    case EmptySearchBehavior::popular:
        return "Shows the most popular emojis.";
    case EmptySearchBehavior::hidePicker:
        return "Keeps the picker hidden until you start typing a search.";
    }
    return std::nullopt;
}

// Both sentences end with a space, so the text that completes them can follow directly.
std::string_view GeneralPaneTexts::toneSentenceStart(bool customToneOn) {
    return customToneOn ? "Emojis will use the preferred skin tone: "
                        : "Emojis will use the default skin tone: ";
}

std::string_view GeneralPaneTexts::toneName(SkinTonePreference tone) {
    switch (tone) {
    case SkinTonePreference::none:
        return "Default skin tone";
    case SkinTonePreference::light:
        return "Light skin tone";
    case SkinTonePreference::mediumLight:
        return "Medium-light skin tone";
    case SkinTonePreference::medium:
        return "Medium skin tone";
    case SkinTonePreference::mediumDark:
        return "Medium-dark skin tone";
    case SkinTonePreference::dark:
        return "Dark skin tone";
    }
    // A value outside the enum reads as the default tone, the same answer as none.
    return "Default skin tone";
}

} // namespace tavlo
