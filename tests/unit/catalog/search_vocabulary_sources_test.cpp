/*
 * Tests loading the search vocabulary from resource files on disk, first intact and then with one
 * file missing or damaged. Each test works on its own temporary copy of the test data, changes it
 * with replace or remove, and then calls load, which reads the sources and builds the vocabulary.
 * Both steps report to the harness log, where the tests look for the expected event. The rule
 * throughout is that a bad file costs its own data and an event, but never the whole vocabulary.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "catalog/emoji_catalog.h"
#include "catalog/search_vocabulary.h"
#include "catalog_test_support.h"

namespace tavlo {
namespace {

using namespace testing_catalog;
using Level = DebugEvent::Level;

// Reads the small resource set in tests/data/catalog, or a copy of it with one file replaced.
class SearchVocabularySources : public testing::Test {
protected:
    void SetUp() override {
        directory_ = testing_catalog::uniqueTemporaryDirectory("tavlo-sources");
        // Clears anything left under this name, since copy_file reports an error when its target
        // already exists.
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        // Copies one level of plain files. A subdirectory in the test data would make copy_file
        // fail, and with it the set-up.
        for (const auto &entry : std::filesystem::directory_iterator(TAVLO_CATALOG_TEST_DATA)) {
            std::filesystem::copy_file(entry.path(), directory_ / entry.path().filename());
        }
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    void replace(const std::string &name, const std::string &contents) {
        // The temporary stream closes at the end of the statement, so a following load sees the
        // full new contents.
        std::ofstream(directory_ / name, std::ios::trunc) << contents;
    }
    void remove(const std::string &name) { std::filesystem::remove(directory_ / name); }

    // Changes to the files have to come before this call. Loading reports to the same log that the
    // harness uses, so one event list covers reading and building.
    std::unique_ptr<SearchVocabulary> load() {
        return harness_.make(SearchVocabulary::Sources::load(directory_, harness_.log));
    }

    VocabularyHarness harness_;
    std::filesystem::path directory_;
};

TEST_F(SearchVocabularySources, LoadsEveryResource) {
    const auto vocabulary = load();
    EXPECT_EQ(vocabulary->emojis().size(), 4u);
    // A subgroup name is split into a set of words, so their order and repeats do not matter.
    EXPECT_EQ(vocabulary->subgroupWords().at(12), (std::set<std::string>{"cat", "face"}));
    EXPECT_EQ(vocabulary->subgroupWords().at(3),
              (std::set<std::string>{"hand", "fingers", "open"}));
    EXPECT_EQ(vocabulary->subgroupWords().size(), 3u); // "x" and "" are not numbers
    EXPECT_DOUBLE_EQ(vocabulary->emojis()[0].popularityScore, 1.0);
    EXPECT_EQ(vocabulary->overrides().expandByKey.at("lol"), "laughing");
    EXPECT_EQ(vocabulary->keywordsFor("1F431"), (std::vector<std::string>{"kitty", "pet"}));
    for (const auto *name :
         {"data.overridesMissing", "data.emojibaseMissing", "data.keywordsUnreadable"}) {
        // These events belong to failures, so finding one here means that the undamaged data was
        // not read properly.
        EXPECT_TRUE(harness_.events(name).empty()) << name;
    }
    const auto matches = vocabulary->matches("cat", false, SearchVocabulary::Scope::all());
    ASSERT_FALSE(matches.empty());
    EXPECT_EQ(matches[0].tier, SearchTier::shortcodeExact);
}

struct DamageCase {
    std::string name;
    std::string file;
    std::optional<std::string> contents; // nothing: the file is removed
    std::string event;
    Level level;
};

// WithParamInterface adds the parameter to the existing fixture, so the damaged cases reuse its
// copy of the data and its clean-up.
class SearchVocabularyDamagedSource : public SearchVocabularySources,
                                      public testing::WithParamInterface<DamageCase> {};

TEST_P(SearchVocabularyDamagedSource, RecordsTheFailureAndGoesOn) {
    const auto &row = GetParam();
    if (row.contents) {
        replace(row.file, *row.contents);
    } else {
        remove(row.file);
    }
    // Building goes on after the damage, so the events are checked after both loading and
    // construction have had their chance to report.
    const auto vocabulary = load();
    const auto events = harness_.events(row.event);
    // Exactly one event: the failure must be neither swallowed nor reported twice.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, row.level);
    // The event name tells which fields to expect. An unreadable file explains itself in a single
    // "error" field, while a missing one has nothing to add.
    if (row.event.ends_with("Unreadable")) {
        ASSERT_EQ(events[0].fields.size(), 1u);
        EXPECT_EQ(events[0].fields[0].key, "error");
    } else {
        EXPECT_TRUE(events[0].fields.empty());
    }
}

// The level follows the weight of the file: losing the emoji list is an error, while losing
// popularity, subgroups, keywords or overrides is a warning. Files that are valid JSON but lack
// the expected key or types count as unreadable, not missing.
INSTANTIATE_TEST_SUITE_P(
    Rows, SearchVocabularyDamagedSource,
    testing::Values(DamageCase{"popularityMissing", "emoji-popularity.json", std::nullopt,
                               "data.popularityMissing", Level::warning},
                    DamageCase{"popularityWithoutKey", "emoji-popularity.json", R"({"popular":[]})",
                               "data.popularityUnreadable", Level::warning},
                    DamageCase{"groupsWithoutKey", "emojibase-groups.json", R"({"groups":{}})",
                               "data.subgroupsUnreadable", Level::warning},
                    DamageCase{"groupsMissing", "emojibase-groups.json", std::nullopt,
                               "data.subgroupsMissing", Level::warning},
                    DamageCase{"emojibaseMissing", "emojibase-en.json", std::nullopt,
                               "data.emojibaseMissing", Level::error},
                    DamageCase{"emojibaseBadRecord", "emojibase-en.json",
                               R"([{"hexcode":"1F600","emoji":"x","label":"l","type":1}])",
                               "data.emojibaseUnreadable", Level::error},
                    DamageCase{"keywordsNotLists", "emojilib-en.json", R"({"x":"y"})",
                               "data.keywordsUnreadable", Level::warning},
                    DamageCase{"overridesMissing", "search-overrides-en.json", std::nullopt,
                               "data.overridesMissing", Level::warning}),
    [](const auto &row) { return row.param.name; });

TEST_F(SearchVocabularySources, DamagedEmojiFileLeavesTheCatalogOnItsBuiltInEmoji) {
    // The hexcode is a number instead of text, so the record cannot be decoded and the list ends
    // up empty.
    replace("emojibase-en.json", "[{\"hexcode\": 1}]");
    const auto vocabulary = load();
    EXPECT_TRUE(vocabulary->emojis().empty());
    // The loaded event is written even for an empty list, with a count of zero.
    EXPECT_EQ(harness_.events("data.emojibaseLoaded").at(0).fields.at(0).value, "0");
    const EmojiCatalog catalog(*vocabulary, harness_.log);
    // The catalog, unlike the vocabulary, does not stay empty: it falls back to five emoji of its
    // own and records that once.
    EXPECT_EQ(catalog.allEmojis().value().size(), 5u);
    EXPECT_EQ(harness_.events("data.catalogFallback").size(), 1u);
}

TEST_F(SearchVocabularySources, DamagedPopularityLeavesDefaultScores) {
    replace("emoji-popularity.json", "[1,2]");
    const auto vocabulary = load();
    for (const auto &emoji : vocabulary->emojis()) {
        // Without a popularity list each emoji gets 0.3, the same score as an emoji that the list
        // does not mention.
        EXPECT_DOUBLE_EQ(emoji.popularityScore, 0.3);
    }
    // In contrast to the emoji list, popularity that could not be read leaves no loaded event at
    // all.
    EXPECT_TRUE(harness_.events("data.popularityLoaded").empty());
}

TEST_F(SearchVocabularySources, ReadsLanguagesOnlyForKnownCodes) {
    const auto sources = SearchVocabulary::Sources::load(directory_, harness_.log);
    // emojibase-en.json does exist in the directory, but a code that is not in the language table
    // yields no vocabulary.
    EXPECT_EQ(sources.languageVocabulary("../emojibase-en"), std::nullopt);
    EXPECT_EQ(sources.languageVocabulary("xx"), std::nullopt);
}

} // namespace
} // namespace tavlo
