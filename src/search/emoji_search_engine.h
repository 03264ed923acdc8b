#pragma once

#include "catalog/emoji.h"
#include "catalog/search_result.h"
#include "catalog/search_vocabulary.h"
#include "foundation/signal.h"
#include "personal/empty_search_behavior.h"
#include "search/emoji_visibility.h"
#include "search/english_word_forms.h"
#include "search/fuzzy_catalogue.h"
#include "search/fuzzy_matcher.h"
#include "search/keyboard_proximity.h"
#include "search_text/match_verdict.h"
#include "search_text/prepared_query.h"
#include "search/search_ranking.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavlo {

class CustomAliasStore;
class EmojiCatalog;
class EmojiUsageMemory;
class Executor;
class MainQueue;

// The one entry point from a typed query to ranked emoji.
//
// An empty query shows favorites, frequently used or popular emoji, as the empty-search behaviour
// says. Any other query (spaces included; it is not trimmed) first matches the user's custom aliases,
// whose results lead, then runs a cascade whose first stage with results wins: the vocabulary (with
// curated and secondary-language expansions), run-together words, base forms of the query (English,
// then the secondary languages), and typo-tolerant fuzzy matching. Hidden emoji and, when chosen,
// cat faces are dropped from everything but alias results; emoji the system cannot draw are dropped
// from everything. Never fails: no match is an empty list.
//
// Settings are read through the providers at every search, so a changed preference applies to the
// next keystroke. Two caches (base-word routes and the fuzzy preparation of the catalog) belong to
// one state of the active languages and of the catalog's emoji list and are rebuilt after a change.
// Main thread.
class EmojiSearchEngine {
public:
    using RankingWeights = tavlo::RankingWeights;
    using KeyboardProximityProvider = std::function<std::shared_ptr<const KeyboardProximity>()>;

    struct Providers {
        std::function<bool()> hideCatFaceExpressions;                      // absent: false
        std::function<std::set<std::string, std::less<>>()> hiddenEmojiIDs; // absent: none
        std::function<std::vector<Emoji>()> favoriteEmojis;               // absent: none
        std::function<EmptySearchBehavior()> emptySearchBehavior;          // absent: popular
        std::function<const CustomAliasStore *()> customAliases;           // absent or null: no aliases
        // The current typing keyboard for typo costs; absent or null: the built-in QWERTY.
        KeyboardProximityProvider keyboardProximity;
    };

    static constexpr std::size_t kBaseWordCacheLimit = 256;
    static constexpr std::size_t kPrefixAliasLimit = 3;

    EmojiSearchEngine(const EmojiCatalog &catalog, const EmojiUsageMemory &usageMemory,
                      RankingWeights weights, Providers providers, FuzzyMatcher fuzzyMatcher = FuzzyMatcher(),
                      EnglishWordForms::LemmatizerFactory englishLemmatizer = {});
    EmojiSearchEngine(const EmojiSearchEngine &) = delete;
    EmojiSearchEngine &operator=(const EmojiSearchEngine &) = delete;
    ~EmojiSearchEngine();

    [[nodiscard]] std::vector<SearchResult> search(std::string_view query, std::size_t limit);

    // From now on the typo catalogue and the English dictionary are prepared on `background` right
    // away and again after every applied language activation, so no keystroke waits for them; a
    // typo typed before a preparation lands still prepares in place. A preparation that finds the
    // background's stop token requested ends early and puts nothing in place. Both outlive the
    // engine.
    void prepareInBackground(Executor &background, MainQueue &mainQueue);

    // Told on the main thread whenever a background preparation has been put in place.
    void setPreparationHandler(std::function<void()> handler) {
        preparationHandler_ = std::move(handler);
    }

    // Replaces the typing keyboard's provider, read at every typo search (absent or null: QWERTY).
    void setKeyboardProximityProvider(KeyboardProximityProvider provider);

    // English base forms of query words, made on first use.
    [[nodiscard]] EnglishWordForms &wordForms();
    // Installs a word-form lookup in place of the lemmatizer (tests).
    void setWordFormLookup(EnglishWordForms::Lookup lookup);

    // Whether a typo catalogue for the current languages and emoji list is ready; for tests.
    [[nodiscard]] bool hasPreparedFuzzyCatalogue() const;

    // How many base-word routes are cached; for tests of the cache.
    [[nodiscard]] std::size_t baseWordCacheSize() const { return baseWordMatches_.size(); }
    // How many times the vocabulary was asked for a base-word route; for tests of the cache.
    [[nodiscard]] std::size_t baseWordLookupCount() const { return baseWordLookups_; }

private:
    using Scope = SearchVocabulary::Scope;
    using ScoreMap = SearchRanking::ScoreMap;

    struct Expansion {
        std::string text;
        std::vector<MatchVerdict> verdicts;
    };

    struct BaseWordRoute {
        std::string query;
        Scope scope;
        friend bool operator==(const BaseWordRoute &, const BaseWordRoute &) = default;
    };
    struct BaseWordRouteHash {
        std::size_t operator()(const BaseWordRoute &route) const noexcept;
    };
    struct RouteHits {
        std::string base;
        std::vector<MatchVerdict> hits;
    };

    [[nodiscard]] const SearchVocabulary &vocabulary() const;
    [[nodiscard]] bool isAvailable(const Emoji &emoji) const;
    [[nodiscard]] bool everyEmojiAvailable();

    [[nodiscard]] std::vector<ResultDraft> rankedMatches(const PreparedQuery &query, std::size_t limit);
    [[nodiscard]] std::vector<SearchResult> customAliasResults(const PreparedQuery &query) const;
    [[nodiscard]] std::vector<SearchResult> emptySearchResults(EmptySearchBehavior behavior, std::size_t limit,
                                                               const EmojiVisibility &visibility);
    [[nodiscard]] std::vector<SearchResult> popularResults(std::size_t limit, const EmojiVisibility &visibility) const;
    [[nodiscard]] std::vector<ResultDraft> directMatches(const PreparedQuery &query, std::size_t limit);
    [[nodiscard]] std::vector<ResultDraft> baseWordRoutes(const PreparedQuery &query, std::size_t limit);
    [[nodiscard]] std::vector<ResultDraft> routeResults(const std::string &base, const Scope &scope,
                                                        const PreparedQuery &query, std::size_t limit);
    [[nodiscard]] std::vector<ResultDraft> makeResults(const std::vector<MatchVerdict> &direct,
                                                       const PreparedQuery &query, std::size_t limit,
                                                       const std::vector<Expansion> &expansions,
                                                       const std::optional<std::string> &baseWord) const;
    [[nodiscard]] const FuzzyCatalogue &fuzzyCatalogue();
    void startPreparation();
    // Any thread: touches only its arguments. Nothing once `stop` is requested (looked at every
    // few hundred emoji).
    // `positions`: per emoji its record's position in the vocabulary's list (as
    // `vocabularyPositions` gives), which the language indexes file their entries by.
    [[nodiscard]] static std::optional<FuzzyCatalogue> prepareFuzzyCatalogue(
        const std::vector<Emoji> &emojis, const std::vector<std::uint32_t> &positions,
        const std::vector<std::shared_ptr<const SearchVocabulary::VocabularyIndex>> &languages,
        const std::stop_token &stop);
    static constexpr std::size_t kStopCheckInterval = 256;
    // Per emoji the position of the vocabulary's record with its hexcode; kNoPosition for none.
    [[nodiscard]] std::vector<std::uint32_t> vocabularyPositions(const std::vector<Emoji> &emojis) const;
    static constexpr std::uint32_t kNoPosition = UINT32_MAX;
    [[nodiscard]] const std::unordered_map<std::string_view, const Emoji *> &emojisByID();
    void syncPreparedLanguages();
    [[nodiscard]] std::vector<ResultDraft> fuzzyResults(const PreparedQuery &query, std::size_t limit);
    [[nodiscard]] bool queryBeginsSomeTerm(const PreparedQuery &query);
    // The query prepared for fuzzy matching, made at most once per search.
    [[nodiscard]] const FuzzyMatcher::PreparedText &fuzzyText(const PreparedQuery &query);

    const EmojiCatalog &catalog_;
    const EmojiUsageMemory &usageMemory_;
    RankingWeights weights_;
    Providers providers_;
    FuzzyMatcher fuzzyMatcher_;
    EnglishWordForms::LemmatizerFactory englishLemmatizer_;
    std::unique_ptr<EnglishWordForms> wordForms_;
    std::unordered_map<BaseWordRoute, RouteHits, BaseWordRouteHash> baseWordMatches_;
    std::size_t baseWordLookups_ = 0;
    std::optional<FuzzyCatalogue> preparedFuzzyCatalogue_;
    std::optional<FuzzyMatcher::PreparedText> fuzzyText_; // of the running search
    // The catalog's emoji list that a background-prepared catalogue points into, kept alive past a
    // later assignment; none when it was prepared in place over the catalog's current list.
    std::shared_ptr<const std::vector<Emoji>> preparedEmojis_;
    Executor *background_ = nullptr;
    MainQueue *mainQueue_ = nullptr;
    std::function<void()> preparationHandler_;
    std::uint64_t preparationRequest_ = 0;
    Connection languagesConnection_;
    // Background preparations hold this weakly and do nothing once the engine is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::int64_t preparedLanguagesVersion_ = 0;
    // The prepared catalogue points into the catalog's emoji list. Every assignment of the list
    // replaces its buffer, also one the list's change signal keeps quiet about (same ids), so the
    // list's generation decides, never the signal.
    std::optional<std::uint64_t> preparedEmojisGeneration_;
    std::unordered_map<std::string_view, const Emoji *> emojisByID_;
    std::optional<std::uint64_t> emojisByIDGeneration_;
    // Whether the availability set admits every emoji of the list of that generation; when it does,
    // the stages need not be asked for more than the limit.
    std::optional<std::uint64_t> allAvailableGeneration_;
    bool allAvailable_ = false;
    Connection availabilityConnection_;
};

} // namespace tavlo
