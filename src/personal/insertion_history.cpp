/*
 * Counts inserted emoji, and the apps they went into, per local day, and answers totals, rankings'
 * raw counts and a period comparison from them. Days sit in a map under zero-padded year-month-day
 * keys, so for four-digit years text order is date order; pruning, monthly grouping and the oldest
 * date rely on this. Construction loads the stored JSON, and the queries read the published map.
 * Recording changes a copy of that map, publishes it and then saves, since saving writes what is
 * published.
 */
#include "personal/insertion_history.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "catalog/emoji.h"
#include "debug_log/debug_log.h"
#include "foundation/user_defaults.h"
#include "personal/history_calendar.h"
#include "personal/stored_json.h"

namespace tavlo {
namespace {

// A count outside 0...kMaximumStoredCount cannot be ours; it would overflow the sums.
std::optional<std::map<std::string, std::int64_t, std::less<>>> decodeCounts(const Json &json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    std::map<std::string, std::int64_t, std::less<>> counts;
    for (const auto &[name, value] : json.items()) {
        const auto count = jsonAsInteger(value);
        if (!count || *count < 0 || *count > detail::kMaximumStoredCount) {
            // One bad entry rejects the whole map, and `decodeDay` then rejects the day, so a day
            // is loaded complete or not at all.
            return std::nullopt;
        }
        counts.emplace(name, *count);
    }
    return counts;
}

// `reason` is filled in only on failure. Both members must be present, but either may be an empty
// object.
std::optional<InsertionHistory::Day> decodeDay(const Json &json, std::string &reason) {
    const auto *emoji = jsonMember(json, "emoji");
    const auto *apps = jsonMember(json, "apps");
    if (emoji == nullptr || apps == nullptr) {
        reason = "a day lacks emoji or apps";
        return std::nullopt;
    }
    auto emojiCounts = decodeCounts(*emoji);
    auto appCounts = decodeCounts(*apps);
    if (!emojiCounts || !appCounts) {
        reason = "a day holds a count that is not an integer in range";
        return std::nullopt;
    }
    return InsertionHistory::Day{std::move(*emojiCounts), std::move(*appCounts)};
}

std::int64_t totalOf(const InsertionHistory::Day &day) {
    std::int64_t total = 0;
    // Only emoji counts are summed. The app counts describe the same insertions a second time, and
    // an insertion recorded without an app has none.
    for (const auto &[id, count] : day.emoji) {
        total += count;
    }
    return total;
}

} // namespace

std::string_view rawValue(UsagePeriod period) {
    switch (period) {
    case UsagePeriod::week:
        return "week";
    case UsagePeriod::month:
        return "month";
    case UsagePeriod::allTime:
        return "allTime";
    }
    return "allTime";
}

std::optional<UsagePeriod> parseUsagePeriod(std::string_view raw) {
    // Comparing with `rawValue` keeps reading and writing in step; the match is exact, so "Week"
    // is no period.
    for (const auto period : kAllUsagePeriods) {
        if (rawValue(period) == raw) {
            return period;
        }
    }
    return std::nullopt;
}

std::string_view title(UsagePeriod period) {
    switch (period) {
    case UsagePeriod::week:
        return "This Week";
    case UsagePeriod::month:
        return "This Month";
    case UsagePeriod::allTime:
        return "All Time";
    }
    return "All Time";
}

std::optional<WallTime> startDate(UsagePeriod period, WallTime date,
                                  const HistoryCalendar &calendar) {
    switch (period) {
    case UsagePeriod::week:
        return calendar.startOfWeek(date);
    case UsagePeriod::month:
        return calendar.startOfMonth(date);
    case UsagePeriod::allTime:
        // All time has no start. A failed calendar computation gives the same empty result, so a
        // caller that must tell them apart has to check the period first, as `periodComparison`
        // does.
        return std::nullopt;
    }
    return std::nullopt;
}

InsertionHistory::InsertionHistory(UserDefaults &defaults, const Clock &clock,
                                   std::unique_ptr<HistoryCalendar> calendar, DebugLog &log)
    : defaults_(defaults), clock_(clock), calendar_(std::move(calendar)), log_(log) {
    load();
}

InsertionHistory::~InsertionHistory() = default;

std::string InsertionHistory::localDayKey(WallTime date) const {
    // If the calendar fails, the zero parts give the key "0000-00-00".
    const auto parts = calendar_->components(date).value_or(HistoryCalendar::DayComponents{});
    char key[32];
    // 5 January 2024 becomes "2024-01-05". Without the padding, "2024-10" would sort before
    // "2024-9".
    std::snprintf(key, sizeof key, "%04d-%02d-%02d", parts.year, parts.month, parts.day);
    return key;
}

// Splits at the dashes and keeps the pieces that are integers from end to end: "2024-01-05" gives
// 2024, 1, 5, while "2024-1x-05" leaves two numbers and so no date.
std::optional<WallTime> InsertionHistory::date(std::string_view localDayKey) const {
    std::vector<int> numbers;
    std::size_t start = 0;
    while (start <= localDayKey.size()) {
        // When no dash is left, find returns npos and min turns it into the length. The last piece
        // then ends there, and the next start lies past the end and stops the loop.
        const auto end = std::min(localDayKey.find('-', start), localDayKey.size());
        const auto piece = localDayKey.substr(start, end - start);
        int value = 0;
        if (!piece.empty()) {
            const auto [rest, error] =
                std::from_chars(piece.data(), piece.data() + piece.size(), value);
            if (error == std::errc{} && rest == piece.data() + piece.size()) {
                numbers.push_back(value);
            }
        }
        start = end + 1;
    }
    if (numbers.size() != 3) {
        return std::nullopt;
    }
    // The calendar refuses impossible days, so "2024-02-30" gives nothing.
    return calendar_->date(numbers[0], numbers[1], numbers[2]);
}

// Gives the start of each day with both ends included: Monday 15:00 through Wednesday 09:00 gives
// Monday, Tuesday and Wednesday. A `from` on a later day than `through` gives an empty list.
std::vector<WallTime> InsertionHistory::calendarDays(WallTime from, WallTime through) const {
    std::vector<WallTime> days;
    auto current = calendar_->startOfDay(from);
    const auto end = calendar_->startOfDay(through);
    if (!end) {
        return days;
    }
    while (current && *current <= *end) {
        days.push_back(*current);
        // Steps by a calendar day, not by 24 hours, so a 23-hour or 25-hour day still advances the
        // date by one. A failed step ends the loop.
        current = calendar_->addingDays(*current, 1);
    }
    return days;
}

std::int64_t InsertionHistory::insertionTotal(WallTime day) const {
    const auto &stored = days_.value();
    const auto found = stored.find(localDayKey(day));
    // Days without insertions have no entry and count as 0.
    return found == stored.end() ? 0 : totalOf(found->second);
}

std::int64_t InsertionHistory::insertionTotal(WallTime from, WallTime through) const {
    std::int64_t total = 0;
    for (const auto day : calendarDays(from, through)) {
        total += insertionTotal(day);
    }
    return total;
}

std::vector<InsertionHistory::DatedTotal> InsertionHistory::dailyTotals(WallTime from,
                                                                        WallTime through) const {
    std::vector<DatedTotal> totals;
    for (const auto day : calendarDays(from, through)) {
        totals.push_back({day, insertionTotal(day)});
    }
    return totals;
}

std::vector<InsertionHistory::DatedTotal> InsertionHistory::monthlyTotals(int count) const {
    std::vector<DatedTotal> totals;
    const auto currentMonth = calendar_->startOfMonth(clock_.now());
    if (!currentMonth || count <= 0) {
        return totals;
    }
    std::map<std::string, std::int64_t, std::less<>> byMonth;
    for (const auto &[key, day] : days_.value()) {
        // The first seven characters of a key are its year and month, such as "2024-01". Grouping
        // once up front leaves a single lookup per month below.
        byMonth[key.substr(0, 7)] += totalOf(day);
    }
    // Oldest month first, ending with the current one: a count of 3 in March gives January,
    // February and March. Each step starts from the first of the current month, so no month is too
    // short for the day.
    for (int back = count - 1; back >= 0; --back) {
        const auto month = calendar_->addingMonths(*currentMonth, -back);
        if (!month) {
            // A month the calendar cannot compute is left out, so the result can be shorter than
            // `count`.
            continue;
        }
        const auto found = byMonth.find(localDayKey(*month).substr(0, 7));
        totals.push_back({*month, found == byMonth.end() ? 0 : found->second});
    }
    return totals;
}

std::vector<InsertionHistory::Day>
InsertionHistory::storedDays(std::optional<WallTime> since) const {
    std::vector<Day> result;
    const auto &stored = days_.value();
    // No start date means the whole history. Otherwise the days from `since` through today are
    // looked up one by one, and those without an entry are left out.
    if (!since) {
        for (const auto &[key, day] : stored) {
            result.push_back(day);
        }
        return result;
    }
    for (const auto day : calendarDays(*since, clock_.now())) {
        if (const auto found = stored.find(localDayKey(day)); found != stored.end()) {
            result.push_back(found->second);
        }
    }
    return result;
}

std::map<std::string, std::int64_t>
InsertionHistory::emojiCounts(std::optional<WallTime> since) const {
    std::map<std::string, std::int64_t> counts;
    for (const auto &day : storedDays(since)) {
        for (const auto &[id, count] : day.emoji) {
            counts[id] += count;
        }
    }
    return counts;
}

std::map<std::string, std::int64_t>
InsertionHistory::appCounts(std::optional<WallTime> since) const {
    std::map<std::string, std::int64_t> counts;
    for (const auto &day : storedDays(since)) {
        // These sums can be lower than the emoji counts, because `record` counts an app only when
        // one is given.
        for (const auto &[app, count] : day.apps) {
            counts[app] += count;
        }
    }
    return counts;
}

std::optional<WallTime> InsertionHistory::oldestRecordedDate() const {
    const auto &stored = days_.value();
    if (stored.empty()) {
        return std::nullopt;
    }
    // The map is ordered by key, so its first entry is the earliest day.
    return date(stored.begin()->first);
}

// Compares the period so far with the same stretch of the one before. On 10 March, 9 days have
// elapsed since the 1st, so 1 to 10 March is set against 1 to 10 February.
std::optional<InsertionHistory::PeriodComparison>
InsertionHistory::periodComparison(UsagePeriod period) const {
    if (period == UsagePeriod::allTime) {
        return std::nullopt;
    }
    const auto today = calendar_->startOfDay(clock_.now());
    if (!today) {
        return std::nullopt;
    }
    const auto start = startDate(period, *today, *calendar_);
    if (!start) {
        return std::nullopt;
    }
    // From here on, a failed step still returns the current total, only without a previous one.
    PeriodComparison comparison{insertionTotal(*start, *today), std::nullopt};

    const auto previousStart = period == UsagePeriod::week ? calendar_->addingWeeks(*start, -1)
                                                           : calendar_->addingMonths(*start, -1);
    if (!previousStart) {
        return comparison;
    }
    const auto previousLastDay = calendar_->addingDays(*start, -1);
    const auto elapsed = calendar_->daysBetween(*start, *today);
    if (!previousLastDay || !elapsed) {
        return comparison;
    }
    const auto sameDay = calendar_->addingDays(*previousStart, *elapsed);
    if (!sameDay) {
        return comparison;
    }
    const auto oldest = oldestRecordedDate();
    // The history must reach back to the start of the previous period. With that start on 1
    // February and the oldest day on 3 February, the previous total would cover only part of its
    // stretch, so none is given.
    if (!oldest || *oldest > *previousStart) {
        return comparison;
    }
    // The earlier day wins so the stretch stays inside the previous period: on 31 March 2023, 30
    // elapsed days from 1 February would reach 3 March, and the sum stops at 28 February.
    comparison.previous = insertionTotal(*previousStart, std::min(*previousLastDay, *sameDay));
    return comparison;
}

void InsertionHistory::record(const Emoji &emoji, std::optional<std::string_view> app) {
    // Read once, so the day counted and the cutoff agree even around midnight.
    const auto now = clock_.now();
    auto days = days_.value();
    auto &day = days[localDayKey(now)];
    auto &emojiCount = day.emoji[emoji.id];
    // Stops at the limit, because `decodeCounts` rejects anything above it and the whole day would
    // be skipped at the next load.
    emojiCount = std::min(emojiCount + 1, detail::kMaximumStoredCount);
    if (app) {
        auto &appCount = day.apps[std::string(*app)];
        appCount = std::min(appCount + 1, detail::kMaximumStoredCount);
    }

    if (const auto today = calendar_->startOfDay(now)) {
        if (const auto cutoff = calendar_->addingDays(*today, -kRetainedDaysBeforeToday)) {
            const auto cutoffKey = localDayKey(*cutoff);
            // Keys are compared as text and the cutoff day itself stays, which leaves today and
            // the kRetainedDaysBeforeToday days before it. If the calendar fails, nothing is
            // pruned.
            std::erase_if(days,
                          [&cutoffKey](const auto &entry) { return entry.first < cutoffKey; });
        }
    }
    days_.set(std::move(days));
    save();
}

void InsertionHistory::forgetAll() {
    days_.set({});
    defaults_.remove(kStorageKey);
    // A remembered original must go too, or the next save could write the forgotten data back as a
    // backup.
    backup_ = StoredValueBackup{};
    defaults_.remove(StoredValueBackup::backupKey(kStorageKey));
}

void InsertionHistory::save() {
    auto json = Json::object();
    for (const auto &[key, day] : days_.value()) {
        auto emoji = Json::object();
        for (const auto &[id, count] : day.emoji) {
            emoji[id] = count;
        }
        auto apps = Json::object();
        for (const auto &[app, count] : day.apps) {
            apps[app] = count;
        }
        json[key] = Json{{"emoji", std::move(emoji)}, {"apps", std::move(apps)}};
    }
    const auto text = detail::encodeJson(json);
    if (!text) {
        log_.record("data.historySaveFailed", DebugEvent::Level::warning,
                    {{"error", "the history holds text that is not valid UTF-8"}});
        // Returns before the backup and the write, so the stored value stays as it was while the
        // new counts live on in memory.
        return;
    }
    backup_.writeBeforeOverwrite(defaults_, kStorageKey);
    defaults_.setDataText(kStorageKey, *text);
}

void InsertionHistory::load() {
    const auto stored = detail::readStoredJson(defaults_, kStorageKey);
    Days days;
    std::string error = stored.error;
    if (stored.json) {
        if (!stored.json->is_object()) {
            error = "the stored JSON is not an object";
        } else {
            detail::SkippedElements skipped;
            for (const auto &[key, value] : stored.json->items()) {
                // Every entry is counted, so the description can set the skipped days against the
                // total. One unreadable day does not cost the others.
                ++skipped.total;
                std::string reason;
                if (auto day = decodeDay(value, reason)) {
                    days.emplace(key, std::move(*day));
                } else {
                    skipped.note(reason);
                }
            }
            if (skipped.skipped > 0) {
                error = skipped.description("days");
            }
        }
    }
    // Also applies when only some days were skipped: the next save writes just the decoded ones,
    // so the original is remembered first. Without a stored value there is nothing to log or keep.
    if (!error.empty() && stored.original) {
        log_.record("data.historyLoadFailed", DebugEvent::Level::warning, {{"error", error}});
        backup_.remember(kStorageKey, *stored.original);
    }
    days_.set(std::move(days));
}

} // namespace tavlo
