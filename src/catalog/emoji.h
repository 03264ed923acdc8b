#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/expected.h"
#include "foundation/json.h"

namespace tavlo {

// The user's skin-tone choice; declared with the preference values. Its cases are, in this order,
// none, light, mediumLight, medium, mediumDark, dark, so a case's position is its Emojibase tone
// number.
enum class SkinTonePreference;

// Why a catalog record could not be decoded.
enum class EmojiDecodingError { notAnObject, missingField, wrongType };

[[nodiscard]] std::string_view rawValue(EmojiDecodingError error);

// One skin-tone variant of an emoji. Plain value; equality covers every field.
struct EmojiSkin {
    std::string label;
    std::string hexcode;
    std::string emoji;
    std::optional<std::string> text;
    std::int64_t type = 0;
    std::optional<std::int64_t> order;
    std::optional<std::int64_t> group;
    std::optional<std::int64_t> subgroup;
    double version = 0;
    // Emojibase tone numbers: 1 light ... 5 dark; one per person in multi-person sequences.
    std::vector<std::int64_t> tones;

    [[nodiscard]] static Expected<EmojiSkin, EmojiDecodingError> decode(const Json &json);
    [[nodiscard]] OrderedJson encode() const;

    friend bool operator==(const EmojiSkin &, const EmojiSkin &) = default;
};

// One catalog record in the Emojibase format. Identity is `id` alone ("emoji_" + lower-case
// hexcode), derived by the constructor and by `decode`, so it always agrees with the hexcode given
// there. Plain value; any thread.
struct Emoji {
    Emoji() = default;
    Emoji(std::string hexcode, std::string unicode, std::string label);

    [[nodiscard]] static std::string idForHexcode(std::string_view hexcode);
    [[nodiscard]] static Expected<Emoji, EmojiDecodingError> decode(const Json &json);
    [[nodiscard]] OrderedJson encode() const;

    // The text for a skin tone, without regard to what the system can draw; multi-person emoji are
    // never toned. (Named with a suffix: `unicode` is the field.)
    [[nodiscard]] std::string unicodeFor(SkinTonePreference skinTone) const;

    std::string id;
    std::string hexcode;
    std::string unicode; // the "emoji" key: the characters themselves, e.g. U+2764 U+FE0F
    std::string label;
    std::vector<std::string> tags;
    std::vector<std::string> shortcodes;
    std::optional<std::int64_t> group;
    std::optional<std::int64_t> subgroup;
    std::optional<std::int64_t> order;
    double version = 0;
    std::int64_t type = 0;
    std::optional<std::string> text;
    std::optional<std::vector<EmojiSkin>> skins; // absent differs from empty
    double popularityScore = 0;

    friend bool operator==(const Emoji &a, const Emoji &b) { return a.id == b.id; }
};

} // namespace tavlo

template <> struct std::hash<tavlo::Emoji> {
    std::size_t operator()(const tavlo::Emoji &emoji) const noexcept {
        return std::hash<std::string>{}(emoji.id);
    }
};
