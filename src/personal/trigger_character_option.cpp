#include "personal/trigger_character_option.h"

#include "foundation/text.h"
#include "foundation/user_defaults.h"

namespace tavlo {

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
    return *stored;
}

std::string triggerCharacter(const UserDefaults &defaults) {
    return effectiveTriggerCharacter(defaults.string(kTriggerCharacterKey));
}

} // namespace tavlo
