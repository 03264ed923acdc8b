/*
 * Turns the usage of a period into the numbers and wording of the overview. The total comes from
 * the history's period comparison when there is one and otherwise from adding up the ranked
 * usages. The comparison texts are filled in only when an earlier count exists as well.
 */
#include "settings/usage/usage_overview.h"

#include <cstdlib>

#include "personal/history_calendar.h"

namespace tavlo {

UsageOverviewFigures UsageOverviewFigures::make(UsagePeriod period,
                                                std::span<const EmojiUsageMemory::Usage> usage,
                                                const InsertionHistory &history, WallTime now) {
    UsageOverviewFigures figures;
    const auto comparison = history.periodComparison(period);
    if (comparison) {
        figures.inserted = comparison->current;
    } else {
        for (const auto &entry : usage) {
            figures.inserted += entry.count;
        }
    }
    if (period == UsagePeriod::allTime) {
        figures.different = static_cast<std::int64_t>(usage.size());
    } else {
        // Without a period start the history counts every stored day.
        figures.different = static_cast<std::int64_t>(
            history.emojiCounts(startDate(period, now, history.calendar())).size());
    }
    // Leaving here keeps both comparison texts unset, which the pane takes as the sign to hide the
    // line.
    if (!comparison || !comparison->previous) {
        return figures;
    }
    const auto difference = comparison->current - *comparison->previous;
    const std::string last = period == UsagePeriod::week ? "last week" : "last month";
    if (difference == 0) {
        figures.comparison = "Same as " + last;
    } else {
        // The sign picks the wording and llabs drops it: 12 now against 15 before gives -3, shown
        // as "3 fewer than last month".
        figures.comparison = std::to_string(std::llabs(difference)) +
                             (difference < 0 ? " fewer than " : " more than ") + last;
    }
    figures.comparisonTooltip = "Compared with the same days of " + last;
    return figures;
}

std::string UsageOverviewFigures::differentLabel(std::int64_t count) {
    return count == 1 ? "different emoji" : "different emojis";
}

} // namespace tavlo
