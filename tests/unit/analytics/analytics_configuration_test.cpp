/*
 * Checks how stored preferences and caller-supplied counts turn into a coarse configuration
 * snapshot, and how that snapshot goes to JSON and back. The parameterized tests run on tables:
 * one maps raw counts to bucket names, the other fills a fresh in-memory preference store, builds
 * a snapshot from it and hands that to the row's check. The remaining tests cover the values
 * callers pass in, the exact encoded text and what the decoder refuses.
 */
#include "analytics/analytics_configuration.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/user_defaults.h"

namespace tavlo {
namespace {

struct BucketCase {
    std::string_view name;
    std::int64_t count;
    std::string_view bucket;
};
class AnalyticsCountBucketTest : public testing::TestWithParam<BucketCase> {};
TEST_P(AnalyticsCountBucketTest, CoarsensTheCount) {
    EXPECT_EQ(rawValue(analyticsCountBucket(GetParam().count)), GetParam().bucket);
}
// The rows sit on both sides of the bucket edges: 1 and 2, 5 and 6, 20 and 21. A negative count
// lands in "0" together with zero.
INSTANTIATE_TEST_SUITE_P(Rows, AnalyticsCountBucketTest,
                         testing::Values(BucketCase{"minusOne", -1, "0"},
                                         BucketCase{"zero", 0, "0"}, BucketCase{"one", 1, "1"},
                                         BucketCase{"two", 2, "2-5"}, BucketCase{"five", 5, "2-5"},
                                         BucketCase{"six", 6, "6-20"},
                                         BucketCase{"twenty", 20, "6-20"},
                                         BucketCase{"twentyOne", 21, "21+"},
                                         BucketCase{"thousand", 1000, "21+"}),
                         [](const auto &row) { return std::string(row.param.name); });

// One snapshot field read from stored preferences.
struct SnapshotCase {
    std::string_view name;
    std::function<void(UserDefaults &)> store;
    std::function<void(const AnalyticsConfiguration &)> check;
};
class AnalyticsSnapshotTest : public testing::TestWithParam<SnapshotCase> {};
// The empty second argument leaves counts and login state at their defaults, so the outcome
// depends on the stored preferences alone.
TEST_P(AnalyticsSnapshotTest, ReadsThePreference) {
    InMemoryUserDefaults defaults;
    GetParam().store(defaults);
    GetParam().check(makeAnalyticsConfiguration(defaults, {}));
}

// The std::string is built explicitly because a const char* converts to bool by a standard
// conversion, which overload resolution ranks ahead of the class conversion to std::string.
void triggerIs(UserDefaults &d, const char *text) { d.set("triggerCharacter", std::string(text)); }
// The expected value is captured by copy, as the returned lambda is kept in a SnapshotCase and
// runs after this call has ended.
auto customTrigger(bool expected) {
    return [expected](const AnalyticsConfiguration &c) {
        EXPECT_EQ(c.customTriggerEnabled, expected);
    };
}
auto languages(std::string expected) {
    return [expected](const AnalyticsConfiguration &c) { EXPECT_EQ(c.searchLanguages, expected); };
}

// Values of the wrong type or outside the known set fall back to the default: the string "no"
// leaves the menu bar visible, "Dark" with a capital gives the system theme and "blue" is no
// custom skin tone. Of the triggers here only ";" counts as custom; ":" does not, nor does a
// letter, a digit, a space or a pair of characters.
INSTANTIATE_TEST_SUITE_P(
    Rows, AnalyticsSnapshotTest,
    testing::Values(
        SnapshotCase{"nothingStored", [](UserDefaults &) {},
                     [](const AnalyticsConfiguration &c) {
                         // Equality alone would still hold if the default members and the reader
                         // changed together, so the next two checks pin their values directly.
                         EXPECT_EQ(c, AnalyticsConfiguration{});
                         EXPECT_TRUE(c.menuBarVisible);
                         EXPECT_EQ(c.searchLanguages, "");
                     }},
        SnapshotCase{"colonTrigger", [](UserDefaults &d) { triggerIs(d, ":"); },
                     customTrigger(false)},
        SnapshotCase{"semicolonTrigger", [](UserDefaults &d) { triggerIs(d, ";"); },
                     customTrigger(true)},
        SnapshotCase{"letterTrigger", [](UserDefaults &d) { triggerIs(d, "a"); },
                     customTrigger(false)},
        SnapshotCase{"digitTrigger", [](UserDefaults &d) { triggerIs(d, "7"); },
                     customTrigger(false)},
        SnapshotCase{"spaceTrigger", [](UserDefaults &d) { triggerIs(d, " "); },
                     customTrigger(false)},
        SnapshotCase{"twoCharacterTrigger", [](UserDefaults &d) { triggerIs(d, ";;"); },
                     customTrigger(false)},
        SnapshotCase{"languagesOff",
                     [](UserDefaults &d) {
                         // The list is stored but switched off, so the snapshot must come out
                         // without it.
                         d.set("searchLanguagesEnabled", false);
                         d.set("searchLanguages", std::vector<std::string>{"de", "fr"});
                     },
                     languages("")},
        SnapshotCase{"threeLanguagesOn",
                     [](UserDefaults &d) {
                         // Three stored codes come out as two, in stored order: "de", "fr", "es"
                         // becomes "de,fr".
                         d.set("searchLanguagesEnabled", true);
                         d.set("searchLanguages", std::vector<std::string>{"de", "fr", "es"});
                     },
                     languages("de,fr")},
        SnapshotCase{"unknownLanguageDropped",
                     [](UserDefaults &d) {
                         // The unknown "xx" is skipped and the repeated "de" is written once.
                         d.set("searchLanguagesEnabled", true);
                         d.set("searchLanguages", std::vector<std::string>{"xx", "de", "de"});
                     },
                     languages("de")},
        SnapshotCase{"menuBarHidden", [](UserDefaults &d) { d.set("showMenuBarItem", false); },
                     [](const AnalyticsConfiguration &c) { EXPECT_FALSE(c.menuBarVisible); }},
        SnapshotCase{"menuBarNotABoolean",
                     [](UserDefaults &d) { d.set("showMenuBarItem", std::string("no")); },
                     [](const AnalyticsConfiguration &c) { EXPECT_TRUE(c.menuBarVisible); }},
        SnapshotCase{
            "themeCaseDiffers", [](UserDefaults &d) { d.set("theme", std::string("Dark")); },
            [](const AnalyticsConfiguration &c) { EXPECT_EQ(c.theme, AnalyticsTheme::system); }},
        SnapshotCase{
            "themeDark", [](UserDefaults &d) { d.set("theme", std::string("dark")); },
            [](const AnalyticsConfiguration &c) { EXPECT_EQ(c.theme, AnalyticsTheme::dark); }},
        SnapshotCase{"skinTone", [](UserDefaults &d) { d.set("skinTone", std::string("medium")); },
                     [](const AnalyticsConfiguration &c) { EXPECT_TRUE(c.customSkinToneEnabled); }},
        SnapshotCase{
            "unknownSkinTone", [](UserDefaults &d) { d.set("skinTone", std::string("blue")); },
            [](const AnalyticsConfiguration &c) { EXPECT_FALSE(c.customSkinToneEnabled); }},
        SnapshotCase{"emptySearchPopular",
                     [](UserDefaults &d) { d.set("emptySearchBehavior", std::string("popular")); },
                     [](const AnalyticsConfiguration &c) {
                         EXPECT_EQ(c.emptySearchBehavior, AnalyticsEmptySearch::popular);
                     }}),
    [](const auto &row) { return std::string(row.param.name); });

// The preferences stay empty, so the buckets can only come from the second argument: 3 becomes
// twoToFive, 1 becomes one and 25 becomes twentyOnePlus. The login state passes through unchanged.
TEST(AnalyticsConfiguration, CountsAndLoginStateBecomeBuckets) {
    InMemoryUserDefaults defaults;
    const auto c = makeAnalyticsConfiguration(
        defaults, {.favorites = 3,
                   .customAliases = 1,
                   .hiddenEmoji = 0,
                   .excludedApplications = 25,
                   .launchAtLogin = AnalyticsLoginState::requiresApproval});
    EXPECT_EQ(c.favoritesCountBucket, AnalyticsCountBucket::twoToFive);
    EXPECT_EQ(c.aliasesCountBucket, AnalyticsCountBucket::one);
    EXPECT_EQ(c.hiddenEmojiCountBucket, AnalyticsCountBucket::zero);
    EXPECT_EQ(c.excludedAppsCountBucket, AnalyticsCountBucket::twentyOnePlus);
    EXPECT_EQ(c.launchAtLoginState, AnalyticsLoginState::requiresApproval);
}

TEST(AnalyticsConfiguration, EncodesElevenKeysInFieldOrderAndDecodesBack) {
    AnalyticsConfiguration c;
    c.favoritesCountBucket = AnalyticsCountBucket::sixToTwenty;
    c.customTriggerEnabled = true;
    c.searchLanguages = "de,fr";
    c.theme = AnalyticsTheme::light;
    c.launchAtLoginState = AnalyticsLoginState::enabled;
    c.menuBarVisible = false;
    const auto json = encodeAnalyticsConfiguration(c);
    // The dumped text is compared, not parsed JSON, because key order is part of what is checked.
    // The adjacent raw literals join into one string.
    EXPECT_EQ(
        json.dump(),
        R"({"favoritesCountBucket":"6-20","aliasesCountBucket":"0","hiddenEmojiCountBucket":"0",)"
        R"("excludedAppsCountBucket":"0","customTriggerEnabled":true,"customSkinToneEnabled":false,)"
        R"("searchLanguages":"de,fr","emptySearchBehavior":"favorites","theme":"light",)"
        R"("launchAtLoginState":"enabled","menuBarVisible":false})");
    EXPECT_EQ(decodeAnalyticsConfiguration(Json::parse(json.dump())), c);
}

TEST(AnalyticsConfiguration, DecodingFailsOnAnUnknownBucketOrAMissingKey) {
    auto json = Json::parse(encodeAnalyticsConfiguration({}).dump());
    auto badBucket = json;
    // "3-4" looks like a range but is no bucket name; a count of 3 belongs to "2-5".
    badBucket["favoritesCountBucket"] = "3-4";
    auto missing = json;
    missing.erase("menuBarVisible");
    // A key the decoder does not know is tolerated, unlike one it misses.
    auto extra = json;
    extra["somethingNew"] = 1;
    EXPECT_FALSE(decodeAnalyticsConfiguration(badBucket));
    EXPECT_FALSE(decodeAnalyticsConfiguration(missing));
    EXPECT_TRUE(decodeAnalyticsConfiguration(extra));
}

} // namespace
} // namespace tavlo
