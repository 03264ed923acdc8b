/*
 * Checks the day distances, numbers and singular test that UsageFormats gives in English and
 * German.
 */
#include "settings/usage/usage_formats.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

struct DaysAgoCase {
    std::string_view name;
    int days;
    std::string_view english, german;
};

class UsageFormatsDaysAgo : public testing::TestWithParam<DaysAgoCase> {};

// Both languages run on the same row, so a row fails if either wording is off.
TEST_P(UsageFormatsDaysAgo, NamesTheDayInTheLocale) {
    const UsageFormats english("en_US", "Europe/Berlin");
    const UsageFormats german("de_DE", "Europe/Berlin");
    EXPECT_EQ(english.daysAgo(GetParam().days), GetParam().english);
    EXPECT_EQ(german.daysAgo(GetParam().days), GetParam().german);
}

// The rows cross the units: day words at 0 and 1, counted days at 3, a week at 8 and months at 70.
// A moved threshold between units shows up here.
INSTANTIATE_TEST_SUITE_P(Rows, UsageFormatsDaysAgo,
                         testing::Values(DaysAgoCase{"today", 0, "today", "heute"},
                                         DaysAgoCase{"yesterday", 1, "yesterday", "gestern"},
                                         DaysAgoCase{"threeDays", 3, "3 days ago", "vor 3 Tagen"},
                                         DaysAgoCase{"lastWeek", 8, "last week", "letzte Woche"},
                                         DaysAgoCase{"months", 70, "2 months ago",
                                                     "vor 2 Monaten"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(UsageFormats, NumbersFollowTheLocale) {
    const UsageFormats english("en_US", "Europe/Berlin");
    const UsageFormats german("de_DE", "Europe/Berlin");
    EXPECT_EQ(english.integer(12345), "12,345");
    EXPECT_EQ(german.integer(12345), "12.345");
    // The argument is a fraction: 0.024 is 2.4 percent and shows as 2%.
    EXPECT_EQ(english.percent(0.024), "2%");
    // German sets a no-break space before the sign, so a plain space would not match.
    EXPECT_EQ(german.percent(0.5), "50\u00a0%");
    EXPECT_TRUE(english.isSingular(1));
    EXPECT_FALSE(english.isSingular(0));
}

} // namespace
} // namespace tavlo
