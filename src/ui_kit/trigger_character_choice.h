#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "personal/trigger_character_option.h"

namespace tavlo {

// The rules of the trigger-character picker over the stored "triggerCharacter" text: which card a
// stored value selects, what the custom editor starts with, how its draft is trimmed and when it
// may be used. Pure; any thread.
namespace TriggerCharacterChoice {

// The predefined option a stored value is, or nothing for a custom one (any other text, empty or
// several characters included). The picker's fourth card stands for nothing.
[[nodiscard]] std::optional<TriggerCharacterOption> predefinedChoice(std::string_view stored);
// The custom editor's first draft: the stored custom character, or empty while a predefined one
// is stored.
[[nodiscard]] std::string initialCustomDraft(std::string_view stored);
// A draft of two or more characters is cut to its first (in reading order, wherever the new one
// was typed); shorter drafts are returned as they are.
[[nodiscard]] std::string trimmedCustomDraft(std::string_view draft);
// Exactly one character that is neither white space, a letter nor a number.
[[nodiscard]] bool isValidCustomDraft(std::string_view draft);

} // namespace TriggerCharacterChoice

} // namespace tavlo
