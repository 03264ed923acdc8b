/*
 * Decides in which order emoji matches are listed. `band` places a match by its tier and the
 * user's history; `scored` then looks up the user's scores once per draft and computes a weighted
 * rank score. A stable sort compares band priority, the score special to the band, rank score,
 * catalog order and id. Fuzzy matches take the same scoring step but are sorted by the rule that
 * matched instead of by band. Drafts are moved through these steps, and `materialize` turns one
 * into a `SearchResult`.
 */
#include "search/search_ranking.h"

#include "personal/emoji_usage_memory.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavlo {
namespace {

double finiteOrZero(double value) {
    return std::isfinite(value) ? value : 0.0;
}

// An id that is not in the map scores 0, like an emoji without history.
double lookup(const SearchRanking::ScoreMap &scores, const std::string &id) {
    const auto found = scores.find(id);
    return found == scores.end() ? 0.0 : finiteOrZero(found->second);
}

// An emoji without an order gets the largest value and so sorts last; several of them fall through
// to the comparison by id.
std::int64_t catalogOrder(const Emoji &emoji) {
    return emoji.order.value_or(std::numeric_limits<std::int64_t>::max());
}

} // namespace

// `emoji` must be set, since it is dereferenced here. `origin` is not carried over.
SearchResult ResultDraft::materialize() const {
    SearchResult result(*emoji, score, tier, band);
    result.suggestionSource = suggestionSource;
    result.matchedTerm = matchedTerm;
    result.expandedQuery = expandedQuery;
    result.baseWord = baseWord;
    result.isRespelledMatch = isRespelledMatch;
    result.matchedLanguage = matchedLanguage;
    result.languagePrecedence = languagePrecedence;
    result.fuzzyReason = fuzzyReason;
    return result;
}

int SearchRanking::priority(const SearchBand &band) {
    switch (band.kind()) {
    case SearchBand::Kind::tier:
        return priority(band.tier());
    case SearchBand::Kind::wordStart:
        return kWordStartPriority;
    case SearchBand::Kind::oneOffTag:
        return kOneOffTagPriority;
    case SearchBand::Kind::regular:
        return kRegularPriority;
    case SearchBand::Kind::learnedChoice:
        return kLearnedChoicePriority;
    }
    return 0;
}

// The first test that holds decides, so a learned choice (110) is tried before regular (91). Both
// come before the length test, so history counts for queries of one or two characters too.
SearchBand SearchRanking::band(SearchTier tier, bool isSharedTag, double learnedScore, double personalScore,
                               std::size_t length) {
    if (learnedScore >= EmojiUsageMemory::learnedChoiceThreshold && !learnedChoiceExcludedTiers().contains(tier)) {
        return SearchBand::learnedChoice();
    }
    if (personalScore >= EmojiUsageMemory::usageScoreThreshold && regularBandEligibleTiers().contains(tier)) {
        return SearchBand::regular();
    }
    if (length < kShortQueryLength) {
        return SearchBand::ofTier(tier);
    }
    // From three characters on, both shortcode tiers share priority 90, so popularity and usage
    // can reorder them. `shortcodePrefix` keeps just the edge added in `scored`.
    if (tier == SearchTier::shortcodePrefix || tier == SearchTier::shortcodeWordStart) {
        return SearchBand::wordStart();
    }
    if (tier == SearchTier::tagWordStart) {
        // A tag many emoji share ranks with shortcode word starts; a rarer one stays lower.
        return isSharedTag ? SearchBand::wordStart() : SearchBand::oneOffTag();
    }
    return SearchBand::ofTier(tier);
}

std::vector<SearchRanking::ScoredResult> SearchRanking::scored(std::vector<ResultDraft> results,
                                                               const ScoreMap &usageScores,
                                                               const ScoreMap &choiceScores,
                                                               const RankingWeights &weights) {
    std::vector<ScoredResult> scoredResults;
    scoredResults.reserve(results.size());
    for (auto &result : results) {
        const auto personal = lookup(usageScores, result.emoji->id);
        // With the default weights, which sum to 1, a match score of 1, popularity 0.5 and usage
        // 0.5 give 0.06 + 0.21 + 0.26 = 0.53.
        const auto base = (weights.fuzzyMatch * finiteOrZero(result.score) +
                           weights.globalPopularity * finiteOrZero(result.emoji->popularityScore)) +
                          weights.personalUsage * personal;
        // The clamp to 0..1 covers the weighted sum alone. Edges and penalty are added afterwards,
        // so two candidates at the cap can still differ and a rank score may lie outside that
        // range.
        const auto clamped = base <= 0 ? 0.0 : std::min(1.0, base);
        const auto edge = result.band == SearchBand::wordStart() && result.tier == SearchTier::shortcodePrefix
                              ? weights.shortcodePrefixEdge
                              : 0.0;
        // By default the penalty equals the shortcode prefix edge (0.042), so the two cancel out
        // for a respelled prefix match in the word-start band.
        const auto penalty = result.isRespelledMatch ? weights.respelledMatchPenalty : 0.0;
        const auto rankScore = finiteOrZero(
            clamped + (weights.languageOrderEdge * static_cast<double>(result.languagePrecedence) + (edge - penalty)));
        const auto learned = lookup(choiceScores, result.emoji->id);
        // `result` is given away here, so reads of it have to come before this line.
        scoredResults.push_back(ScoredResult{std::move(result), rankScore, personal, learned});
    }
    return scoredResults;
}

bool SearchRanking::ranksBefore(const ScoredResult &a, const ScoredResult &b, bool hasChoiceScores) {
    const auto aPriority = priority(a.result.band);
    const auto bPriority = priority(b.result.band);
    if (aPriority != bPriority) {
        return aPriority > bPriority;
    }
    // Inside the regular band raw usage beats the blended score: usage 0.8 goes before 0.7,
    // however popular the second emoji is.
    if (a.result.band == SearchBand::regular() && a.personalScore != b.personalScore) {
        return a.personalScore > b.personalScore;
    }
    if (a.result.band == SearchBand::learnedChoice() && hasChoiceScores && a.learnedScore != b.learnedScore) {
        return a.learnedScore > b.learnedScore;
    }
    // Scores are compared exactly. With a tolerance, "equal" would no longer be transitive, which
    // the sort requires.
    if (a.rankScore != b.rankScore) {
        return a.rankScore > b.rankScore;
    }
    const auto &aEmoji = *a.result.emoji;
    const auto &bEmoji = *b.result.emoji;
    // The same emoji can occur twice; the draft without an expanded query goes before the one that
    // has it.
    if (aEmoji.id == bEmoji.id) {
        return !a.result.expandedQuery && b.result.expandedQuery;
    }
    const auto aOrder = catalogOrder(aEmoji);
    const auto bOrder = catalogOrder(bEmoji);
    if (aOrder != bOrder) {
        return aOrder < bOrder;
    }
    return aEmoji.id < bEmoji.id;
}

int SearchRanking::fuzzyRuleRank(const FuzzyMatchReason *reason) {
    if (!reason) {
        return 0;
    }
    switch (reason->rule.kind) {
    case FuzzyMatchRule::Kind::exact:
        return 100;
    case FuzzyMatchRule::Kind::prefix:
        return 95;
    case FuzzyMatchRule::Kind::exactIgnoringSeparators:
        return 90;
    case FuzzyMatchRule::Kind::prefixIgnoringSeparators:
        return 85;
    // One edit gives 70 and two give 60, both below the 85 of a prefix that ignores separators.
    case FuzzyMatchRule::Kind::edits:
        return 80 - 10 * reason->rule.edits;
    }
    return 0;
}

// Bands are not compared here; they matter just through the prefix edge inside `rankScore`. Two
// drafts of one emoji with the same rule rank and score compare equal, so the stable sort keeps
// their input order.
bool SearchRanking::fuzzyRanksBefore(const ScoredResult &a, const ScoredResult &b) {
    const auto aRank = fuzzyRuleRank(a.result.fuzzyReason.get());
    const auto bRank = fuzzyRuleRank(b.result.fuzzyReason.get());
    if (aRank != bRank) {
        return aRank > bRank;
    }
    if (a.rankScore != b.rankScore) {
        return a.rankScore > b.rankScore;
    }
    const auto aOrder = catalogOrder(*a.result.emoji);
    const auto bOrder = catalogOrder(*b.result.emoji);
    if (aOrder != bOrder) {
        return aOrder < bOrder;
    }
    return a.result.emoji->id < b.result.emoji->id;
}

std::vector<ResultDraft> SearchRanking::ranked(std::vector<ResultDraft> results, const ScoreMap &usageScores,
                                               const ScoreMap &choiceScores, const RankingWeights &weights) {
    auto scoredResults = scored(std::move(results), usageScores, choiceScores, weights);
    const auto hasChoiceScores = !choiceScores.empty();
    std::stable_sort(scoredResults.begin(), scoredResults.end(),
                     [hasChoiceScores](const ScoredResult &a, const ScoredResult &b) {
                         return ranksBefore(a, b, hasChoiceScores);
                     });
    std::vector<ResultDraft> ordered;
    ordered.reserve(scoredResults.size());
    for (auto &entry : scoredResults) {
        ordered.push_back(std::move(entry.result));
    }
    return ordered;
}

std::vector<ResultDraft> SearchRanking::orderedFuzzy(std::vector<ResultDraft> results, const ScoreMap &usageScores,
                                                     const RankingWeights &weights) {
    // The empty choice scores leave `learnedScore` at 0, which is harmless because
    // `fuzzyRanksBefore` does not read it.
    auto scoredResults = scored(std::move(results), usageScores, {}, weights);
    std::stable_sort(scoredResults.begin(), scoredResults.end(), fuzzyRanksBefore);
    std::vector<ResultDraft> ordered;
    ordered.reserve(scoredResults.size());
    for (auto &entry : scoredResults) {
        ordered.push_back(std::move(entry.result));
    }
    return ordered;
}

} // namespace tavlo
