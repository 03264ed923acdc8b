/*
 * Tests the figures behind the usage view: counts and comparisons per period, chart bars and their
 * texts, the most used emojis, shares per app, and helpers for long lists and strength bars. Most
 * tests set a manual clock, insert uses at fixed Berlin dates and pass the history and the current
 * time to functions that work out a result from them. With the clock standing still, texts such as
 * "Used today" come out the same on each run.
 */
#include <gtest/gtest.h>

#include "settings/usage/usage_apps.h"
#include "settings/usage/usage_chart_data.h"
#include "settings/usage/usage_most_used.h"
#include "settings/usage/usage_overview.h"
#include "settings/usage/usage_row_list.h"
#include "unit/settings_usage/usage_fixture.h"

namespace tavlo {
namespace {

using testing_usage::berlin;
using Usage = EmojiUsageMemory::Usage;

// Wednesday 11 March 2026; the week began on Monday the 9th.
class UsageFiguresTest : public testing::Test, protected testing_usage::UsageFixture {
protected:
    // The inserts add up to 19: 13 of 1F600, 5 of 2764 and 1 of 1F389. March holds 11 of them,
    // February 7 and January 1. Many expected numbers below rest on these sums, so a changed
    // insert affects several tests.
    UsageFiguresTest() {
        clock.setWallTime(berlin(2026, 3, 11, 15));
        // Being older than the first day of both last week and last month, this use makes the
        // history long enough for either comparison.
        insert(berlin(2026, 1, 31), "1F389");    // before both previous periods start
        insert(berlin(2026, 2, 10), "1F600", 2); // last month, within the same days
        insert(berlin(2026, 2, 20), "1F600", 5); // last month, after them
        insert(berlin(2026, 3, 2), "1F600", 4);  // last week, Monday
        insert(berlin(2026, 3, 3), "2764");      // last week, Tuesday
        insert(berlin(2026, 3, 5), "2764", 3);   // last week, Thursday: after the same days
        insert(berlin(2026, 3, 9), "1F600", 2);  // this week
        insert(berlin(2026, 3, 11, 9), "2764");  // today
    }
};

struct OverviewCase {
    std::string_view name;
    UsagePeriod period;
    std::int64_t inserted, different;
    // Both are empty when there is no earlier period to compare with.
    std::optional<std::string> comparison, tooltip;
};

class UsageOverview : public UsageFiguresTest, public testing::WithParamInterface<OverviewCase> {};

TEST_P(UsageOverview, CountsThePeriodAndComparesItWithTheSameDaysBefore) {
    const auto &row = GetParam();
    const auto figures =
        UsageOverviewFigures::make(row.period, memory->rankedUsages(), *history, clock.now());
    EXPECT_EQ(figures.inserted, row.inserted);
    EXPECT_EQ(figures.different, row.different);
    EXPECT_EQ(figures.comparison, row.comparison);
    EXPECT_EQ(figures.comparisonTooltip, row.tooltip);
}

// The week has 2 + 1 = 3 uses. Last week counts 4 + 1 = 5, as Thursday's 3 fall after Wednesday.
// For the month, the 5 uses of 20 February are left out in the same way, so 11 - 2 gives "9 more".
INSTANTIATE_TEST_SUITE_P(
    Rows, UsageOverview,
    testing::Values(
        // 3 this week (Mon-Wed) against 5 on Mon-Wed of last week.
        OverviewCase{"week", UsagePeriod::week, 3, 2, "2 fewer than last week",
                     "Compared with the same days of last week"},
        // 11 on 1-11 March against 2 on 1-11 February.
        OverviewCase{"month", UsagePeriod::month, 11, 2, "9 more than last month",
                     "Compared with the same days of last month"},
        OverviewCase{"allTime", UsagePeriod::allTime, 19, 3, std::nullopt, std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(UsageOverviewFigures, SameCountsAndAHistoryTooShortToCompare) {
    // Built directly instead of using UsageFiguresTest, since that class would fill in its own
    // uses.
    testing_usage::UsageFixture fixture;
    fixture.clock.setWallTime(berlin(2026, 3, 11));
    // 2 March is the first day of last week, so the history is just old enough for the week
    // comparison. One use stands against one, hence "Same as".
    fixture.insert(berlin(2026, 3, 2), "1F600");
    fixture.insert(berlin(2026, 3, 10), "1F600");
    auto figures = UsageOverviewFigures::make(UsagePeriod::week, fixture.memory->rankedUsages(),
                                              *fixture.history, fixture.clock.now());
    EXPECT_EQ(figures.comparison, "Same as last week");
    EXPECT_EQ(UsageOverviewFigures::differentLabel(figures.different), "different emoji");
    // The history starts after 1 February: no month comparison.
    figures = UsageOverviewFigures::make(UsagePeriod::month, fixture.memory->rankedUsages(),
                                         *fixture.history, fixture.clock.now());
    EXPECT_EQ(figures.comparison, std::nullopt);
    // Zero takes the plural form; the single emoji above takes the singular.
    EXPECT_EQ(UsageOverviewFigures::differentLabel(0), "different emojis");
}

TEST_F(UsageFiguresTest, WeekChartHasSevenDaysWithFutureDaysWithoutTooltips) {
    const auto chart = UsageChartData::make(clock.now(), UsagePeriod::week, *history, formats);
    // An ASSERT, because the checks below index the bars.
    ASSERT_EQ(chart.bars.size(), 7U);
    EXPECT_EQ(chart.unit, UsageChartData::Unit::day);
    std::vector<std::int64_t> totals;
    for (const auto &bar : chart.bars) {
        totals.push_back(bar.total);
    }
    // Monday the 9th has 2 and Wednesday the 11th has 1. The last four days have not come yet.
    EXPECT_EQ(totals, (std::vector<std::int64_t>{2, 0, 1, 0, 0, 0, 0}));
    // The third bar is today, which does not count as future; the fourth is 12 March.
    EXPECT_FALSE(chart.isFuture(chart.bars[2], *history));
    EXPECT_TRUE(chart.isFuture(chart.bars[3], *history));
    EXPECT_EQ(chart.tooltip(chart.bars[3], *history, formats), "");
    EXPECT_EQ(chart.tooltip(chart.bars[0], *history, formats), "Monday, March 9: 2");
    EXPECT_EQ(chart.captionText(formats), "March 9\u2009\u2013\u200915");
    EXPECT_EQ(chart.summary(formats), "3 inserted, most in Monday, March 9 with 2");
    // Largest total 2: one insertion is half the area; an empty day is a tick.
    EXPECT_EQ(chart.barHeight(1), 16);
    // A day without uses still gets a small mark instead of no height at all.
    EXPECT_EQ(chart.barHeight(0), UsageChartData::kTick);
}

TEST_F(UsageFiguresTest, AllTimeChartShowsTwelveMonthsAndSinceWhenTheHistoryIsYounger) {
    const auto chart = UsageChartData::make(clock.now(), UsagePeriod::allTime, *history, formats);
    ASSERT_EQ(chart.bars.size(), 12U);
    // The bars run from oldest to newest, so the last is March with 11 and the one before it
    // February with 2 + 5 = 7. January's single use completes the 19 in the summary.
    EXPECT_EQ(chart.bars.back().total, 11);
    EXPECT_EQ(chart.bars[10].total, 7);
    // The plain caption names the full span. captionText() replaces it with the date of the first
    // use when the history does not reach back that far.
    EXPECT_EQ(chart.caption, "Last 12 months");
    EXPECT_EQ(chart.captionText(formats), "Since January 31");
    EXPECT_EQ(chart.tooltip(chart.bars.back(), *history, formats), "March 2026: 11");
    EXPECT_EQ(chart.summary(formats), "19 inserted, most in March 2026 with 11");
}

TEST(UsageChartData, EmptyHistoryScalesAndSummariesAndHeights) {
    testing_usage::UsageFixture fixture;
    fixture.clock.setWallTime(berlin(2026, 3, 11));
    auto chart = UsageChartData::make(fixture.clock.now(), UsagePeriod::month, *fixture.history,
                                      fixture.formats);
    // March has 31 days, and each gets a bar even though nothing has been inserted.
    EXPECT_EQ(chart.bars.size(), 31U);
    EXPECT_EQ(chart.captionText(fixture.formats), "March");
    EXPECT_EQ(chart.summary(fixture.formats), "No emojis inserted");
    // The scale stays at 1 without any uses, so heights are never measured against zero.
    EXPECT_EQ(chart.scale(), 1);

    // This month, from the 10th: "Since"; one insertion fills the area when it is the largest.
    fixture.insert(berlin(2026, 3, 10), "1F600");
    chart = UsageChartData::make(fixture.clock.now(), UsagePeriod::month, *fixture.history,
                                 fixture.formats);
    EXPECT_EQ(chart.captionText(fixture.formats), "Since March 10");
    // The largest total is 1, so it takes the full height of 32.
    EXPECT_EQ(chart.barHeight(1), 32);
    // Five of twenty: 8 points; one of a hundred still stands above a tick.
    chart.bars = {{berlin(2026, 3, 1), 20}, {berlin(2026, 3, 2), 5}, {berlin(2026, 3, 3), 20}};
    // 5 of 20 is a quarter of the height: 32 * 5 / 20 = 8.
    EXPECT_EQ(chart.barHeight(5), 8);
    // Heights follow the current bars, so changing a total here rescales them at once.
    chart.bars[0].total = 100;
    // 32 * 1 / 100 is 0.32, which would be lower than the tick. Raising it to one above the tick
    // keeps a used day apart from an empty one.
    EXPECT_EQ(chart.barHeight(1), UsageChartData::kTick + 1);
    chart.bars[0].total = 20;
    // The 1st and the 3rd tie at 20, and the earlier day is named.
    EXPECT_EQ(chart.summary(fixture.formats), "45 inserted, most in Sunday, March 1 with 20");
}

TEST(UsageMostUsed, RanksByCountThenRecentUseThenIdAndSkipsUnknownEmoji) {
    const auto at = [](int day) { return berlin(2026, 3, day); };
    // Deliberately out of order: "emoji_b" stands before "emoji_a" with the same count and time,
    // so only the id can put "a" first. "emoji_gone" has the highest count but is not among the
    // known emojis.
    const std::vector<Usage> usage{{"emoji_b", 3, at(5)},
                                   {"emoji_a", 3, at(5)},
                                   {"emoji_c", 3, at(9)},
                                   {"emoji_gone", 9, at(9)},
                                   {"emoji_d", 5, at(1)}};
    std::vector<Emoji> known;
    for (const auto *hex : {"a", "b", "c", "d"}) {
        known.push_back(testing_personal::makeEmoji(hex));
    }
    // Returns a pointer into the known list, which must therefore not grow while results are being
    // made, and null for an unknown id.
    const UsageMostUsed::EmojiLookup lookup = [&](std::string_view id) -> const Emoji * {
        for (const auto &emoji : known) {
            if (emoji.id == id) {
                return &emoji;
            }
        }
        return nullptr;
    };
    testing_usage::UsageFixture fixture;
    const auto items =
        UsageMostUsed::items(UsagePeriod::allTime, usage, *fixture.history, at(11), lookup);
    std::vector<std::string> ids;
    for (const auto &item : items) {
        ids.push_back(item.emoji.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"emoji_d", "emoji_c", "emoji_a", "emoji_b"}));
    // 3 of 5. An exact comparison works because dividing 3.0 by 5.0 rounds to the same double as
    // the literal 0.6.
    EXPECT_EQ(UsageMostUsed::strength(items[3].count, items[0].count), 0.6);
    // A largest count of zero gives an empty bar instead of a division by zero.
    EXPECT_EQ(UsageMostUsed::strength(3, 0), 0);
}

TEST_F(UsageFiguresTest, MostUsedThisWeekComesFromTheHistoryWithLastUse) {
    // The transparent std::less<> lets find() take a string_view without building a string. Map
    // entries do not move on insertion, so the pointers handed out stay valid.
    std::map<std::string, Emoji, std::less<>> catalog;
    for (const auto *hex : {"1F389", "1F600", "2764"}) {
        auto emoji = testing_personal::makeEmoji(hex);
        catalog.emplace(emoji.id, emoji);
    }
    const auto items =
        UsageMostUsed::items(UsagePeriod::week, memory->rankedUsages(), *history, clock.now(),
                             [&](std::string_view id) -> const Emoji * {
                                 const auto found = catalog.find(id);
                                 return found == catalog.end() ? nullptr : &found->second;
                             });
    // 1F389 was last used in January and drops out of the week.
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0].emoji.id, "emoji_1f600");
    // The week's own count, not the 13 that 1F600 has over all time.
    EXPECT_EQ(items[0].count, 2);
    ASSERT_TRUE(items[1].lastUsed);
    EXPECT_EQ(UsageMostUsed::lastUsedText(*items[1].lastUsed, clock.now(), *history, formats),
              "Used today");
    // Late on the 10th is less than a full day before the clock's time, so the calendar day
    // decides and not the hours in between.
    EXPECT_EQ(UsageMostUsed::lastUsedText(berlin(2026, 3, 10, 23), clock.now(), *history, formats),
              "Used yesterday");
    EXPECT_EQ(UsageMostUsed::countText(1, formats), "1 time");
    EXPECT_EQ(UsageMostUsed::countText(5, formats), "5 times");
}

struct EmptyTextCase {
    std::string_view name;
    UsagePeriod period;
    // True when no usage is held at all. The most used text then gives the general invitation even
    // for a week, while the apps text depends on the period alone.
    bool usageIsEmpty;
    std::string_view mostUsed, apps;
};

class UsageEmptyTexts : public testing::TestWithParam<EmptyTextCase> {};

TEST_P(UsageEmptyTexts, NameThePeriod) {
    EXPECT_EQ(UsageMostUsed::emptyText(GetParam().period, GetParam().usageIsEmpty),
              GetParam().mostUsed);
    EXPECT_EQ(UsageApps::emptyText(GetParam().period), GetParam().apps);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UsageEmptyTexts,
    testing::Values(
        EmptyTextCase{"week", UsagePeriod::week, false, "No emojis inserted this week yet.",
                      "No emojis inserted in an app this week yet."},
        EmptyTextCase{"month", UsagePeriod::month, false, "No emojis inserted this month yet.",
                      "No emojis inserted in an app this month yet."},
        EmptyTextCase{"afterReset", UsagePeriod::week, true, "Emojis you insert will show up here.",
                      "No emojis inserted in an app this week yet."},
        EmptyTextCase{"allTime", UsagePeriod::allTime, false,
                      "Emojis you insert will show up here.",
                      "The apps you insert emojis in will show up here."}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(UsageApps, OrdersByCountThenNameAndSharesEveryInsertion) {
    testing_usage::UsageFixture fixture;
    fixture.clock.setWallTime(berlin(2026, 3, 11));
    // The three counts add up to 1000, so a count of 3 is a share of 0.3% and tests the text for
    // less than one percent.
    fixture.insert(berlin(2026, 3, 10), "1F600", 3, "app.ten");
    fixture.insert(berlin(2026, 3, 10), "1F600", 3, "app.two");
    fixture.insert(berlin(2026, 3, 10), "1F600", 994, "org.mail");
    // Finds no name for "org.mail", so the cache has to fall back to the identifier itself.
    ApplicationNameCache names([](std::string_view id) -> std::optional<std::string> {
        if (id == "app.ten") {
            return "App 10";
        }
        if (id == "app.two") {
            return "app 2";
        }
        return std::nullopt;
    });
    const auto list =
        UsageApps::list(UsagePeriod::allTime, *fixture.history, fixture.clock.now(), names);
    // With equal counts, "app 2" comes before "App 10": numbers within names are compared by value
    // and case is ignored. Plain text order would turn them round.
    EXPECT_EQ(list.items,
              (std::vector<UsageAppCount>{{"org.mail", 994}, {"app.two", 3}, {"app.ten", 3}}));
    EXPECT_EQ(list.total, 1000);
    EXPECT_EQ(names.name("org.mail"), "org.mail");
    EXPECT_EQ(UsageApps::shareText(UsageApps::share(3, 1000), fixture.formats), "<1%");
    EXPECT_EQ(UsageApps::shareText(UsageApps::share(20, 1000), fixture.formats), "2%");
    EXPECT_EQ(UsageApps::shareText(1.0, fixture.formats), "100%");
    // A total of zero gives a share of zero instead of a division by zero.
    EXPECT_EQ(UsageApps::shareText(UsageApps::share(5, 0), fixture.formats), "0%");
    EXPECT_EQ(UsageApps::countText(1), "1 emoji");
    EXPECT_EQ(UsageApps::countText(2), "2 emojis");
}

TEST(UsageApps, KeepsFiftyOfSixty) {
    testing_usage::UsageFixture fixture;
    fixture.clock.setWallTime(berlin(2026, 3, 11));
    for (int app = 0; app < 60; ++app) {
        fixture.insert(berlin(2026, 3, 10), "1F600", 1, "app." + std::to_string(app));
    }
    ApplicationNameCache names({});
    const auto list =
        UsageApps::list(UsagePeriod::week, *fixture.history, fixture.clock.now(), names);
    EXPECT_EQ(list.items.size(), 50U);
    // The total covers all sixty apps, including the ten that are cut, so the shares of the listed
    // ones are not inflated.
    EXPECT_EQ(list.total, 60);
}

TEST(UsageRowListState, ShowsFiveMoreAtATime) {
    UsageRowListState state;
    EXPECT_EQ(state.visibleCount(12), 5U);
    EXPECT_TRUE(state.showsMoreButton(12));
    state.showMore();
    EXPECT_EQ(state.visibleCount(12), 10U);
    state.showMore();
    // Another five would make fifteen, so the count is capped at the number of rows.
    EXPECT_EQ(state.visibleCount(12), 12U);
    EXPECT_FALSE(state.showsMoreButton(12));
    // Exactly five rows already fit, so there is nothing more to show.
    EXPECT_FALSE(UsageRowListState{}.showsMoreButton(5));
}

// The arguments are the fraction, the full width and the smallest width. 0.5 of 44 is 22, zero is
// raised to 5, and a fraction above one is cut to the full 44.
TEST(UsageStrengthBar, FillsTheFractionButNeverLessThanADot) {
    EXPECT_EQ(usageStrengthFillWidth(0, 44, 5), 5);
    EXPECT_EQ(usageStrengthFillWidth(0.5, 44, 5), 22);
    EXPECT_EQ(usageStrengthFillWidth(1.7, 44, 5), 44);
}

} // namespace
} // namespace tavlo
