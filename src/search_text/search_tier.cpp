/*
 * Turns raw numbers back into search tiers and holds the two tier sets that decide which results
 * may enter the learned-choice and regular bands. Everything here is constant data read through
 * three free functions, so no call order matters.
 */
#include "search_text/search_tier.h"

#include <array>

namespace tavlo {

namespace {

// The lookup below knows only these entries: a tier added to the enum but not here would read back
// as nothing.
constexpr std::array kAllTiers = {
    SearchTier::customAliasExact,
    SearchTier::shortcodeExact,
    SearchTier::tagExactInSubgroup,
    SearchTier::tagExact,
    SearchTier::customAliasPrefix,
    SearchTier::shortcodePrefix,
    SearchTier::letterTag,
    SearchTier::shortcodeWordStart,
    SearchTier::tagWordStart,
    SearchTier::label,
    SearchTier::keyword,
    SearchTier::joinedTerm,
    SearchTier::joinedWords,
    SearchTier::joinedKeyword,
    SearchTier::fuzzy,
    SearchTier::suggestion,
};

} // namespace

std::optional<SearchTier> searchTierFromRawValue(std::int64_t raw) {
    for (const auto tier : kAllTiers) {
        // The comparison is made in 64 bits, so 4294967306 gives nothing instead of wrapping to 10
        // and passing for fuzzy.
        if (rawValue(tier) == raw) {
            return tier;
        }
    }
    return std::nullopt;
}

const SearchTierSet &learnedChoiceExcludedTiers() {
    static const SearchTierSet tiers = {SearchTier::customAliasExact, SearchTier::customAliasPrefix,
                                        SearchTier::fuzzy, SearchTier::suggestion};
    return tiers;
}

const SearchTierSet &regularBandEligibleTiers() {
    static const SearchTierSet tiers = {
        SearchTier::shortcodePrefix, SearchTier::letterTag, SearchTier::shortcodeWordStart,
        SearchTier::tagWordStart,    SearchTier::label,     SearchTier::keyword};
    return tiers;
}

} // namespace tavlo
