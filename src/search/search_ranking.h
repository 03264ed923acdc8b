#pragma once

#include "catalog/emoji.h"
#include "catalog/search_band.h"
#include "catalog/search_result.h"
#include "search_text/search_tier.h"
#include "personal/empty_search_behavior.h"
#include "search/fuzzy_match_reason.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo {

// The ranking weights of the search engine (values it is built with).
struct RankingWeights {
    double fuzzyMatch = 0.06;            // the result's own match score
    double globalPopularity = 0.42;      // the emoji's popularity
    double personalUsage = 0.52;         // the user's usage score
    double shortcodePrefixEdge = 0.042;  // a shortcode prefix holding the word-start band
    double respelledMatchPenalty = 0.042; // matched only through folding
    double languageOrderEdge = 0.02;     // per step of language precedence
};

// A search result before it is handed out: the same fields, with the emoji by reference so that
// ranking long candidate lists copies no records. `emoji` points at a record that outlives the
// search (the catalog's or vocabulary's list, or a list the caller holds meanwhile).
struct ResultDraft {
    const Emoji *emoji = nullptr;
    double score = 0;
    std::optional<EmptySearchBehavior> suggestionSource;
    SearchTier tier = SearchTier::suggestion;
    SearchBand band = SearchBand::ofTier(SearchTier::suggestion);
    std::optional<std::string> matchedTerm;
    std::optional<std::string> expandedQuery;
    std::optional<std::string> baseWord;
    bool isRespelledMatch = false;
    std::optional<std::string> matchedLanguage;
    std::int64_t languagePrecedence = 0;
    std::shared_ptr<const FuzzyMatchReason> fuzzyReason;
    // Which of its builder's inputs this draft came from, so texts can be filled in after ranking.
    std::uint32_t origin = 0;

    [[nodiscard]] SearchResult materialize() const;
};

// Banding, scoring and ordering of search results. Bands rank by priority (a tier band as its tier:
// 120 down to 0; learnedChoice 110, regular 91, wordStart 90, oneOffTag 75); within a band by a
// weighted score of match quality, popularity and personal usage; then by catalog order and id, so
// the order is total for distinct emoji. Fuzzy results rank by the kind of rule that matched first.
// Scores that are not finite count as 0, so every comparison is a strict weak order. Any thread.
class SearchRanking {
public:
    using ScoreMap = std::map<std::string, double>;

    struct ScoredResult {
        ResultDraft result;
        double rankScore = 0;
        double personalScore = 0;
        double learnedScore = 0; // looked up once instead of in every comparison
    };

    static constexpr int kLearnedChoicePriority = 110;
    static constexpr int kRegularPriority = 91;
    static constexpr int kWordStartPriority = 90;
    static constexpr int kOneOffTagPriority = 75;
    // Queries (or expansions, or base words) shorter than this keep their tier as band.
    static constexpr std::size_t kShortQueryLength = 3;

    [[nodiscard]] static int priority(SearchTier tier) { return rawValue(tier); }
    [[nodiscard]] static int priority(const SearchBand &band);

    // The band of a vocabulary match. `length` counts the characters of the base word, else the
    // expansion, else the typed query.
    [[nodiscard]] static SearchBand band(SearchTier tier, bool isSharedTag, double learnedScore,
                                         double personalScore, std::size_t length);

    [[nodiscard]] static std::vector<ScoredResult> scored(std::vector<ResultDraft> results,
                                                          const ScoreMap &usageScores,
                                                          const ScoreMap &choiceScores,
                                                          const RankingWeights &weights);
    [[nodiscard]] static bool ranksBefore(const ScoredResult &a, const ScoredResult &b, bool hasChoiceScores);
    [[nodiscard]] static bool fuzzyRanksBefore(const ScoredResult &a, const ScoredResult &b);
    // 100 exact, 95 prefix, 90 and 85 the same ignoring separators, 80 - 10 per edit; 0 without one.
    [[nodiscard]] static int fuzzyRuleRank(const FuzzyMatchReason *reason);

    // Stable: results that compare equal keep their input order.
    [[nodiscard]] static std::vector<ResultDraft> ranked(std::vector<ResultDraft> results,
                                                         const ScoreMap &usageScores,
                                                         const ScoreMap &choiceScores,
                                                         const RankingWeights &weights);
    [[nodiscard]] static std::vector<ResultDraft> orderedFuzzy(std::vector<ResultDraft> results,
                                                               const ScoreMap &usageScores,
                                                               const RankingWeights &weights);
};

} // namespace tavlo
