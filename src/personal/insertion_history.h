#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/clock.h"
#include "foundation/property.h"
#include "personal/stored_value_backup.h"

namespace tavlo {

class DebugLog;
class HistoryCalendar;
class UserDefaults;
struct Emoji;

// The periods of the usage statistics.
enum class UsagePeriod { week, month, allTime };

inline constexpr std::array<UsagePeriod, 3> kAllUsagePeriods = {
    UsagePeriod::week, UsagePeriod::month, UsagePeriod::allTime};

[[nodiscard]] std::string_view rawValue(UsagePeriod period);
[[nodiscard]] std::optional<UsagePeriod> parseUsagePeriod(std::string_view raw);
// "This Week", "This Month", "All Time".
[[nodiscard]] std::string_view title(UsagePeriod period);
// The start of the week or month holding `date`; nothing for `allTime`.
[[nodiscard]] std::optional<WallTime> startDate(UsagePeriod period, WallTime date,
                                                const HistoryCalendar &calendar);

// Insertions counted per local calendar day, per emoji and per receiving application, for today and
// the 399 days before it. Persists as JSON data under "com.tavlo.insertionHistory". Days that
// cannot be read are skipped one by one (logged once, original bytes kept under "<key>.backup"
// before the first overwrite). Main thread.
class InsertionHistory {
public:
    struct Day {
        std::map<std::string, std::int64_t, std::less<>> emoji; // emoji id -> insertions
        std::map<std::string, std::int64_t, std::less<>> apps;  // bundle identifier -> insertions
        friend bool operator==(const Day &, const Day &) = default;
    };
    using Days = std::map<std::string, Day, std::less<>>; // local day key -> day

    struct DatedTotal {
        WallTime date; // start of the day, or first day of the month
        std::int64_t total = 0;
        friend bool operator==(const DatedTotal &, const DatedTotal &) = default;
    };

    struct PeriodComparison {
        std::int64_t current = 0;
        std::optional<std::int64_t>
            previous; // absent when the history does not reach back far enough
        friend bool operator==(const PeriodComparison &, const PeriodComparison &) = default;
    };

    static constexpr std::string_view kStorageKey = "com.tavlo.insertionHistory";
    static constexpr int kRetainedDaysBeforeToday = 399;

    InsertionHistory(UserDefaults &defaults, const Clock &clock,
                     std::unique_ptr<HistoryCalendar> calendar, DebugLog &log);
    ~InsertionHistory();
    InsertionHistory(const InsertionHistory &) = delete;
    InsertionHistory &operator=(const InsertionHistory &) = delete;

    // `app` is the receiving application's bundle identifier; none for the program's own windows.
    void record(const Emoji &emoji, std::optional<std::string_view> app);
    void forgetAll();

    // "%04d-%02d-%02d" of the date's local year, month and day; sorts chronologically as text.
    [[nodiscard]] std::string localDayKey(WallTime date) const;
    [[nodiscard]] std::optional<WallTime> date(std::string_view localDayKey) const;
    [[nodiscard]] std::vector<WallTime> calendarDays(WallTime from, WallTime through) const;
    [[nodiscard]] std::int64_t insertionTotal(WallTime day) const;
    [[nodiscard]] std::int64_t insertionTotal(WallTime from, WallTime through) const;
    [[nodiscard]] std::vector<DatedTotal> dailyTotals(WallTime from, WallTime through) const;
    // The last `count` months through the current one, oldest first.
    [[nodiscard]] std::vector<DatedTotal> monthlyTotals(int count) const;
    [[nodiscard]] std::vector<Day> storedDays(std::optional<WallTime> since) const;
    [[nodiscard]] std::map<std::string, std::int64_t>
    emojiCounts(std::optional<WallTime> since) const;
    [[nodiscard]] std::map<std::string, std::int64_t>
    appCounts(std::optional<WallTime> since) const;
    [[nodiscard]] std::optional<WallTime> oldestRecordedDate() const;
    // The current week's or month's total, with the same days of the previous period when the
    // history reaches back to its start; nothing for `allTime`.
    [[nodiscard]] std::optional<PeriodComparison> periodComparison(UsagePeriod period) const;

    [[nodiscard]] const Property<Days> &days() const { return days_; }
    [[nodiscard]] const HistoryCalendar &calendar() const { return *calendar_; }

private:
    void load();
    void save();
    void setDays(Days days);

    UserDefaults &defaults_;
    const Clock &clock_;
    std::unique_ptr<HistoryCalendar> calendar_;
    DebugLog &log_;
    Property<Days> days_;
    StoredValueBackup backup_;
};

} // namespace tavlo
