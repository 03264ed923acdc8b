/*
 * Describes a result's group as a kind plus, for the tier kind, a search tier. Values come from
 * the named factories, as the constructor is private. Equality and hash both leave the tier out
 * for other kinds, so a band can serve as a key in a hash map.
 */
#pragma once

#include <cstddef>
#include <functional>

#include "search_text/search_tier.h"

namespace tavlo {

// The band by which the search engine groups results; `tier` carries the result's own tier.
class SearchBand {
public:
    // This class defines no ordering between bands; the enumerators' positions feed the hash
    // below.
    enum class Kind { tier, wordStart, oneOffTag, regular, learnedChoice };

    [[nodiscard]] static constexpr SearchBand ofTier(SearchTier tier) {
        return SearchBand(Kind::tier, tier);
    }
    [[nodiscard]] static constexpr SearchBand wordStart() { return SearchBand(Kind::wordStart); }
    [[nodiscard]] static constexpr SearchBand oneOffTag() { return SearchBand(Kind::oneOffTag); }
    [[nodiscard]] static constexpr SearchBand regular() { return SearchBand(Kind::regular); }
    [[nodiscard]] static constexpr SearchBand learnedChoice() {
        return SearchBand(Kind::learnedChoice);
    }

    [[nodiscard]] constexpr Kind kind() const { return kind_; }
    // Meaningful only for Kind::tier.
    [[nodiscard]] constexpr SearchTier tier() const { return tier_; }

    // Two tier bands need the same tier to be equal, while two wordStart bands are equal whatever
    // `tier_` holds.
    friend constexpr bool operator==(const SearchBand &a, const SearchBand &b) {
        return a.kind_ == b.kind_ && (a.kind_ != Kind::tier || a.tier_ == b.tier_);
    }

private:
    // The default tier only fills the field for kinds that do not use one.
    constexpr explicit SearchBand(Kind kind, SearchTier tier = SearchTier::suggestion)
        : kind_(kind), tier_(tier) {}

    Kind kind_;
    SearchTier tier_;
};

} // namespace tavlo

template <> struct std::hash<tavlo::SearchBand> {
    std::size_t operator()(const tavlo::SearchBand &band) const noexcept {
        const auto position = static_cast<std::size_t>(band.kind());
        const auto tier = band.kind() == tavlo::SearchBand::Kind::tier
                              ? static_cast<std::size_t>(tavlo::rawValue(band.tier()))
                              : std::size_t{0};
        // A tier band has position 0 and hashes to its tier's raw value; wordStart has position 1
        // and hashes to 1000003. A new kind that carries a tier must be added to both the
        // comparison and this hash.
        return position * 1'000'003u ^ tier;
    }
};
