/*
 * Runs the search engine against a small made-up catalog and checks which emoji come back, in what
 * order and for what stated reason. The shared fixture builds the vocabulary, catalog, usage
 * memory and alias store, then an engine that reads user settings through callbacks, so a test
 * changes a plain member and searches again. Background and main-thread work is queued and runs
 * only when a test asks, which lets tests look at the state before, between and after the steps.
 * Language changes and catalog preparation therefore need settle() before their results can be
 * searched.
 */
#include "search/emoji_search_engine.h"

#include "debug_log/debug_log.h"
#include "catalog/emoji_catalog.h"
#include "catalog/search_vocabulary.h"
#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "personal/custom_alias_store.h"
#include "personal/emoji_usage_memory.h"
#include "support/inline_executor.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace tavlo {
namespace {

// Group and subgroup have defaults because two rows, the grinning faces 1F600 and 1F604, leave
// them out.
struct EmojiRow {
    std::string hexcode;
    std::string label;
    std::vector<std::string> tags;
    std::vector<std::string> shortcodes;
    std::int64_t group = 0;
    std::int64_t subgroup = 1;
};

// Catalog order is list order; popularity falls along `popular`.
const std::vector<EmojiRow> &catalogRows() {
    // Static, so the returned reference stays valid and the rows are built once. Their positions
    // matter too: one test below edits the dog by its index, 6, so a row inserted before it would
    // break that test.
    static const std::vector<EmojiRow> rows{
        {"1F44D", "thumbs up", {"thumbs", "up", "yes"}, {"thumbsup", "+1"}, 1, 2},
        {"1F600", "grinning face", {"face", "grin", "happy"}, {"grinning"}},
        {"1F604", "grinning face with smiling eyes", {"face", "happy", "smile"}, {"smile"}},
        {"1F368", "ice cream", {"cream", "dessert", "ice"}, {"ice_cream"}, 4, 3},
        {"1F9CA", "ice", {"cold", "cube", "ice"}, {"ice_cube"}, 4, 3},
        {"1F63A", "grinning cat", {"cat", "face", "grin"}, {"smiley_cat"}, 0, 12},
        {"1F415", "dog", {"dog", "pet"}, {"dog2"}, 3, 1},
        {"2764", "red heart", {"heart", "love"}, {"heart"}, 0, 13},
        {"1F389", "party popper", {"celebration", "tada"}, {"tada"}, 6, 1},
        {"1FA90", "ringed planet", {"planet", "saturn"}, {"ringed_planet"}, 5, 1},
        {"1F37D", "a la carte", {"menu"}, {"carte"}, 4, 1},
    };
    return rows;
}

std::string textFor(const std::string &hexcode) {
    return "<" + hexcode + ">"; // stands for the emoji characters; only identity matters here
}

// The vocabulary, catalog, usage memory and alias store of a small catalog, with the providers the
// engine reads through set from plain members.
class EmojiSearchEngineTest : public testing::Test {
protected:
    // The order of construction follows the references: the catalog needs the vocabulary, the
    // alias store needs the vocabulary's emoji, and the engine needs the catalog and the usage
    // memory.
    EmojiSearchEngineTest() {
        SearchVocabulary::Sources sources;
        std::int64_t order = 1;
        for (const auto &row : catalogRows()) {
            Emoji emoji(row.hexcode, textFor(row.hexcode), row.label);
            emoji.tags = row.tags;
            emoji.shortcodes = row.shortcodes;
            emoji.group = row.group;
            emoji.subgroup = row.subgroup;
            emoji.order = order++;
            emoji.version = 1.0;
            emoji.type = 1;
            sources.emojis.push_back(std::move(emoji));
        }
        // Most popular first. The popular suggestions expected further down are read off this
        // order: heart, thumbs up, grinning, cat, smiling eyes, party popper. Changing it changes
        // those lists and the order of prefix aliases.
        for (const auto *hexcode : {"2764", "1F44D", "1F600", "1F63A", "1F604", "1F389"}) {
            sources.popularEmojis.push_back(textFor(hexcode));
        }
        // French is the one language with words of its own here, and only for the heart and the
        // dog. Any other code gets nullopt.
        sources.languageVocabulary = [](const std::string &code) -> std::optional<SearchLanguageVocabulary> {
            if (code != "fr") {
                return std::nullopt;
            }
            SearchLanguageVocabulary french;
            french.code = "fr";
            // The bytes C5 93 are the ligature œ in UTF-8. The tests type plain "coeur", so a
            // match also shows that the ligature is compared as the two letters oe.
            french.entries["2764"] = {"c\xC5\x93ur rouge", {"c\xC5\x93ur", "amour"}, {}};
            french.entries["1F415"] = {"chien", {"chien"}, {}};
            return french;
        };
        sources.languageOverrides = [](const std::string &) { return SearchOverrides{}; };
        sources.wordForms = std::make_shared<SearchLanguageWordForms>();
        vocabulary_ = std::make_unique<SearchVocabulary>(std::move(sources), log_, mainQueue_, background_);
        catalog_ = std::make_unique<EmojiCatalog>(*vocabulary_, log_);
        // Must come before the first search: a catalog that has not been measured treats nothing
        // as drawable, and every result list would be empty. A default EmojiAvailability lets all
        // rows through.
        setAvailability(EmojiAvailability{});
        usage_ = std::make_unique<EmojiUsageMemory>(EmojiUsageMemory::Config{}, defaults_, clock_, log_);
        aliases_ = std::make_unique<CustomAliasStore>(defaults_, hub_, vocabulary_->emojis(), log_);

        engine_ = std::make_unique<EmojiSearchEngine>(*catalog_, *usage_, RankingWeights{}, providers());
        // Replaces real word-form data with three fixed pairs. "alacarte" is mapped to "carte" on
        // purpose, to give the engine a base form that it has to turn down. The std::less<>
        // comparator allows a string_view to be looked up without building a string.
        engine_->setWordFormLookup([](std::string_view key) -> std::optional<std::string> {
            static const std::map<std::string, std::string, std::less<>> lemmas{
                {"dogs", "dog"}, {"planets", "planet"}, {"alacarte", "carte"}};
            const auto found = lemmas.find(key);
            return found == lemmas.end() ? std::nullopt : std::optional<std::string>(found->second);
        });
    }

    // Each callback captures the fixture and reads its member when called, so a test can change a
    // setting after the engine exists. A second engine built from these callbacks shares the same
    // settings and alias store.
    EmojiSearchEngine::Providers providers() {
        EmojiSearchEngine::Providers providers;
        providers.hideCatFaceExpressions = [this] { return hideCatFaces_; };
        providers.hiddenEmojiIDs = [this] { return hidden_; };
        providers.favoriteEmojis = [this] {
            std::vector<Emoji> favorites;
            for (const auto &hexcode : favorites_) {
                // Dereferenced without a check, so favorites_ may hold only hexcodes that are in
                // the catalog.
                favorites.push_back(*vocabulary_->emojiForHexcode(hexcode));
            }
            return favorites;
        };
        providers.emptySearchBehavior = [this] { return behavior_; };
        providers.customAliases = [this]() -> const CustomAliasStore * { return aliases_.get(); };
        providers.keyboardProximity = [this] { return keyboard_; };
        return providers;
    }

    // Hands the catalog a measuring function that ignores the texts it is given and reports the
    // wanted answer at once. settle() then runs whatever was queued, so the availability is in
    // place on return.
    void setAvailability(EmojiAvailability availability) {
        catalog_->prepareAvailability({}, [availability](std::vector<std::string>, auto completion) {
            completion(availability);
        });
        settle();
    }

    void settle() {
        // Either queue may feed the other, so one pass is not enough. The background is run until
        // it reports no work, then the main queue; if that ran anything, the loop starts again. It
        // ends when both report zero in the same pass.
        while (background_.runAll() > 0 || mainQueue_.runUntilIdle() > 0) {
        }
    }

    // The hexcode must belong to a row of the catalog, because the lookup result is dereferenced
    // unchecked.
    const Emoji &emoji(const std::string &hexcode) const { return *vocabulary_->emojiForHexcode(hexcode); }

    std::vector<SearchResult> results(std::string_view query, std::size_t limit = 30) {
        return engine_->search(query, limit);
    }

    std::vector<std::string> hexcodes(std::string_view query, std::size_t limit = 30) {
        std::vector<std::string> out;
        for (const auto &result : results(query, limit)) {
            out.push_back(result.emoji.hexcode);
        }
        return out;
    }

    // The order of declaration matters. The clock comes before the log and the main queue that are
    // built on it, and since members are destroyed in reverse, the engine goes before the aliases,
    // usage memory, catalog and vocabulary it reads.
    ManualClock clock_;
    DebugLog log_{clock_};
    ManualMainQueue mainQueue_{clock_};
    SteppedExecutor background_;
    InMemoryUserDefaults defaults_;
    NotificationHub hub_;
    std::unique_ptr<SearchVocabulary> vocabulary_;
    std::unique_ptr<EmojiCatalog> catalog_;
    std::unique_ptr<EmojiUsageMemory> usage_;
    std::unique_ptr<CustomAliasStore> aliases_;
    std::unique_ptr<EmojiSearchEngine> engine_;

    bool hideCatFaces_ = false;
    // Holds ids, which are "emoji_" and the hexcode in lower case, such as "emoji_1f600".
    // favorites_ below holds bare upper-case hexcodes instead.
    std::set<std::string, std::less<>> hidden_;
    std::vector<std::string> favorites_;
    EmptySearchBehavior behavior_ = EmptySearchBehavior::popular;
    std::shared_ptr<const KeyboardProximity> keyboard_ = KeyboardProximity::qwerty();
};

struct StageCase {
    std::string name;
    std::string query;
    std::string firstHexcode;
    SearchTier tier;
    std::optional<std::string> baseWord;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in a
// failure message instead of its raw bytes.
void PrintTo(const StageCase &row, std::ostream *out) { *out << row.name; }

// Uses WithParamInterface because the fixture already derives from testing::Test; TestWithParam
// would bring in that base a second time.
class EmojiSearchEngineStageTest : public EmojiSearchEngineTest, public testing::WithParamInterface<StageCase> {};

TEST_P(EmojiSearchEngineStageTest, FirstStageWithResultsAnswers) {
    const auto &row = GetParam();
    const auto found = results(row.query);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front().emoji.hexcode, row.firstHexcode);
    EXPECT_EQ(found.front().tier, row.tier);
    EXPECT_EQ(found.front().baseWord, row.baseWord);
    for (const auto &result : found) {
        // One stage answers alone: its results never mix with a later stage's.
        EXPECT_EQ(result.tier == SearchTier::fuzzy, row.tier == SearchTier::fuzzy) << result.emoji.hexcode;
    }
}

// Each row is a query that a different kind of match should answer. "icecre" is "ice" joined to
// the start of "cream"; "dogs" reaches the tag "dog" through its base form and reports that word;
// "hapy" lacks one letter of "happy". "alacarte" has the base form "carte", but the expected
// answer is a fuzzy one with no base word.
INSTANTIATE_TEST_SUITE_P(
    Rows, EmojiSearchEngineStageTest,
    testing::Values(StageCase{"exactShortcode", "thumbsup", "1F44D", SearchTier::shortcodeExact, std::nullopt},
                    StageCase{"punctuationShortcode", "+1", "1F44D", SearchTier::shortcodeExact, std::nullopt},
                    StageCase{"twoWords", "ice cream", "1F368", SearchTier::label, std::nullopt},
                    StageCase{"joinedWords", "icecream", "1F368", SearchTier::joinedTerm, std::nullopt},
                    StageCase{"partialLastWord", "icecre", "1F368", SearchTier::joinedTerm, std::nullopt},
                    StageCase{"englishBaseForm", "dogs", "1F415", SearchTier::tagExact, std::string("dog")},
                    StageCase{"typo", "hapy", "1F600", SearchTier::fuzzy, std::nullopt},
                    StageCase{"baseFormVetoedByTypedPrefix", "alacarte", "1F37D", SearchTier::fuzzy,
                              std::nullopt}),
    [](const auto &row) { return row.param.name; });

// Two faces are tagged "happy", 1F600 and 1F604, so the limit of 1 really has something to cut.
// The more popular 1F600 is the one that stays.
TEST_F(EmojiSearchEngineTest, TypoResultsCarryTheirReasonAndRespectTheLimit) {
    const auto found = results("hapy", 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].band, SearchBand::ofTier(SearchTier::fuzzy));
    ASSERT_TRUE(found[0].fuzzyReason);
    EXPECT_EQ(found[0].fuzzyReason->rule, FuzzyMatchRule::editsRule(1, true));
    EXPECT_EQ(found[0].matchedTerm, "happy");
    EXPECT_NEAR(found[0].score, 0.7, 1e-9);
}

TEST_F(EmojiSearchEngineTest, NothingMatchesGivesAnEmptyList) {
    EXPECT_TRUE(hexcodes("qqqqxxxx").empty());
    // "thumbsup" is an exact shortcode, so here the empty list comes from the limit of 0 and not
    // from a failed match.
    EXPECT_TRUE(hexcodes("thumbsup", 0).empty());
}

TEST_F(EmojiSearchEngineTest, OneSpaceIsAQueryNotTheEmptyList) {
    // The empty query would list the popular emoji; a space runs the cascade, which finds nothing.
    EXPECT_FALSE(hexcodes("").empty());
    EXPECT_TRUE(hexcodes(" ").empty());
}

TEST_F(EmojiSearchEngineTest, KeyboardProviderWeighsTypos) {
    // Two substitutions between distant keys cost too much on QWERTY; without a layout they cost 100.
    EXPECT_TRUE(hexcodes("pzanpt").empty());
    // The engine asks its provider again, so changing the member is enough. "pzanpt" differs from
    // "planet" in two letters, z for l and p for e.
    keyboard_ = KeyboardProximity::unavailable();
    EXPECT_EQ(hexcodes("pzanpt"), (std::vector<std::string>{"1FA90"}));
}

// The query is a prefix of the shortcode "grinning" both times. With three letters, "gri", the
// result is lifted into the word-start band; with two, "gr", it stays in the ordinary band of its
// tier.
TEST_F(EmojiSearchEngineTest, ShortcodePrefixAtWordStartGetsItsEdge) {
    const auto found = results("gri");
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front().emoji.hexcode, "1F600");
    EXPECT_EQ(found.front().tier, SearchTier::shortcodePrefix);
    EXPECT_EQ(found.front().band, SearchBand::wordStart());
    const auto shortQuery = results("gr");
    ASSERT_FALSE(shortQuery.empty());
    EXPECT_EQ(shortQuery.front().band, SearchBand::ofTier(shortQuery.front().tier));
}

TEST_F(EmojiSearchEngineTest, LearnedChoiceRisesAboveAnExactShortcode) {
    // Before any picks the exact shortcode wins. The cat matches "smile" only as the beginning of
    // its shortcode "smiley_cat", so the learned picks have to lift it over a better text match.
    ASSERT_EQ(hexcodes("smile").front(), "1F604");
    // Two picks of the cat for this query are enough.
    usage_->record("emoji_1f63a", std::string_view("smile"));
    usage_->record("emoji_1f63a", std::string_view("smile"));
    const auto found = results("smile");
    ASSERT_GE(found.size(), 2u);
    EXPECT_EQ(found[0].emoji.hexcode, "1F63A");
    EXPECT_EQ(found[0].band, SearchBand::learnedChoice());
    // The learned choice changes the order only: the exact match keeps its tier and moves down to
    // second place.
    EXPECT_EQ(found[1].emoji.hexcode, "1F604");
    EXPECT_EQ(found[1].tier, SearchTier::shortcodeExact);
}

// The filters add up. The cat setting is still on when 1F600 is hidden by id, so the last search
// is left with 1F604 alone.
TEST_F(EmojiSearchEngineTest, HiddenAndCatFacesLeaveTheCascade) {
    ASSERT_EQ(hexcodes("grin"), (std::vector<std::string>{"1F600", "1F63A", "1F604"}));
    hideCatFaces_ = true;
    EXPECT_EQ(hexcodes("grin"), (std::vector<std::string>{"1F600", "1F604"}));
    hidden_ = {"emoji_1f600"};
    EXPECT_EQ(hexcodes("grin"), (std::vector<std::string>{"1F604"}));
}

TEST_F(EmojiSearchEngineTest, AvailabilityDropsWhatCannotBeDrawn) {
    // A second catalog over the same vocabulary, measured as able to draw just two emoji. They are
    // named by their text, not by hexcode, which is why textFor() is used.
    EmojiCatalog measured(*vocabulary_, log_);
    measured.prepareAvailability({}, [](std::vector<std::string>, auto completion) {
        completion(EmojiAvailability{std::unordered_set<std::string>{textFor("1F604"), textFor("1F63A")}});
    });
    settle();
    EmojiSearchEngine engine(measured, *usage_, RankingWeights{}, providers());
    const auto shown = [&](std::string_view query) {
        std::vector<std::string> out;
        for (const auto &result : engine.search(query, 30)) {
            out.push_back(result.emoji.hexcode);
        }
        return out;
    };
    // 1F600 would lead this query in the full catalog. The two that remain keep their usual order,
    // and the empty query is cut down to the same pair.
    EXPECT_EQ(shown("grin"), (std::vector<std::string>{"1F63A", "1F604"}));
    EXPECT_EQ(shown(""), (std::vector<std::string>{"1F63A", "1F604"}));
    (void)aliases_->add("cheese", emoji("1F600"), AnalyticsSource::settings);
    // An alias cannot bring back an emoji that cannot be drawn, although an exact alias does bring
    // back one the user has hidden.
    EXPECT_TRUE(shown("cheese").empty());
}

TEST(EmojiSearchEngineAvailability, EmptySetMakesEverySearchEmpty) {
    // A fresh catalog knows nothing is drawable until it has measured.
    ManualClock clock;
    DebugLog log{clock};
    ManualMainQueue mainQueue{clock};
    SteppedExecutor background;
    InMemoryUserDefaults defaults;
    SearchVocabulary::Sources sources;
    // The label contains the query "grinning", so this emoji would match if it counted as
    // drawable. The engine also gets no providers at all here and must cope with the empty
    // callbacks.
    sources.emojis.emplace_back("1F600", "x", "grinning face");
    SearchVocabulary vocabulary(std::move(sources), log, mainQueue, background);
    EmojiCatalog catalog(vocabulary, log);
    EmojiUsageMemory usage(EmojiUsageMemory::Config{}, defaults, clock, log);
    EmojiSearchEngine engine(catalog, usage, RankingWeights{}, EmojiSearchEngine::Providers{});
    EXPECT_TRUE(engine.search("grinning", 30).empty());
    EXPECT_TRUE(engine.search("", 30).empty());
}

TEST_F(EmojiSearchEngineTest, AliasesLeadAndReplaceTheCascadeCopy) {
    (void)aliases_->add("party", emoji("1F389"), AnalyticsSource::settings);
    (void)aliases_->add("partyhat", emoji("1F600"), AnalyticsSource::settings);
    (void)aliases_->add("partytime", emoji("2764"), AnalyticsSource::settings);
    (void)aliases_->add("partyface", emoji("1F604"), AnalyticsSource::settings);
    (void)aliases_->add("partyheart", emoji("2764"), AnalyticsSource::settings);
    hidden_ = {"emoji_1f389"};

    // The capital P shows that aliases are matched without regard to case, while the reported term
    // is the alias as "party". Four results are one exact alias and three prefix ones.
    const auto exact = results("Party");
    ASSERT_EQ(exact.size(), 4u);
    EXPECT_EQ(exact[0].emoji.hexcode, "1F389"); // hidden, yet named by the user's own alias
    EXPECT_EQ(exact[0].tier, SearchTier::customAliasExact);
    EXPECT_EQ(exact[0].matchedTerm, "party");
    // Three prefix aliases at most, ordered by popularity: heart, grinning, smiling eyes.
    EXPECT_EQ(exact[1].emoji.hexcode, "2764");
    EXPECT_EQ(exact[1].tier, SearchTier::customAliasPrefix);
    // Both "partytime" and "partyheart" name the heart, which is listed once. "partyheart" was
    // added later and also comes first alphabetically, so this data does not tell which of the two
    // decides.
    EXPECT_EQ(exact[1].matchedTerm, "partyheart");
    EXPECT_EQ(exact[2].emoji.hexcode, "1F600");
    EXPECT_EQ(exact[3].emoji.hexcode, "1F604");

    // Now "party" is itself only a prefix match. The ordinary search adds nothing, since the party
    // popper is the one row with a word starting with "part" and it is hidden.
    const auto prefixOnly = results("part");
    std::vector<std::string> shown;
    std::vector<std::string> terms;
    for (const auto &result : prefixOnly) {
        EXPECT_EQ(result.tier, SearchTier::customAliasPrefix);
        shown.push_back(result.emoji.hexcode);
        terms.push_back(result.matchedTerm.value_or(""));
    }
    // The fourth candidate (the hidden party popper, least popular) falls past the three.
    EXPECT_EQ(shown, (std::vector<std::string>{"2764", "1F600", "1F604"}));
    EXPECT_EQ(terms, (std::vector<std::string>{"partyheart", "partyhat", "partyface"}));
}

// "joy" is found through the alias alone, "smile" through the emoji's own words. The last query is
// "Fête" in UTF-8, where C3 AA is ê, and it must meet the alias stored as "fete".
TEST_F(EmojiSearchEngineTest, AliasEmojiFoundByTheCascadeIsListedOnce) {
    (void)aliases_->add("joy", emoji("1F604"), AnalyticsSource::settings);
    (void)aliases_->add("fete", emoji("1F389"), AnalyticsSource::settings);
    EXPECT_EQ(hexcodes("joy"), (std::vector<std::string>{"1F604"}));
    const auto smile = results("smile");
    EXPECT_EQ(std::count_if(smile.begin(), smile.end(),
                            [](const SearchResult &result) { return result.emoji.hexcode == "1F604"; }),
              1);
    // Compared by search key: case and accents do not matter.
    const auto accented = results("F\xC3\xAAte");
    ASSERT_FALSE(accented.empty());
    EXPECT_EQ(accented[0].emoji.hexcode, "1F389");
    EXPECT_EQ(accented[0].tier, SearchTier::customAliasExact);
}

struct EmptyCase {
    std::string name;
    EmptySearchBehavior behavior;
    std::vector<std::string> favorites;
    std::set<std::string, std::less<>> hidden;
    bool hideCatFaces;
    std::vector<std::string> expected;
    // Where each result came from, one entry per expected emoji. This can differ from the chosen
    // behaviour: with no favorites set, the results say popular.
    std::vector<std::optional<EmptySearchBehavior>> sources;
};

void PrintTo(const EmptyCase &row, std::ostream *out) { *out << row.name; }

class EmojiSearchEngineEmptyTest : public EmojiSearchEngineTest, public testing::WithParamInterface<EmptyCase> {};

TEST_P(EmojiSearchEngineEmptyTest, ShowsWhatTheBehaviourChooses) {
    const auto &row = GetParam();
    behavior_ = row.behavior;
    favorites_ = row.favorites;
    hidden_ = row.hidden;
    hideCatFaces_ = row.hideCatFaces;
    // The limit of 4 is shorter than the popular list, so the rows also show which emoji move up
    // when others are filtered out.
    const auto found = results("", 4);
    std::vector<std::string> shown;
    std::vector<std::optional<EmptySearchBehavior>> sources;
    for (const auto &result : found) {
        shown.push_back(result.emoji.hexcode);
        sources.push_back(result.suggestionSource);
        EXPECT_EQ(result.tier, SearchTier::suggestion);
        EXPECT_DOUBLE_EQ(result.score, 0.5);
    }
    EXPECT_EQ(shown, row.expected);
    EXPECT_EQ(sources, row.sources);
}

constexpr auto kPopular = EmptySearchBehavior::popular;
constexpr auto kFavorites = EmptySearchBehavior::favorites;

// In "popularFiltered" the thumbs up is hidden and the cat is switched off, so smiling eyes and
// party popper move up to fill the four places. Favorites skip both filters, keep the user's order
// and are not topped up with popular emoji: two favorites give two results. "hidePicker" shows
// nothing even when a favorite exists.
INSTANTIATE_TEST_SUITE_P(
    Rows, EmojiSearchEngineEmptyTest,
    testing::Values(
        EmptyCase{"popular", kPopular, {}, {}, false, {"2764", "1F44D", "1F600", "1F63A"}, {kPopular, kPopular, kPopular, kPopular}},
        EmptyCase{"popularFiltered", kPopular, {}, {"emoji_1f44d"}, true, {"2764", "1F600", "1F604", "1F389"},
                  {kPopular, kPopular, kPopular, kPopular}},
        EmptyCase{"favoritesInOrderEvenHidden", kFavorites, {"1F63A", "1F415"}, {"emoji_1f415"}, true,
                  {"1F63A", "1F415"}, {kFavorites, kFavorites}},
        EmptyCase{"noFavoritesShowsPopular", kFavorites, {}, {"emoji_2764"}, false, {"1F44D", "1F600", "1F63A", "1F604"},
                  {kPopular, kPopular, kPopular, kPopular}},
        EmptyCase{"frequentlyUsedWithoutUsageIsPopular", EmptySearchBehavior::frequentlyUsed, {}, {}, false,
                  {"2764", "1F44D", "1F600", "1F63A"}, {kPopular, kPopular, kPopular, kPopular}},
        EmptyCase{"hidePicker", EmptySearchBehavior::hidePicker, {"2764"}, {}, false, {}, {}}),
    [](const auto &row) { return row.param.name; });

TEST_F(EmojiSearchEngineTest, FrequentlyUsedLeadsThenPopularFillsUp) {
    behavior_ = EmptySearchBehavior::frequentlyUsed;
    // No query goes with these picks. The dog is used twice and leads; the grinning face follows
    // with one. The cat was used as well but is filtered out, and the popular list then fills
    // three places, skipping the cat and the grinning face already listed.
    usage_->record("emoji_1f415", std::nullopt);
    usage_->record("emoji_1f415", std::nullopt);
    usage_->record("emoji_1f600", std::nullopt);
    usage_->record("emoji_1f63a", std::nullopt);
    hideCatFaces_ = true;
    const auto found = results("", 5);
    std::vector<std::string> shown;
    std::vector<std::optional<EmptySearchBehavior>> sources;
    for (const auto &result : found) {
        shown.push_back(result.emoji.hexcode);
        sources.push_back(result.suggestionSource);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"1F415", "1F600", "2764", "1F44D", "1F604"}));
    EXPECT_EQ(sources, (std::vector<std::optional<EmptySearchBehavior>>{
                           EmptySearchBehavior::frequentlyUsed, EmptySearchBehavior::frequentlyUsed, kPopular,
                           kPopular, kPopular}));
}

TEST_F(EmojiSearchEngineTest, SecondaryLanguageMatchesAndRebuildsTheFuzzyCatalogue) {
    // This search is more than a check of the starting state: it makes the engine prepare its typo
    // catalogue for English alone, so the later hit on the same query proves that the catalogue
    // was rebuilt.
    EXPECT_TRUE(hexcodes("coeut").empty());
    vocabulary_->activateLanguages({"fr"});
    settle();
    const auto direct = results("coeur");
    ASSERT_FALSE(direct.empty());
    EXPECT_EQ(direct[0].emoji.hexcode, "2764");
    EXPECT_EQ(direct[0].matchedLanguage, "fr");
    EXPECT_EQ(direct[0].languagePrecedence, 1);
    // The typo meets the French term only once the prepared catalogue holds the new language.
    const auto typo = results("coeut");
    ASSERT_FALSE(typo.empty());
    EXPECT_EQ(typo[0].emoji.hexcode, "2764");
    EXPECT_EQ(typo[0].tier, SearchTier::fuzzy);
}

// "dogs" and "Dogs" share one cache entry, hence a single lookup for two searches. The dog is
// tagged both "dog" and "pet", so the results look the same after each change and only the
// counters show whether the cached route was used or looked up again.
TEST_F(EmojiSearchEngineTest, BaseWordRoutesAreCachedPerLanguageState) {
    EXPECT_EQ(hexcodes("dogs"), (std::vector<std::string>{"1F415"}));
    EXPECT_EQ(hexcodes("Dogs"), (std::vector<std::string>{"1F415"}));
    EXPECT_EQ(engine_->baseWordLookupCount(), 1u);
    EXPECT_EQ(engine_->baseWordCacheSize(), 1u);

    // A different base for the same query is looked up again and replaces the entry.
    engine_->setWordFormLookup([](std::string_view) -> std::optional<std::string> { return "pet"; });
    EXPECT_EQ(hexcodes("dogs"), (std::vector<std::string>{"1F415"}));
    EXPECT_EQ(engine_->baseWordLookupCount(), 2u);
    EXPECT_EQ(engine_->baseWordCacheSize(), 1u);

    vocabulary_->activateLanguages({"fr"});
    settle();
    // A route belongs to the languages it was found under, so activating French makes the third
    // lookup necessary although the query and its base are unchanged.
    EXPECT_EQ(hexcodes("dogs"), (std::vector<std::string>{"1F415"}));
    EXPECT_EQ(engine_->baseWordLookupCount(), 3u);
}

// A base form that is turned down still takes a cache entry. The second search must find that
// entry and leave the lookup count at 1. The answer itself comes from "a la carte" read without
// its spaces.
TEST_F(EmojiSearchEngineTest, VetoedRouteIsCachedEmpty) {
    const auto first = results("alacarte");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].tier, SearchTier::fuzzy);
    EXPECT_EQ(first[0].fuzzyReason->rule.kind, FuzzyMatchRule::Kind::exactIgnoringSeparators);
    EXPECT_EQ(engine_->baseWordCacheSize(), 1u);
    (void)results("alacarte");
    EXPECT_EQ(engine_->baseWordLookupCount(), 1u);
}

} // namespace
} // namespace tavlo

namespace tavlo {
namespace {

// A list with the same ids (a rescored or renamed catalog) is assigned without telling observers,
// yet it replaces the buffer the prepared typo catalogue points into.
TEST_F(EmojiSearchEngineTest, TypoCatalogueFollowsAListWithTheSameIds) {
    // "dgo" is "dog" with two letters swapped, so the search has to go through the typo stage.
    ASSERT_FALSE(hexcodes("dgo").empty()); // prepares the typo catalogue
    // A copy, so the edits below leave the list in use untouched until setAllEmojis() replaces it.
    auto renamed = catalog_->allEmojis().value();
    for (auto &emoji : renamed) {
        if (emoji.hexcode == "1F415") {
            // Label, tags and shortcodes all change, so "hounf" can reach this emoji only through
            // the new words.
            emoji.label = "hound";
            emoji.tags = {"hound"};
            emoji.shortcodes = {"hound"};
        }
    }
    catalog_->setAllEmojis(std::move(renamed));
    const auto typo = results("hounf");
    ASSERT_FALSE(typo.empty());
    EXPECT_EQ(typo[0].emoji.hexcode, "1F415");
    EXPECT_EQ(typo[0].emoji.label, "hound");
    EXPECT_EQ(typo[0].tier, SearchTier::fuzzy);
}

// The ringed planet is not in the fixture's popular list at all. It can come first only if the
// empty query reads the new scores.
TEST_F(EmojiSearchEngineTest, EmptyQueryFollowsARescoredListWithTheSameIds) {
    auto rescored = catalog_->allEmojis().value();
    for (auto &emoji : rescored) {
        emoji.popularityScore = emoji.hexcode == "1FA90" ? 1.0 : 0.0;
    }
    catalog_->setAllEmojis(std::move(rescored));
    const auto popular = hexcodes("", 1);
    EXPECT_EQ(popular, (std::vector<std::string>{"1FA90"}));
}

} // namespace
} // namespace tavlo

namespace tavlo {
namespace {

// The new provider replaces the one from the fixture, whose keyboard_ member stays QWERTY
// throughout. Passing an empty function is not the same as having no layout: the two distant
// substitutions cost too much again.
TEST_F(EmojiSearchEngineTest, TakesANewKeyboardProvider) {
    EXPECT_TRUE(hexcodes("pzanpt").empty());
    engine_->setKeyboardProximityProvider([] { return KeyboardProximity::unavailable(); });
    EXPECT_EQ(hexcodes("pzanpt"), (std::vector<std::string>{"1FA90"}));
    engine_->setKeyboardProximityProvider({});
    EXPECT_TRUE(hexcodes("pzanpt").empty());
}

} // namespace
} // namespace tavlo

namespace tavlo {
namespace {

TEST_F(EmojiSearchEngineTest, PreparesTheTypoCatalogueAheadOfTyping) {
    engine_->prepareInBackground(background_, mainQueue_);
    // The call only queues the work. Nothing is prepared until the queues run.
    EXPECT_FALSE(engine_->hasPreparedFuzzyCatalogue());
    settle();
    EXPECT_TRUE(engine_->hasPreparedFuzzyCatalogue());

    // A new language state is prepared as soon as it is applied.
    vocabulary_->activateLanguages({"fr"});
    settle();
    // prepareInBackground() is not called again; the one call also covers later language changes.
    // The typo of "coeur" then shows that the prepared catalogue holds the French words.
    EXPECT_TRUE(engine_->hasPreparedFuzzyCatalogue());
    const auto typo = results("coeut");
    ASSERT_FALSE(typo.empty());
    EXPECT_EQ(typo[0].emoji.hexcode, "2764");
}

// Here the language change is requested first. Preparing at once would serve an English-only state
// about to be replaced, so the engine waits, and the handler is told once, for the French state.
TEST_F(EmojiSearchEngineTest, WaitsForLanguagesBeingBuiltAndPreparesOnce) {
    vocabulary_->activateLanguages({"fr"});
    engine_->prepareInBackground(background_, mainQueue_);
    EXPECT_EQ(background_.pendingCount(), 1u); // the language build alone
    int prepared = 0;
    // Set before settle(), while nothing has run yet, so no preparation can go uncounted.
    engine_->setPreparationHandler([&] { ++prepared; });
    settle();
    EXPECT_EQ(prepared, 1);
    EXPECT_TRUE(engine_->hasPreparedFuzzyCatalogue());
    const auto typo = results("coeut");
    ASSERT_FALSE(typo.empty());
    EXPECT_EQ(typo[0].emoji.hexcode, "2764");
}

// A quit while the languages are built and the typo catalogue is prepared: both are told to stop
// and put nothing in place, and the engine answers with what it had (a typo prepares in place).
TEST_F(EmojiSearchEngineTest, StoppedBackgroundWorkPutsNothingInPlaceAndSearchGoesOn) {
    engine_->prepareInBackground(background_, mainQueue_);
    vocabulary_->activateLanguages({"fr"});
    int prepared = 0;
    engine_->setPreparationHandler([&] { ++prepared; });
    // Comes before settle(), so both queued jobs find the stop request already made when they get
    // their turn.
    background_.requestStop();
    settle();
    EXPECT_EQ(prepared, 0);
    EXPECT_FALSE(engine_->hasPreparedFuzzyCatalogue());
    // The activation must count as over even though it was abandoned, and version 0 shows that no
    // language state was applied.
    EXPECT_FALSE(vocabulary_->isActivatingLanguages());
    EXPECT_EQ(vocabulary_->languagesVersion(), 0);
    EXPECT_TRUE(hexcodes("coeur").empty());
    EXPECT_EQ(hexcodes("dog"), (std::vector<std::string>{"1F415"}));
    const auto typo = results("hapy");
    ASSERT_FALSE(typo.empty());
    EXPECT_EQ(typo[0].emoji.hexcode, "1F600");
    EXPECT_EQ(typo[0].tier, SearchTier::fuzzy);
}

TEST_F(EmojiSearchEngineTest, PreparationForAnOlderStateIsDropped) {
    engine_->prepareInBackground(background_, mainQueue_);
    // Runs the background half only, which leaves the finished catalogue waiting in the main queue
    // while the list changes underneath it.
    background_.runAll(); // prepared for English alone; not yet back on the main thread
    auto renamed = catalog_->allEmojis().value();
    // Index 6 is the dog's row in catalogRows().
    renamed[6].label = "hound";
    renamed[6].shortcodes = {"hound"};
    catalog_->setAllEmojis(std::move(renamed));
    settle();
    // The late result is refused because it was built from the old list. The search that follows
    // prepares a catalogue of its own and finds "hound" from "hounf".
    EXPECT_FALSE(engine_->hasPreparedFuzzyCatalogue());
    const auto typo = results("hounf");
    ASSERT_FALSE(typo.empty());
    EXPECT_EQ(typo[0].emoji.label, "hound");
}

} // namespace
} // namespace tavlo
