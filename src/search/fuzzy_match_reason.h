#pragma once

#include "search/keyboard_proximity.h"

#include <memory>
#include <optional>

namespace tavlo {

// Why a fuzzy result matched: which kind of term, by which rule, and for typing mistakes their cost on
// the keyboard it was measured with. Kept in a search result; values, any thread.

enum class FuzzyMatchField { name, shortcode, tag };

struct FuzzyMatchRule {
    enum class Kind { edits, exact, prefix, exactIgnoringSeparators, prefixIgnoringSeparators };

    Kind kind = Kind::exact;
    int edits = 0;                   // only for `edits`
    bool ignoringSeparators = false; // only for `edits`: the separator-free texts were compared

    [[nodiscard]] static FuzzyMatchRule editsRule(int count, bool ignoringSeparators) {
        return FuzzyMatchRule{Kind::edits, count, ignoringSeparators};
    }
    friend bool operator==(const FuzzyMatchRule &, const FuzzyMatchRule &) = default;
};

struct FuzzyTypoEvidence {
    int cost = 0;
    // Shared, not copied: a layout model holds a 16 KB cost table.
    std::shared_ptr<const KeyboardProximity> keyboard;

    friend bool operator==(const FuzzyTypoEvidence &a, const FuzzyTypoEvidence &b) {
        if (a.cost != b.cost) {
            return false;
        }
        if (a.keyboard == b.keyboard) {
            return true;
        }
        return a.keyboard && b.keyboard && *a.keyboard == *b.keyboard;
    }
};

struct FuzzyMatchReason {
    FuzzyMatchField field = FuzzyMatchField::name;
    FuzzyMatchRule rule;
    std::optional<FuzzyTypoEvidence> typo; // present only for `edits`
    friend bool operator==(const FuzzyMatchReason &, const FuzzyMatchReason &) = default;
};

} // namespace tavlo
