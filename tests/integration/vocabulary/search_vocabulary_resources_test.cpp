/*
 * Checks that the shipped resource files load without a recorded failure and give the search
 * vocabulary usable English and language data. The fixture builds a SearchVocabulary from the
 * resource folder, and the tests read both its answers and the events left in the log they share.
 * The English part is ready after construction, while a language request is driven by hand:
 * background_ runs first, then mainQueue_, and only then do the tests read the active languages.
 */
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "catalog/search_vocabulary.h"
#include "debug_log/debug_log.h"
#include "support/inline_executor.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

namespace tavlo {
namespace {

using Scope = SearchVocabulary::Scope;

// The shipped resource files, read the way a normal start reads them.
class SearchVocabularyResources : public testing::Test {
protected:
    SearchVocabularyResources()
        : vocabulary_(
              SearchVocabulary::Sources::load(std::filesystem::path(TAVLO_RESOURCES_DIR), log_),
              log_, mainQueue_, background_) {}

    [[nodiscard]] std::vector<DebugEvent> events(std::string_view name) const {
        auto all = log_.snapshot();
        std::erase_if(all, [name](const DebugEvent &event) { return event.name != name; });
        return all;
    }

    // The order matters: log_ and mainQueue_ take clock_, and vocabulary_ takes log_, mainQueue_
    // and background_, so it is built last and destroyed first.
    ManualClock clock_;
    DebugLog log_{clock_};
    ManualMainQueue mainQueue_{clock_};
    SteppedExecutor background_;
    SearchVocabulary vocabulary_;
};

TEST_F(SearchVocabularyResources, BuildsTheEnglishCatalogFromEveryFile) {
    EXPECT_EQ(vocabulary_.emojis().size(), 1914u);
    for (const auto *failure :
         {"data.popularityMissing", "data.popularityUnreadable", "data.subgroupsMissing",
          "data.subgroupsUnreadable", "data.emojibaseMissing", "data.emojibaseUnreadable",
          "data.keywordsMissing", "data.keywordsUnreadable", "data.overridesMissing",
          "data.overridesUnreadable"}) {
        EXPECT_TRUE(events(failure).empty()) << failure;
    }
    // The at calls throw on a missing event or field, which fails the test instead of reading past
    // the end.
    EXPECT_EQ(events("data.emojibaseLoaded").at(0).fields.at(0).value, "1914");
    EXPECT_FALSE(vocabulary_.popularityMap().empty());
    EXPECT_FALSE(vocabulary_.subgroupWords().empty());
    EXPECT_FALSE(vocabulary_.overrides().isEmpty());
    EXPECT_FALSE(vocabulary_.keywordLists().empty());
    const auto popular =
        std::count_if(vocabulary_.emojis().begin(), vocabulary_.emojis().end(),
                      [](const Emoji &emoji) { return emoji.popularityScore > 0.3; });
    EXPECT_GT(popular, 100);

    const auto fire = vocabulary_.matches("fire", false, Scope::all());
    ASSERT_FALSE(fire.empty());
    EXPECT_EQ(fire[0].emoji->hexcode, "1F525");
    EXPECT_EQ(fire[0].tier, SearchTier::shortcodeExact);
    EXPECT_FALSE(vocabulary_.joinedWordMatches("icecream").empty());
}

TEST_F(SearchVocabularyResources, ActivatesTheNewestOfTwoLanguageRequests) {
    vocabulary_.activateLanguages({"de", "fr"});
    vocabulary_.activateLanguages({"es", "it"});
    // Both jobs still run, so the older request is not withdrawn from the executor. Its result has
    // to be dropped afterwards, which the version of 1 and the single pair es,it below confirm.
    EXPECT_EQ(background_.runAll(), 2u);
    mainQueue_.runUntilIdle();
    EXPECT_EQ(vocabulary_.activeLanguageCodes(), (std::vector<std::string>{"es", "it"}));
    EXPECT_EQ(vocabulary_.languagesVersion(), 1);
    EXPECT_EQ(events("data.languagesActive").at(0).fields.at(0).value, "es,it");

    const auto gato = vocabulary_.matches("gato", false, Scope::language("es"));
    ASSERT_FALSE(gato.empty());
    EXPECT_EQ(gato[0].language, "es");
    // German was asked for only in the superseded request, so a search scoped to it finds nothing
    // until the next activation includes it.
    EXPECT_TRUE(vocabulary_.matches("katze", false, Scope::language("de")).empty());

    vocabulary_.activateLanguages({"es", "de"});
    background_.runAll();
    mainQueue_.runUntilIdle();
    EXPECT_EQ(vocabulary_.activeLanguageCodes(), (std::vector<std::string>{"es", "de"}));
    const auto katze = vocabulary_.matches("katze", false, Scope::language("de"));
    ASSERT_FALSE(katze.empty());
    EXPECT_EQ(katze[0].language, "de");
}

} // namespace
} // namespace tavlo
