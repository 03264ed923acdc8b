#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>

namespace tavlo {

// How a result matched; a higher value is a stronger match, so tiers compare by value.
enum class SearchTier : std::int32_t {
    customAliasExact = 120,
    shortcodeExact = 100,
    tagExactInSubgroup = 98,
    tagExact = 97,
    customAliasPrefix = 95,
    shortcodePrefix = 90,
    letterTag = 85,
    shortcodeWordStart = 80,
    tagWordStart = 75,
    label = 70,
    keyword = 60,
    joinedTerm = 50,
    joinedWords = 45,
    joinedKeyword = 40,
    fuzzy = 10,
    suggestion = 0,
};

[[nodiscard]] constexpr std::int32_t rawValue(SearchTier tier) {
    return static_cast<std::int32_t>(tier);
}
// Any number that is not a tier's value gives nothing.
[[nodiscard]] std::optional<SearchTier> searchTierFromRawValue(std::int64_t raw);

struct SearchTierHash {
    std::size_t operator()(SearchTier tier) const noexcept {
        return std::hash<std::int32_t>{}(rawValue(tier));
    }
};
using SearchTierSet = std::unordered_set<SearchTier, SearchTierHash>;

// Tiers whose results never take the learned-choice band.
[[nodiscard]] const SearchTierSet &learnedChoiceExcludedTiers();
// The only tiers whose results may take the regular band.
[[nodiscard]] const SearchTierSet &regularBandEligibleTiers();

} // namespace tavlo
