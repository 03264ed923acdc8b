#include "personal/trigger_character_option.h"

#include <algorithm>

#include "foundation/text.h"
#include "foundation/user_defaults.h"

namespace tavlo {

namespace {

// The zero-width joiner and the tag characters that build emoji sequences.
bool isEmojiSequenceFormat(char32_t scalar) {
    constexpr char32_t kZeroWidthJoiner = 0x200D;
    constexpr char32_t kFirstTag = 0xE0020;
    constexpr char32_t kCancelTag = 0xE007F;
    return scalar == kZeroWidthJoiner || (scalar >= kFirstTag && scalar <= kCancelTag);
}

} // namespace

std::string_view rawValue(TriggerCharacterOption option) {
    switch (option) {
    case TriggerCharacterOption::colon:
        return ":";
    case TriggerCharacterOption::semicolon:
        return ";";
    case TriggerCharacterOption::backslash:
        return "\\";
    }
    return ":";
}

std::optional<TriggerCharacterOption> parseTriggerCharacterOption(std::string_view raw) {
    for (const auto option : kAllTriggerCharacterOptions) {
        if (rawValue(option) == raw) {
            return option;
        }
    }
    return std::nullopt;
}

std::string label(TriggerCharacterOption option) {
    std::string_view name;
    switch (option) {
    case TriggerCharacterOption::colon:
        name = "Colon";
        break;
    case TriggerCharacterOption::semicolon:
        name = "Semicolon";
        break;
    case TriggerCharacterOption::backslash:
        name = "Backslash";
        break;
    }
    std::string text(name);
    text += "  ";
    text += rawValue(option);
    return text;
}

std::string effectiveTriggerCharacter(const std::optional<std::string> &stored) {
    if (!stored || graphemeCount(*stored) != 1) {
        return std::string(kDefaultTriggerCharacter);
    }
    // A character's class is that of its first scalar, so "e" with a combining accent is a letter.
    const auto scalars = codePoints(*stored);
    const char32_t first = scalars.front();
    if (isWhitespace(first) || isLetter(first) || isNumber(first)) {
        return std::string(kDefaultTriggerCharacter);
    }
    // Invisible, control and unassigned characters cannot be typed back reliably (and U+202E
    // would reverse the text around it); a mark with no base has nothing to attach to. Later
    // scalars may still be the joiners and tags inside an emoji sequence.
    const bool marksOnly =
        std::all_of(scalars.begin(), scalars.end(), [](char32_t scalar) { return isMark(scalar); });
    const bool hiddenScalar = std::any_of(scalars.begin() + 1, scalars.end(), [](char32_t scalar) {
        return isOtherCategory(scalar) && !isEmojiSequenceFormat(scalar);
    });
    if (isOtherCategory(first) || marksOnly || hiddenScalar) {
        return std::string(kDefaultTriggerCharacter);
    }
    return *stored;
}

std::string triggerCharacter(const UserDefaults &defaults) {
    return effectiveTriggerCharacter(defaults.string(kTriggerCharacterKey));
}

} // namespace tavlo
