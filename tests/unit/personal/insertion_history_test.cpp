/*
 * Checks the counts of inserted emoji per local day, from recording through totals and comparisons
 * to storage. A test sets the manual clock, records emoji and then asks for sums. record() files
 * an insertion under the clock's current day, and monthlyTotals() and periodComparison() take
 * today from the same clock, so the time set last matters. Days hold counts per emoji and per
 * application but no times, so ranges work on whole days. Other tests cover the limit of 400 days,
 * damaged stored days and forgetting.
 */
#include "personal/insertion_history.h"

#include <gtest/gtest.h>

#include "debug_log/debug_log.h"
#include "foundation/json.h"
#include "foundation/user_defaults.h"
#include "personal/history_calendar.h"
#include "personal/stored_value_backup.h"
#include "support/manual_clock.h"
#include "unit/personal/personal_fixtures.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;
using testing_personal::eventsNamed;
using testing_personal::makeEmoji;

// Local noon of a day in Berlin (UTC+1 in winter, UTC+2 in summer).
WallTime berlin(int year, int month, int day, int hour = 12, int minute = 0) {
    // date() gives local midnight, and the hours are added as elapsed time. On the day summer time
    // begins the result would be an hour late: hour 12 on 29 March 2026 would mean 13:00, so the
    // tests use other days. The date must exist, since the result is dereferenced unchecked.
    const HistoryCalendar calendar("de_DE", "Europe/Berlin");
    return *calendar.date(year, month, day) + std::chrono::hours{hour} +
           std::chrono::minutes{minute};
}

class InsertionHistoryTest : public testing::Test {
protected:
    // The locale decides on which weekday a week starts. The time zone is always Berlin, so
    // results do not depend on the machine's own setting.
    std::unique_ptr<InsertionHistory> makeHistory(std::string_view locale = "de_DE") {
        return std::make_unique<InsertionHistory>(
            defaults, clock, std::make_unique<HistoryCalendar>(locale, "Europe/Berlin"), log);
    }
    // Leaves the clock at the given moment, which later queries then see as today. Without an
    // application the insertion counts for the emoji alone.
    void recordAt(InsertionHistory &history, WallTime when, std::string_view emoji, int times = 1,
                  std::optional<std::string_view> app = std::nullopt) {
        clock.setWallTime(when);
        for (int i = 0; i < times; ++i) {
            history.record(makeEmoji(emoji), app);
        }
    }

    ManualClock clock;
    DebugLog log{clock};
    InMemoryUserDefaults defaults;
};

TEST_F(InsertionHistoryTest, CountsPerLocalDayEmojiAndApplication) {
    auto history = makeHistory();
    recordAt(*history, berlin(2026, 3, 7), "1F600", 2, "org.gnome.TextEditor");
    recordAt(*history, berlin(2026, 3, 7, 13), "1F600"); // the program's own window: no application
    const auto &days = history->days().value();
    ASSERT_TRUE(days.contains("2026-03-07"));
    EXPECT_EQ(days.at("2026-03-07").emoji.at("emoji_1f600"), 3);
    EXPECT_EQ(days.at("2026-03-07").apps.at("org.gnome.TextEditor"), 2);
    // The total comes from the emoji counts, 3, and not from the applications, which add up to 2.
    EXPECT_EQ(history->insertionTotal(berlin(2026, 3, 7)), 3);
}

TEST_F(InsertionHistoryTest, LocalMidnightSeparatesDays) {
    auto history = makeHistory();
    // 23:59 and 00:01 in Berlin are 22:59 and 23:01 UTC in winter.
    recordAt(*history, berlin(2026, 3, 7, 23, 59), "1F600");
    recordAt(*history, berlin(2026, 3, 8, 0, 1), "1F600");
    // Both moments fall on 7 March in UTC; the user's days are local.
    EXPECT_EQ(history->days().value().size(), 2U);
    EXPECT_TRUE(history->days().value().contains("2026-03-07"));
    EXPECT_TRUE(history->days().value().contains("2026-03-08"));
}

TEST_F(InsertionHistoryTest, KeepsTodayAndTheThreeHundredNinetyNineDaysBefore) {
    defaults.setDataText(InsertionHistory::kStorageKey,
                         R"({"2025-01-30":{"emoji":{"emoji_a":1},"apps":{}},)"
                         R"("2025-01-31":{"emoji":{"emoji_b":1},"apps":{}}})");
    auto history = makeHistory();
    recordAt(*history, berlin(2026, 3, 6), "1F600"); // 399 days after 2025-01-31
    // This day lies 400 days back, one beyond the limit, while 2025-01-31 is the oldest day still
    // kept. Stored days that are too old are gone once a new insertion is recorded.
    EXPECT_FALSE(history->days().value().contains("2025-01-30"));
    EXPECT_TRUE(history->days().value().contains("2025-01-31"));
}

struct DayKeyCase {
    std::string_view name, key;
    bool parses;
};
class InsertionHistoryDayKeyTest : public InsertionHistoryTest,
                                   public testing::WithParamInterface<DayKeyCase> {};

TEST_P(InsertionHistoryDayKeyTest, ParsesThreeNumbersOnly) {
    auto history = makeHistory();
    const auto date = history->date(GetParam().key);
    EXPECT_EQ(date.has_value(), GetParam().parses);
    if (date) {
        // Turning the date back into a key has to return the same text. The fixed date below fits
        // the single row that parses; another valid key would need its own expected date.
        EXPECT_EQ(history->localDayKey(*date), GetParam().key);
        EXPECT_EQ(*date, berlin(2026, 3, 7, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, InsertionHistoryDayKeyTest,
                         testing::Values(DayKeyCase{"dayKey", "2026-03-07", true},
                                         DayKeyCase{"twoParts", "2026-03", false},
                                         DayKeyCase{"nonNumeric", "2026-March-07", false},
                                         DayKeyCase{"fourParts", "2026-03-07-01", false},
                                         DayKeyCase{"empty", "", false}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(InsertionHistoryTest, DailyTotalsListEveryDayIncludingEmptyOnes) {
    auto history = makeHistory();
    recordAt(*history, berlin(2026, 3, 3), "1F600", 2);
    // The times of day at either end do not matter: from 18:00 on the 1st to 01:00 on the 7th is
    // still seven whole days, with 3 March at index 2.
    const auto totals = history->dailyTotals(berlin(2026, 3, 1, 18), berlin(2026, 3, 7, 1));
    ASSERT_EQ(totals.size(), 7U);
    EXPECT_EQ(totals.front().date, berlin(2026, 3, 1, 0));
    EXPECT_EQ(totals[2], (InsertionHistory::DatedTotal{berlin(2026, 3, 3, 0), 2}));
    EXPECT_EQ(totals.back().total, 0);
    // A range that ends before it starts gives an empty list.
    EXPECT_TRUE(history->dailyTotals(berlin(2026, 3, 8), berlin(2026, 3, 7)).empty());
}

TEST_F(InsertionHistoryTest, DaysStepOverTheSummerTimeChange) {
    auto history = makeHistory();
    // The night of 29 March 2026 has 23 hours in Berlin.
    const auto days = history->calendarDays(berlin(2026, 3, 28), berlin(2026, 3, 30));
    // From midnight of the 28th to midnight of the 30th is 47 hours. Dividing by 24 would give one
    // whole step instead of two and lose a day.
    ASSERT_EQ(days.size(), 3U);
    EXPECT_EQ(history->localDayKey(days[2]), "2026-03-30");
}

TEST_F(InsertionHistoryTest, MonthlyTotalsCoverTheLastMonthsOldestFirst) {
    auto history = makeHistory();
    recordAt(*history, berlin(2025, 4, 2), "1F600", 3);
    recordAt(*history, berlin(2026, 3, 1), "1F600");
    recordAt(*history, berlin(2026, 3, 20), "1F600");
    // The clock stands at 20 March 2026 after the last record, so twelve months including the
    // current one begin with April 2025. Index 5 is September, listed with a total of 0, and the
    // last entry adds up 1 and 20 March.
    const auto totals = history->monthlyTotals(12);
    ASSERT_EQ(totals.size(), 12U);
    EXPECT_EQ(totals.front(), (InsertionHistory::DatedTotal{berlin(2025, 4, 1, 0), 3}));
    EXPECT_EQ(totals[5], (InsertionHistory::DatedTotal{berlin(2025, 9, 1, 0), 0}));
    EXPECT_EQ(totals.back(), (InsertionHistory::DatedTotal{berlin(2026, 3, 1, 0), 2}));
    EXPECT_TRUE(history->monthlyTotals(0).empty());
}

TEST_F(InsertionHistoryTest, CountsSinceADateOrOverAllDays) {
    auto history = makeHistory();
    recordAt(*history, berlin(2026, 3, 1), "1F600", 1, "app.one");
    recordAt(*history, berlin(2026, 3, 5), "1F600", 2, "app.two");
    recordAt(*history, berlin(2026, 3, 5), "2764");
    // The start is 09:00, but 5 March still counts in full; comparing its midnight with the start
    // directly would drop it.
    EXPECT_EQ(history->emojiCounts(berlin(2026, 3, 5, 9)),
              (std::map<std::string, std::int64_t>{{"emoji_1f600", 2}, {"emoji_2764", 1}}));
    // The insertion of 2764 named no application and so adds nothing here.
    EXPECT_EQ(history->appCounts(std::nullopt),
              (std::map<std::string, std::int64_t>{{"app.one", 1}, {"app.two", 2}}));
    EXPECT_EQ(history->oldestRecordedDate(), berlin(2026, 3, 1, 0));
}

// An empty expected value means that the period has no comparison at all. A comparison whose
// second number is nullopt has a current total, but the history does not reach back far enough for
// the previous one.
struct ComparisonCase {
    std::string_view name;
    UsagePeriod period;
    WallTime today;
    std::optional<InsertionHistory::PeriodComparison> expected;
};
class InsertionHistoryComparisonTest : public InsertionHistoryTest,
                                       public testing::WithParamInterface<ComparisonCase> {};

TEST_P(InsertionHistoryComparisonTest, ComparesWithTheSameDaysOfThePreviousPeriod) {
    auto history = makeHistory();
    // The counts are powers of two, so a sum shows exactly which days went in: 7 is 1 + 2 + 4, the
    // three days in February.
    recordAt(*history, berlin(2026, 2, 1), "1F600", 1); // the previous month's first day
    recordAt(*history, berlin(2026, 2, 20), "1F600", 2);
    recordAt(*history, berlin(2026, 2, 28), "1F600", 4); // the previous month's last day
    recordAt(*history, berlin(2026, 3, 2), "1F600", 8);  // a Monday
    recordAt(*history, berlin(2026, 3, 9), "1F600", 16); // the next Monday
    recordAt(*history, berlin(2026, 3, 31), "1F600", 32);
    // Several rows move the clock back behind the last record; days after today must not count.
    clock.setWallTime(GetParam().today);
    EXPECT_EQ(history->periodComparison(GetParam().period), GetParam().expected);
}

// On 31 March the sum is 8 + 16 + 32 = 56 against 7. On 1 March nothing is recorded, against the 1
// of 1 February. In the week row the 16 of 9 March stands against the 8 of 2 March. On 20 February
// the current sum is 1 + 2 = 3, and the previous value stays empty instead of showing a misleading
// 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, InsertionHistoryComparisonTest,
    testing::Values(
        ComparisonCase{"allTime", UsagePeriod::allTime, berlin(2026, 3, 31), std::nullopt},
        // On 31 March the previous window is the whole of February.
        ComparisonCase{"monthOnTheThirtyFirst", UsagePeriod::month, berlin(2026, 3, 31),
                       InsertionHistory::PeriodComparison{56, 7}},
        // On the first day both windows are one day long.
        ComparisonCase{"monthOnItsFirstDay", UsagePeriod::month, berlin(2026, 3, 1),
                       InsertionHistory::PeriodComparison{0, 1}},
        // Weeks start on Monday in Germany: 9..10 March against 2..3 March.
        ComparisonCase{"weekInAMondayLocale", UsagePeriod::week, berlin(2026, 3, 10),
                       InsertionHistory::PeriodComparison{16, 8}},
        // The oldest stored day (1 February) lies after the previous month's start (1 January).
        ComparisonCase{"historyTooShort", UsagePeriod::month, berlin(2026, 2, 20),
                       InsertionHistory::PeriodComparison{3, std::nullopt}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(InsertionHistoryTest, WeeksFollowTheLocaleFirstWeekday) {
    auto history = makeHistory("en_US");
    clock.setWallTime(berlin(2026, 3, 10)); // a Tuesday; US weeks start on Sunday 8 March
    // With the German locale the same day would give Monday 9 March.
    EXPECT_EQ(startDate(UsagePeriod::week, clock.now(), history->calendar()),
              berlin(2026, 3, 8, 0));
    // All time has no start, which matches the nullopt that makes emojiCounts() and appCounts()
    // cover all days.
    EXPECT_EQ(startDate(UsagePeriod::allTime, clock.now(), history->calendar()), std::nullopt);
}

TEST_F(InsertionHistoryTest, StoresDaysAsDocumentedAndReadsThemBack) {
    auto history = makeHistory();
    recordAt(*history, berlin(2026, 3, 7), "1F600");
    const auto stored = parseJson(*defaults.dataText(InsertionHistory::kStorageKey));
    ASSERT_TRUE(stored);
    // The apps object is written even when empty, and loading depends on it: a day without one is
    // skipped as damaged.
    EXPECT_EQ(*stored, Json::parse(R"({"2026-03-07":{"emoji":{"emoji_1f600":1},"apps":{}}})"));
    EXPECT_EQ(makeHistory()->days().value(), history->days().value());
}

TEST_F(InsertionHistoryTest, ADamagedDayLeavesTheOthersAndKeepsTheOriginal) {
    const std::string original =
        R"({"2026-03-01":{"emoji":{"emoji_a":5},"apps":{}},"2026-03-02":{"emoji":{}}})";
    defaults.setDataText(InsertionHistory::kStorageKey, original);
    auto history = makeHistory();
    // 2 March has no apps object, so that day is skipped and 1 March stays.
    EXPECT_EQ(history->days().value().size(), 1U);
    EXPECT_EQ(eventsNamed(log, "data.historyLoadFailed").size(), 1U);
    // This is the first save after the damaged load; it must back up the original text before
    // replacing it.
    recordAt(*history, berlin(2026, 3, 7), "1F600");
    EXPECT_EQ(history->insertionTotal(berlin(2026, 3, 1)), 5);
    EXPECT_EQ(defaults.dataText(StoredValueBackup::backupKey(InsertionHistory::kStorageKey)),
              original);
}

// A count the sums could overflow on is skipped with its day, like a malformed one.
TEST_F(InsertionHistoryTest, ADayWithACountOutOfRangeIsSkipped) {
    // Either of the two largest counts fits a signed 64-bit integer, but their sum does not. On 4
    // March just the application count is out of range, yet the whole day goes, including its
    // emoji count of 1, which is why emoji_a ends at 5 and not 6.
    defaults.setDataText(
        InsertionHistory::kStorageKey,
        R"({"2026-03-01":{"emoji":{"emoji_a":5},"apps":{}},)"
        R"("2026-03-02":{"emoji":{"emoji_a":9223372036854775807},"apps":{}},)"
        R"("2026-03-03":{"emoji":{"emoji_a":9223372036854775807},"apps":{}},)"
        R"("2026-03-04":{"emoji":{"emoji_a":1},"apps":{"org.example.App":-9223372036854775807}}})");
    auto history = makeHistory();
    EXPECT_EQ(history->days().value().size(), 1U);
    EXPECT_EQ(history->emojiCounts(std::nullopt),
              (std::map<std::string, std::int64_t>{{"emoji_a", 5}}));
    // Three skipped days share one event.
    EXPECT_EQ(eventsNamed(log, "data.historyLoadFailed").size(), 1U);
}

TEST_F(InsertionHistoryTest, ForgetAllEmptiesWithoutAnEvent) {
    auto history = makeHistory();
    recordAt(*history, berlin(2026, 3, 7), "1F600");
    history->forgetAll();
    EXPECT_TRUE(history->days().value().empty());
    // The key is removed, not overwritten with an empty object.
    EXPECT_FALSE(defaults.value(InsertionHistory::kStorageKey));
    // Unlike the usage memory's forgetAll(), this one leaves no trace in the log.
    EXPECT_TRUE(log.snapshot().empty());
}

TEST(UsagePeriod, TitlesAndRawValues) {
    EXPECT_EQ(title(UsagePeriod::week), "This Week");
    EXPECT_EQ(title(UsagePeriod::month), "This Month");
    EXPECT_EQ(title(UsagePeriod::allTime), "All Time");
    // Raw values are matched exactly, including case, so the capitalised form below gives no
    // period.
    EXPECT_EQ(parseUsagePeriod("allTime"), UsagePeriod::allTime);
    EXPECT_EQ(parseUsagePeriod("AllTime"), std::nullopt);
}

} // namespace
} // namespace tavlo
