#pragma once

#include <string_view>

namespace tavlo {

class EmojiUsageMemory;
class InsertionHistory;

// Forgetting what the program learned from insertions: the usage memory (counts and the choices
// made for searches) and the insertion history. Favorites, hidden emoji and aliases stay. Both
// stores empty themselves in memory, drop their stored keys and any backup of a damaged value, so
// the next save writes nothing old back. Main thread.
namespace UsageReset {
inline constexpr std::string_view kTitle = "Reset usage";
inline constexpr std::string_view kSubtitle =
    "Forget the emojis you\u2019ve inserted and the searches you picked them for. Favorites and "
    "aliases stay.";
inline constexpr std::string_view kButton = "Reset Usage\u2026";
inline constexpr std::string_view kAlertTitle = "Reset your emoji usage?";
inline constexpr std::string_view kAlertMessage =
    "Tavlo will forget which emojis you use most and which you chose for each search. This "
    "can\u2019t be undone.";
inline constexpr std::string_view kConfirm = "Reset Usage";

// Whether there is anything to forget.
[[nodiscard]] bool canReset(const EmojiUsageMemory &memory, const InsertionHistory &history);
void reset(EmojiUsageMemory &memory, InsertionHistory &history);
} // namespace UsageReset

} // namespace tavlo
