#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "catalog/emoji.h"
#include "catalog/search_band.h"
#include "search_text/search_tier.h"

namespace tavlo {

// What the picker shows for an empty query; declared with the picker's preferences (cases
// favorites, frequentlyUsed, popular, hidePicker).
enum class EmptySearchBehavior;

// Why an approximate match was accepted; defined by the fuzzy matcher (its `FuzzyMatcher::Reason`).
// Results hold it by pointer so this model needs nothing of the matcher.
struct FuzzyMatchReason;

// One ranked search result. Told apart by `id` alone (a fresh UUID per result), so a result rebuilt
// for the same emoji is a new element. Plain value; any thread.
struct SearchResult {
    SearchResult(Emoji emoji, double score, SearchTier tier, SearchBand band);

    std::string id;
    Emoji emoji;
    double score = 0;
    std::optional<EmptySearchBehavior> suggestionSource;
    SearchTier tier;
    SearchBand band;
    std::optional<std::string> matchedTerm;
    std::optional<std::string> expandedQuery;
    std::optional<std::string> baseWord;
    bool isRespelledMatch = false;
    std::optional<std::string> matchedLanguage;
    std::int64_t languagePrecedence = 0;
    std::shared_ptr<const FuzzyMatchReason> fuzzyReason;

    friend bool operator==(const SearchResult &a, const SearchResult &b) { return a.id == b.id; }
};

} // namespace tavlo
