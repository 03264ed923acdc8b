#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tavlo {

class UserDefaults;

// The predefined trigger characters offered in the settings; the stored setting may also hold any
// other single character. Plain values, any thread.
enum class TriggerCharacterOption { colon, semicolon, backslash };

inline constexpr std::string_view kTriggerCharacterKey = "triggerCharacter";
inline constexpr std::string_view kDefaultTriggerCharacter = ":";

inline constexpr std::array<TriggerCharacterOption, 3> kAllTriggerCharacterOptions = {
    TriggerCharacterOption::colon, TriggerCharacterOption::semicolon,
    TriggerCharacterOption::backslash};

[[nodiscard]] std::string_view rawValue(TriggerCharacterOption option);
[[nodiscard]] std::optional<TriggerCharacterOption>
parseTriggerCharacterOption(std::string_view raw);
// The name, two spaces and the character ("Colon  :"); not localized.
[[nodiscard]] std::string label(TriggerCharacterOption option);

// The trigger a stored text stands for: the text itself when it is exactly one user-perceived
// character that is neither white space, a letter nor a number, nor an invisible, control,
// private-use or unassigned character, nor marks alone; ":" otherwise (absent included).
[[nodiscard]] std::string effectiveTriggerCharacter(const std::optional<std::string> &stored);
// The same rule applied to "triggerCharacter" in `defaults`; read afresh at every call.
[[nodiscard]] std::string triggerCharacter(const UserDefaults &defaults);

} // namespace tavlo
