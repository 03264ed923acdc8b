#pragma once

#include "search/fuzzy_matcher.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavlo {

// Every catalog emoji prepared for fuzzy matching, with tables that bring a query only to the terms
// it could match: terms sorted by their key and by their key without separators (exact and prefix
// rules are ranges there), and terms grouped by length with a hashed set of their characters (a
// term more than two characters longer or shorter, or missing more than two of the query's
// characters, can never be within the allowed edits). Answers exactly as asking every emoji in
// order would. Immutable once built; any thread.
class FuzzyCatalogue {
public:
    struct Match {
        std::size_t emojiIndex = 0; // position in `emojis()`
        FuzzyMatcher::EmojiMatch match;
    };

    FuzzyCatalogue() = default;
    explicit FuzzyCatalogue(std::vector<FuzzyMatcher::PreparedEmoji> emojis);

    [[nodiscard]] const std::vector<FuzzyMatcher::PreparedEmoji> &emojis() const { return emojis_; }

    // The best match of every emoji that has one, in catalogue order.
    [[nodiscard]] std::vector<Match> bestMatches(const FuzzyMatcher &matcher, const FuzzyMatcher::PreparedText &query,
                                                 bool allowingEdits) const;
    // Whether some term equals or begins with the query, also with separators ignored; with
    // `prefixIgnoringSeparators` false, a term without its separators must equal the query.
    [[nodiscard]] bool anyMatchWithoutEdits(const FuzzyMatcher &matcher, const FuzzyMatcher::PreparedText &query,
                                            bool prefixIgnoringSeparators = true) const;

private:
    struct TermRef {
        std::uint32_t emoji = 0;
        std::uint32_t term = 0;
        friend auto operator<=>(const TermRef &, const TermRef &) = default;
    };
    struct LengthEntry {
        std::uint64_t mask = 0;
        int beyondAscii = 0;
        bool isSingleByte = true;
        TermRef ref;
    };

    [[nodiscard]] const FuzzyMatcher::PreparedTerm &term(TermRef ref) const {
        return emojis_[ref.emoji].terms[ref.term];
    }
    void collectPrefixRange(const std::vector<TermRef> &sorted, const std::string &query, bool stripped,
                            std::vector<TermRef> &candidates) const;
    static void collectByLength(const std::vector<std::vector<LengthEntry>> &buckets, int length,
                                std::uint64_t mask, int beyondAscii, bool isSingleByte, int ceiling,
                                std::vector<TermRef> &candidates);

    std::vector<FuzzyMatcher::PreparedEmoji> emojis_;
    std::vector<TermRef> byNormalized_; // by the term's key, bytewise
    std::vector<TermRef> byStripped_;   // by the key without separators
    std::vector<std::vector<LengthEntry>> byNormalizedLength_;
    std::vector<std::vector<LengthEntry>> byStrippedLength_;
};

} // namespace tavlo
