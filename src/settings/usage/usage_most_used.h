#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/emoji.h"
#include "personal/emoji_usage_memory.h"
#include "personal/insertion_history.h"

namespace tavlo {

class UsageFormats;

// One row of the "Most used" list.
struct UsageEmojiCount {
    Emoji emoji;
    std::int64_t count = 0;
    std::optional<WallTime> lastUsed; // from the usage memory; absent once it let the emoji go
    friend bool operator==(const UsageEmojiCount &a, const UsageEmojiCount &b) {
        return a.emoji.id == b.emoji.id && a.count == b.count && a.lastUsed == b.lastUsed;
    }
};

// The catalog's emoji by id, built once from a list that outlives it. Main thread.
class UsageEmojiIndex {
public:
    explicit UsageEmojiIndex(std::span<const Emoji> emojis);
    [[nodiscard]] const Emoji *find(std::string_view id) const;

private:
    std::unordered_map<std::string_view, const Emoji *> byID_;
};

// The emoji inserted most in a period, at most twenty: counts from the usage memory for "All Time"
// (stored counts, not the decayed scores of search), from the insertion history since the period's
// start otherwise. Ties go to the later last use, then to the smaller id; an id the catalog no
// longer knows is skipped and does not count towards the twenty. Main thread.
namespace UsageMostUsed {
inline constexpr std::size_t kMaxItems = 20;

using EmojiLookup = std::function<const Emoji *(std::string_view id)>;

[[nodiscard]] std::vector<UsageEmojiCount> items(UsagePeriod period,
                                                 std::span<const EmojiUsageMemory::Usage> usage,
                                                 const InsertionHistory &history, WallTime now,
                                                 const EmojiLookup &emojiByID);
// The text shown when the list is empty.
[[nodiscard]] std::string_view emptyText(UsagePeriod period, bool usageIsEmpty);
// "1 time", "5 times".
[[nodiscard]] std::string countText(std::int64_t count, const UsageFormats &formats);
// "Used today", "Used yesterday", "Used 3 days ago": by calendar days in the history's calendar.
[[nodiscard]] std::string lastUsedText(WallTime lastUsed, WallTime today,
                                       const InsertionHistory &history,
                                       const UsageFormats &formats);
// The count against the top row's, from 0 to 1.
[[nodiscard]] double strength(std::int64_t count, std::int64_t topCount);
} // namespace UsageMostUsed

} // namespace tavlo
