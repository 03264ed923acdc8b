/*
 * Ranks emoji by how often they were inserted in a period and words the details of each row.
 * Counts come from the history or the usage memory, and ids are sorted before they are looked up,
 * so an unknown id gives way to the next in rank. The index stores pointers into the caller's
 * list, which must stay in place while the index is in use.
 */
#include "settings/usage/usage_most_used.h"

#include <algorithm>
#include <map>

#include "personal/history_calendar.h"
#include "settings/usage/usage_formats.h"

namespace tavlo {

UsageEmojiIndex::UsageEmojiIndex(std::span<const Emoji> emojis) {
    byID_.reserve(emojis.size());
    for (const auto &emoji : emojis) {
        // If an id occurs twice, `emplace` keeps the first emoji.
        byID_.emplace(emoji.id, &emoji);
    }
}

const Emoji *UsageEmojiIndex::find(std::string_view id) const {
    const auto found = byID_.find(id);
    return found == byID_.end() ? nullptr : found->second;
}

namespace UsageMostUsed {

std::vector<UsageEmojiCount> items(UsagePeriod period,
                                   std::span<const EmojiUsageMemory::Usage> usage,
                                   const InsertionHistory &history, WallTime now,
                                   const EmojiLookup &emojiByID) {
    // Serves both the sort and the finished rows, also when the counts come from the history.
    std::map<std::string, WallTime, std::less<>> lastUsed;
    for (const auto &entry : usage) {
        lastUsed.emplace(entry.emojiID, entry.lastUsedDate);
    }
    std::vector<std::pair<std::string, std::int64_t>> counts;
    // The presence of a start date, not the period itself, decides which source the counts come
    // from.
    if (const auto start = startDate(period, now, history.calendar())) {
        for (auto &[id, count] : history.emojiCounts(*start)) {
            counts.emplace_back(id, count);
        }
    } else {
        for (const auto &entry : usage) {
            counts.emplace_back(entry.emojiID, entry.count);
        }
    }
    const auto dateOf = [&](const std::string &id) {
        const auto found = lastUsed.find(id);
        // An id without a known last use sorts as the oldest possible, behind a dated one with the
        // same count. Its row gets an empty date, not this minimum.
        return found == lastUsed.end() ? WallTime::min() : found->second;
    };
    std::sort(counts.begin(), counts.end(), [&](const auto &a, const auto &b) {
        if (a.second != b.second) {
            return a.second > b.second;
        }
        const auto dateA = dateOf(a.first);
        const auto dateB = dateOf(b.first);
        if (dateA != dateB) {
            return dateA > dateB;
        }
        // The id settles full ties, since std::sort does not keep the order of equal elements.
        return a.first < b.first;
    });
    std::vector<UsageEmojiCount> kept;
    for (const auto &[id, count] : counts) {
        // The limit counts rows kept, not ids tried: of 25 ids with the first 3 unknown, ranks 4
        // to 23 are returned.
        if (kept.size() == kMaxItems) {
            break;
        }
        const auto *emoji = emojiByID ? emojiByID(id) : nullptr;
        if (emoji == nullptr) {
            continue;
        }
        const auto found = lastUsed.find(id);
        kept.push_back(
            {*emoji, count,
             found == lastUsed.end() ? std::nullopt : std::optional<WallTime>(found->second)});
    }
    return kept;
}

std::string_view emptyText(UsagePeriod period, bool usageIsEmpty) {
    // An empty usage memory comes before the period, so the texts about this week or month appear
    // only once something is remembered.
    if (usageIsEmpty) {
        return "Emojis you insert will show up here.";
    }
    switch (period) {
    case UsagePeriod::week:
        return "No emojis inserted this week yet.";
    case UsagePeriod::month:
        return "No emojis inserted this month yet.";
    case UsagePeriod::allTime:
        break;
    }
    return "Emojis you insert will show up here.";
}

std::string countText(std::int64_t count, const UsageFormats &formats) {
    return std::to_string(count) + (formats.isSingular(count) ? " time" : " times");
}

std::string lastUsedText(WallTime lastUsed, WallTime today, const InsertionHistory &history,
                         const UsageFormats &formats) {
    // An unknown distance counts as 0 days, and so does a last use later than `today`; both read
    // "Used today".
    const auto days = history.calendar().daysBetween(lastUsed, today).value_or(0);
    return "Used " + formats.daysAgo(std::max(days, 0));
}

// With a top count of 8, a count of 2 gives 0.25 and the top row itself 1. A top count below 1
// gives 0, which avoids dividing by zero.
double strength(std::int64_t count, std::int64_t topCount) {
    if (topCount < 1) {
        return 0;
    }
    return static_cast<double>(count) / static_cast<double>(topCount);
}

} // namespace UsageMostUsed
} // namespace tavlo
