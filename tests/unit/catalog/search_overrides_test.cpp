/*
 * Tests the hand-written corrections to search data: tags to add to or remove from an emoji, and
 * expansions that turn one query into another. The first tests build SearchOverrides in memory
 * with make and ask expansion for an answer by exact key, by repeated letters or by completing an
 * unfinished word. Later ones decode JSON text and load real files from a temporary directory,
 * where the harness log shows which problems are reported and which are passed over in silence.
 */
#include "catalog/search_overrides.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "catalog_test_support.h"

namespace tavlo {
namespace {

// Leaves additions and removals empty, as expansion tests need the third argument alone.
SearchOverrides expanding(std::map<std::string, std::string> expand) {
    return SearchOverrides::make({}, {}, std::move(expand));
}

TEST(SearchOverrides, MergesEntriesOfOneEmojiWithAndWithoutSelector) {
    const auto overrides =
        SearchOverrides::make({{"\U0001F600", {"Grin"}}, {"\U0001F600\uFE0F", {"beam"}}},
                              {{"\u2764\uFE0F", {"Love"}}, {"\u2764", {"crush"}}}, {});
    auto added = overrides.addedByEmoji.at("\U0001F600");
    // Sorted so that the test does not depend on which of the two spellings of the emoji is merged
    // first.
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, (std::vector<std::string>{"beam", "grin"}));
    // Both spellings end up under the one without the U+FE0F selector, so a lookup has to use that
    // form.
    EXPECT_EQ(overrides.removedByEmoji.at("\u2764"),
              (std::unordered_set<std::string>{"love", "crush"}));
}

struct ExpansionCase {
    std::string name;
    std::string query;
    bool completing;
    std::optional<std::string> expected;
};

class SearchOverridesExpansion : public testing::TestWithParam<ExpansionCase> {};

TEST_P(SearchOverridesExpansion, ExpandsByKeyPatternOrCompletion) {
    const auto overrides = expanding({{"hahaha", "laughing"},
                                      {"Smile", "smile"},
                                      {"lol", "laughing"},
                                      {"lox", "bagel"},
                                      {"bro", "brother"},
                                      {"x-ray", "skeleton"}});
    // haha, ahah and hahah are no keys; they reach "laughing" because they repeat the same two
    // letters as hahaha, and hah is too short for that rule. With completion on, "br" is one
    // letter short of bro and gets its expansion, while "b" is two short and gets nothing. "lo"
    // could become lol or lox, whose expansions differ, so it stays unanswered.
    EXPECT_EQ(overrides.expansion(GetParam().query, GetParam().completing), GetParam().expected);
}

// The first field doubles as the test name, so it must be unique and made of letters, digits or
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Rows, SearchOverridesExpansion,
    testing::Values(ExpansionCase{"exact", "hahaha", false, "laughing"},
                    ExpansionCase{"shorterLaugh", "haha", false, "laughing"},
                    ExpansionCase{"rotatedLaugh", "ahah", false, "laughing"},
                    ExpansionCase{"partialUnit", "hahah", false, "laughing"},
                    ExpansionCase{"upperCase", "HAHA", false, "laughing"},
                    ExpansionCase{"tooShortForPattern", "hah", false, std::nullopt},
                    ExpansionCase{"punctuationBreaksPattern", "hahaha!", false, std::nullopt},
                    ExpansionCase{"sameKeyNeverExpands", "smile", false, std::nullopt},
                    ExpansionCase{"hyphenAndUnderscoreMeet", "x_ray", false, "skeleton"},
                    ExpansionCase{"caseAndHyphen", "X-Ray", false, "skeleton"},
                    ExpansionCase{"completionOff", "br", false, std::nullopt},
                    ExpansionCase{"completionOn", "br", true, "brother"},
                    ExpansionCase{"completionAmbiguous", "lo", true, std::nullopt},
                    ExpansionCase{"completionTwoLonger", "b", true, std::nullopt},
                    ExpansionCase{"emptyQuery", "", true, std::nullopt}),
    [](const auto &row) { return row.param.name; });

TEST(SearchOverrides, CompletesWhenAllLongerKeysAgree) {
    // Two longer keys fit "lo" as in the ambiguous row above, but both lead to "laughing", so
    // there is nothing to choose between.
    EXPECT_EQ(expanding({{"lol", "laughing"}, {"loz", "laughing"}}).expansion("lo", true),
              "laughing");
}

TEST(SearchOverrides, DropsPatternsReachedByDifferentExpansions) {
    // hahaha and ahah repeat the same two letters but expand differently, so their common pattern
    // is dropped. Each key still answers for itself, and haha, which could be reached only through
    // the pattern, gets nothing.
    const auto overrides = expanding({{"hahaha", "laughing"}, {"ahah", "smile"}});
    EXPECT_TRUE(overrides.expandByPattern.empty());
    EXPECT_EQ(overrides.expansion("hahaha", false), "laughing");
    EXPECT_EQ(overrides.expansion("ahah", false), "smile");
    EXPECT_EQ(overrides.expansion("haha", false), std::nullopt);
}

TEST(SearchOverrides, DecodesOptionalMembersAndRejectsWrongTypes) {
    // The unknown member "note" is ignored, and the absent "add" is simply empty.
    const auto decoded = SearchOverrides::decode(R"({"expand":{"lol":"laughing"},"note":[1]})");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->expandByKey.at("lol"), "laughing");
    EXPECT_TRUE(decoded->add.empty());
    // A wrong type at any depth rejects the whole text. The last two rows are broken JSON and
    // valid JSON whose top level is not an object.
    for (const auto *bad : {R"({"expand":["lol"]})", R"({"add":{"x":"grin"}})",
                            R"({"remove":{"x":[1]}})", R"({"expand":{"a":1}})", "[", "[]"}) {
        EXPECT_FALSE(SearchOverrides::decode(bad).has_value()) << bad;
    }
}

class SearchOverridesFiles : public testing::Test {
protected:
    void SetUp() override {
        directory_ = testing_catalog::uniqueTemporaryDirectory("tavlo-overrides");
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }
    void write(const std::string &name, const std::string &contents) {
        // The stream is a temporary and closes at the end of the statement, so the contents are on
        // disk before the test loads them.
        std::ofstream(directory_ / name) << contents;
    }
    std::filesystem::path directory_;
    testing_catalog::VocabularyHarness harness_;
};

TEST_F(SearchOverridesFiles, MissingEnglishFileIsReportedOnce) {
    EXPECT_TRUE(SearchOverrides::load(directory_, harness_.log).isEmpty());
    // The English file is expected to exist, so its absence is worth one event, and the result is
    // empty overrides rather than a failure.
    EXPECT_EQ(harness_.events("data.overridesMissing").size(), 1u);
    EXPECT_TRUE(SearchOverrides::loadLanguage("fi", directory_, harness_.log).isEmpty());
    EXPECT_EQ(harness_.log.snapshot().size(), 1u); // a missing language file is normal
}

TEST_F(SearchOverridesFiles, UndecodableFilesReportTheirError) {
    write("search-overrides-en.json", R"({"expand":["lol"]})");
    write("search-overrides-de.json", R"({"add":3})");
    EXPECT_TRUE(SearchOverrides::load(directory_, harness_.log).isEmpty());
    EXPECT_TRUE(SearchOverrides::loadLanguage("de", directory_, harness_.log).isEmpty());
    const auto events = harness_.events("data.overridesUnreadable");
    ASSERT_EQ(events.size(), 2u);
    // The English event starts with the error, while a language event names the language first and
    // puts the error second. The order of the two events follows the order of the loads above.
    EXPECT_EQ(events[0].fields.at(0).key, "error");
    EXPECT_EQ(events[0].level, DebugEvent::Level::warning);
    EXPECT_EQ(events[1].fields.at(0).key, "language");
    EXPECT_EQ(events[1].fields.at(0).value, "de");
    EXPECT_EQ(events[1].fields.at(1).key, "error");
}

TEST_F(SearchOverridesFiles, OnlyKnownLanguageCodesBecomeFileNames) {
    write("search-overrides-de.json", R"({"expand":{"hund":"dog"}})");
    std::filesystem::create_directories(directory_ / "x");
    write("x/search-overrides-de.json", R"({"expand":{"hund":"dog"}})");
    // This load shows that the file contents do give overrides, so the next result is not empty
    // merely because the JSON holds nothing.
    EXPECT_FALSE(SearchOverrides::loadLanguage("de", directory_, harness_.log).isEmpty());
    // The argument contains a path and is not a language code, so the result is empty although
    // x/search-overrides-de.json exists. Nothing throws.
    EXPECT_TRUE(SearchOverrides::loadLanguage("../x/search-overrides-de", directory_, harness_.log)
                    .isEmpty());
}

} // namespace
} // namespace tavlo
