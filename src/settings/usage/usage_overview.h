#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "personal/emoji_usage_memory.h"
#include "personal/insertion_history.h"

namespace tavlo {

// The two figures of the Usage pane's overview and the line comparing them with the same days of
// the previous week or month. "All Time" counts from the usage memory (every emoji it keeps), a
// week or a month from the insertion history. Plain value; computed on the main thread.
struct UsageOverviewFigures {
    std::int64_t inserted = 0;
    std::int64_t different = 0;
    std::optional<std::string> comparison;        // "3 fewer than last month"
    std::optional<std::string> comparisonTooltip; // "Compared with the same days of last month"
    friend bool operator==(const UsageOverviewFigures &, const UsageOverviewFigures &) = default;

    // `usage` is the memory's ranked usages; the period starts in the history's calendar at `now`.
    [[nodiscard]] static UsageOverviewFigures make(UsagePeriod period,
                                                   std::span<const EmojiUsageMemory::Usage> usage,
                                                   const InsertionHistory &history, WallTime now);
    // "different emoji" for exactly one, "different emojis" otherwise.
    [[nodiscard]] static std::string differentLabel(std::int64_t count);
};

inline constexpr std::string_view kInsertedLabel = "inserted";

} // namespace tavlo
