/*
 * Converts skin tones to and from their raw text and reads the stored one. Parsing searches the
 * listed tones through rawValue, so one switch fixes the spelling for both directions.
 */
#include "personal/skin_tone_preference.h"

#include "foundation/user_defaults.h"

namespace tavlo {

std::string_view rawValue(SkinTonePreference tone) {
    switch (tone) {
    case SkinTonePreference::none:
        return "none";
    case SkinTonePreference::light:
        return "light";
    case SkinTonePreference::mediumLight:
        return "mediumLight";
    case SkinTonePreference::medium:
        return "medium";
    case SkinTonePreference::mediumDark:
        return "mediumDark";
    case SkinTonePreference::dark:
        return "dark";
    }
    return "none";
}

std::optional<SkinTonePreference> parseSkinTonePreference(std::string_view raw) {
    for (const auto tone : kAllSkinTonePreferences) {
        if (rawValue(tone) == raw) {
            return tone;
        }
    }
    return std::nullopt;
}

SkinTonePreference storedSkinTonePreference(const UserDefaults &defaults) {
    const auto stored = defaults.string(kSkinToneKey);
    if (!stored) {
        return SkinTonePreference::none;
    }
    // A stored "Medium" matches no raw value, so parsing gives nothing and the result is none,
    // just as for a missing key.
    return parseSkinTonePreference(*stored).value_or(SkinTonePreference::none);
}

} // namespace tavlo
