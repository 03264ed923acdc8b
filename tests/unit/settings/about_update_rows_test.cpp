/*
 * Checks how the state of the update service becomes the text and switches of the update rows on
 * the About pane. Each table row feeds one state to make and compares every displayed field, and a
 * separate test covers the release line.
 */
#include "settings/about_update_rows.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

struct RowsCase {
    std::string_view name;
    AboutUpdateRows::State state;
    std::string_view title;
    std::string_view subtitle;
    std::string_view button;
    bool prominent;
    bool enabled;
    bool automaticRow;
};

class AboutUpdateRowsTest : public testing::TestWithParam<RowsCase> {};

TEST_P(AboutUpdateRowsTest, ShowsTheServicesState) {
    const auto &row = GetParam();
    const auto rows = AboutUpdateRows::make(row.state);
    EXPECT_EQ(rows.title, row.title);
    EXPECT_EQ(rows.subtitle, row.subtitle);
    EXPECT_EQ(rows.buttonLabel, row.button);
    EXPECT_EQ(rows.buttonIsProminent, row.prominent);
    EXPECT_EQ(rows.buttonIsEnabled, row.enabled);
    EXPECT_EQ(rows.showsAutomaticInstallRow, row.automaticRow);
}

// The State values are positional. A false first value disables the button unless a version is
// waiting, as in the third row, where "2.2" also changes title, subtitle and label and makes the
// button prominent. Without a version the second value chooses the subtitle, and the third shows
// the automatic install row.
INSTANTIATE_TEST_SUITE_P(
    Rows, AboutUpdateRowsTest,
    testing::Values(
        RowsCase{"noFeed", {}, "Software updates",
                 "Updates are unavailable for this build right now.", "Check for Updates\u2026",
                 false, false, false},
        RowsCase{"checkingAutomatically", {true, true, false, std::nullopt}, "Software updates",
                 "Tavlo checks for updates automatically in the background.",
                 "Check for Updates\u2026", false, true, false},
        RowsCase{"waitingWhileNoCheckCanStart", {false, true, true, "2.2"}, "Update available",
                 "Tavlo 2.2 is ready to install.", "Update Now\u2026", true, true, true},
        RowsCase{"automaticInstallOffered", {true, false, true, std::nullopt}, "Software updates",
                 "Updates are unavailable for this build right now.", "Check for Updates\u2026",
                 false, true, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AboutUpdateRows, ReleaseLineNamesLabelAndBuild) {
    EXPECT_EQ(AboutUpdateRows::releaseLine("2.1", 57), "2.1 (Build 57)");
    // The label is copied as it stands, so one that already ends in parentheses simply gets a
    // second pair.
    EXPECT_EQ(AboutUpdateRows::releaseLine("0.4.0 (1)", 12345), "0.4.0 (1) (Build 12345)");
}

} // namespace
} // namespace tavlo
