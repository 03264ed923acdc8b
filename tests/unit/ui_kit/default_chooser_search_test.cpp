/*
 * Runs the chooser's search over a small real catalog, from loading the vocabulary to finding an
 * emoji by label and by custom alias. Background and main-queue work is stepped by hand, so the
 * catalog must be brought to rest before the alias store and the search are built on it.
 */
#include "ui_kit/default_chooser_search.h"

#include <gtest/gtest.h>

#include "catalog/emoji_catalog.h"
#include "catalog/search_vocabulary.h"
#include "debug_log/debug_log.h"
#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "personal/custom_alias_store.h"
#include "personal/emoji_usage_memory.h"
#include "support/inline_executor.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

namespace tavlo {
namespace {

TEST(DefaultChooserSearch, MakesItsEngineOnTheFirstSearchAndFindsCustomAliases) {
    ManualClock clock;
    DebugLog log{clock};
    ManualMainQueue mainQueue{clock};
    SteppedExecutor background;
    InMemoryUserDefaults defaults;
    NotificationHub hub;
    SearchVocabulary::Sources sources;
    sources.emojis.emplace_back("1F600", "\xF0\x9F\x98\x80", "grinning face");
    sources.emojis.emplace_back("1F389", "\xF0\x9F\x8E\x89", "party popper");
    SearchVocabulary vocabulary(std::move(sources), log, mainQueue, background);
    EmojiCatalog catalog(vocabulary, log,
                         [](std::vector<std::string> texts,
                            std::function<void(EmojiAvailability)> done) {
                             // Reports each text it is given as available and answers at once, so
                             // neither emoji is filtered out.
                             done(EmojiAvailability{
                                 std::unordered_set<std::string>(texts.begin(), texts.end())});
                         });
    catalog.prepareAvailability();
    // Work on one queue can post work to the other. The main queue runs only in a pass where the
    // background had nothing to do, and the loop ends once both report zero.
    while (background.runAll() > 0 || mainQueue.runUntilIdle() > 0) {
    }
    EmojiUsageMemory usage(EmojiUsageMemory::Config{}, defaults, clock, log);
    // Needs the loaded emoji list, so it comes after the loop. The alias goes to index 1, the
    // party popper.
    CustomAliasStore aliases(defaults, hub, catalog.allEmojis().value(), log);
    (void)aliases.add("tada", catalog.allEmojis().value()[1], AnalyticsSource::settings);

    DefaultChooserSearch chooserSearch(catalog, usage, aliases);
    EXPECT_FALSE(chooserSearch.hasEngine());
    const auto search = chooserSearch.function();
    const auto grinning = search("grinning", 30);
    EXPECT_TRUE(chooserSearch.hasEngine());
    ASSERT_FALSE(grinning.empty());
    EXPECT_EQ(grinning.front().emoji.hexcode, "1F600");
    // The word is not part of the label "party popper", so this hit has to come from the alias.
    const auto alias = search("tada", 30);
    ASSERT_FALSE(alias.empty());
    EXPECT_EQ(alias.front().emoji.hexcode, "1F389");
}

} // namespace
} // namespace tavlo
