/*
 * Runs a table of queries through a search engine built over the program's resource folder and
 * checks how high the expected emoji ranks. One Shared object holds the vocabulary, the catalog,
 * the personal stores and the engine; it is built before the first row and deleted after the last,
 * so the rows search the same engine. A row's results are reduced to their hexcodes in rank order,
 * and the place of the expected one is held against the row's bound. The stores start on empty
 * in-memory defaults, so personal data from the machine has no part in the ranking.
 */
#include "app/search_assembly/search_engine_assembly.h"
#include "catalog/emoji_catalog.h"
#include "catalog/search_vocabulary.h"
#include "debug_log/debug_log.h"
#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "personal/custom_alias_store.h"
#include "personal/emoji_usage_memory.h"
#include "personal/favorite_emoji_store.h"
#include "personal/hidden_emoji_store.h"
#include "support/inline_executor.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tavlo {
namespace {

// What nearly every user types, over the shipped catalog with the program's engine: a data or
// ranking change that breaks one of these rows breaks search for everybody.
struct GoldenRow {
    std::string query;
    std::string hexcode;
    std::size_t within = 1; // the emoji's place is at most this (1: first)
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GoldenRow; a failing row is then printed as its query.
void PrintTo(const GoldenRow &row, std::ostream *out) { *out << row.query; }

class SearchGolden : public testing::TestWithParam<GoldenRow> {
protected:
    // GoogleTest constructs a new fixture for each of the 25 rows, so the costly load sits behind
    // a static pointer that is filled once for the suite.
    static void SetUpTestSuite() { shared_ = new Shared(); }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }

    struct Shared {
        // The order matters: the catalog is built from the vocabulary, the stores take the emoji
        // span, and the engine needs all of them, so it comes last.
        Shared() {
            vocabulary = std::make_unique<SearchVocabulary>(
                SearchVocabulary::Sources::load(std::filesystem::path(TAVLO_RESOURCES_DIR), log,
                                                searchWordLemmatizers(log)),
                log, mainQueue, background);
            catalog = std::make_unique<EmojiCatalog>(*vocabulary, log);
            catalog->prepareAvailability();
            const auto emojis = std::span<const Emoji>(vocabulary->emojis());
            usage = std::make_unique<EmojiUsageMemory>(EmojiUsageMemory::Config{}, defaults, clock, log);
            aliases = std::make_unique<CustomAliasStore>(defaults, hub, emojis, log);
            favorites = std::make_unique<FavoriteEmojiStore>(defaults, hub, emojis);
            hidden = std::make_unique<HiddenEmojiStore>(defaults, hub, emojis);
            engine = makeSearchEngine({*catalog, *usage, defaults, *hidden, *favorites, *aliases, log, background, mainQueue});
            // Work run on one queue may post to the other, so the loop ends only after a pass in
            // which both had nothing to run. Start-up work is thereby finished before the first
            // row searches.
            while (background.runAll() > 0 || mainQueue.runUntilIdle() > 0) {
            }
        }

        // The clock comes first because the log and the main queue are initialised with it.
        // Destruction runs in reverse, so the engine goes before the objects it was made from.
        ManualClock clock;
        DebugLog log{clock};
        ManualMainQueue mainQueue{clock};
        SteppedExecutor background;
        InMemoryUserDefaults defaults;
        NotificationHub hub;
        std::unique_ptr<SearchVocabulary> vocabulary;
        std::unique_ptr<EmojiCatalog> catalog;
        std::unique_ptr<EmojiUsageMemory> usage;
        std::unique_ptr<CustomAliasStore> aliases;
        std::unique_ptr<FavoriteEmojiStore> favorites;
        std::unique_ptr<HiddenEmojiStore> hidden;
        std::unique_ptr<EmojiSearchEngine> engine;
    };
    static Shared *shared_;
};

SearchGolden::Shared *SearchGolden::shared_ = nullptr;

TEST_P(SearchGolden, FindsWhatEveryUserTypesFor) {
    const auto &row = GetParam();
    const auto results = shared_->engine->search(row.query, 30);
    std::vector<std::string> hexcodes;
    for (const auto &result : results) {
        hexcodes.push_back(result.emoji.hexcode);
    }
    const auto place = std::find(hexcodes.begin(), hexcodes.end(), row.hexcode);
    // The assertion stops the test here when the emoji is missing; otherwise the distance to end()
    // would be reported below as if it were a place.
    ASSERT_NE(place, hexcodes.end()) << row.query << " does not find " << row.hexcode;
    // The distance counts from 0 and the bound from 1, hence "less than": a bound of 1 admits
    // index 0, a bound of 3 admits indices 0 to 2. The message adds 1 again, so index 3 reads as
    // place 4.
    EXPECT_LT(static_cast<std::size_t>(place - hexcodes.begin()), row.within)
        << row.query << " puts " << row.hexcode << " at " << (place - hexcodes.begin() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SearchGolden,
    testing::Values(GoldenRow{"heart", "2764"}, GoldenRow{"thumbsup", "1F44D"}, GoldenRow{"+1", "1F44D"},
                    GoldenRow{"thumbs up", "1F44D"}, GoldenRow{"lol", "1F602", 3}, GoldenRow{"joy", "1F602"},
                    GoldenRow{"laugh", "1F602", 3}, GoldenRow{"icecream", "1F366"}, GoldenRow{"cat", "1F431"},
                    GoldenRow{"dog", "1F436"}, GoldenRow{"fire", "1F525"}, GoldenRow{"tada", "1F389"},
                    GoldenRow{"party", "1F389"}, GoldenRow{"rocket", "1F680"}, GoldenRow{"rockets", "1F680"},
                    GoldenRow{"pizza", "1F355"}, GoldenRow{"cry", "1F622"}, GoldenRow{"pray", "1F64F"},
                    GoldenRow{"100", "1F4AF"}, GoldenRow{"eyes", "1F440"}, GoldenRow{"skull", "1F480"},
                    GoldenRow{"love", "2764", 3}, GoldenRow{"thumsbup", "1F44D", 3},
                    GoldenRow{"pizaa", "1F355", 3}, GoldenRow{"hea", "2764", 3}),
    [](const auto &row) {
        std::string name;
        for (const auto c : row.param.query) {
            // Test names may hold only letters, digits and underscores. The cast is needed because
            // std::isalnum is undefined for negative char values.
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        // The index keeps names unique when different queries reduce to the same text. "+1", the
        // third row, becomes "_1_2".
        return name + "_" + std::to_string(row.index);
    });

} // namespace
} // namespace tavlo
