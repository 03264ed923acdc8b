#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/fuzzy_matcher.h"

namespace tavlo {

// Every catalog emoji prepared for fuzzy matching, with tables that bring a query only to the terms
// it could match: terms sorted by their key and by their key without separators (exact and prefix
// rules are ranges there), and terms grouped by length with a hashed set of their characters (a
// term more than two characters longer or shorter, or missing more than two of the query's
// characters, can never be within the allowed edits). Answers exactly as asking every emoji in
// order would. It stays resident all day, so the texts live in one byte pool (each distinct text
// once) and the character numbers in another, only for terms beyond single bytes. Immutable once
// built; any thread.
class FuzzyCatalogue {
public:
    struct Match {
        std::size_t emojiIndex = 0; // position in `emojis()`
        FuzzyMatcher::EmojiMatch match;
    };

    FuzzyCatalogue() = default;
    explicit FuzzyCatalogue(std::vector<FuzzyMatcher::PreparedEmoji> emojis);

    [[nodiscard]] std::size_t emojiCount() const { return emojis_.size(); }
    [[nodiscard]] const Emoji *emoji(std::size_t index) const { return emojis_[index]; }
    [[nodiscard]] std::size_t termCount() const { return terms_.size(); }
    // The pools' sizes in bytes, for the memory figures.
    [[nodiscard]] std::size_t poolBytes() const {
        return bytes_.size() + characters_.size() * sizeof(char32_t) + terms_.size() * sizeof(Term);
    }

    // The best match of every emoji that has one, in catalogue order.
    [[nodiscard]] std::vector<Match> bestMatches(const FuzzyMatcher &matcher,
                                                 const FuzzyMatcher::PreparedText &query,
                                                 bool allowingEdits) const;
    // Whether some term equals or begins with the query, also with separators ignored; with
    // `prefixIgnoringSeparators` false, a term without its separators must equal the query.
    [[nodiscard]] bool anyMatchWithoutEdits(const FuzzyMatcher &matcher,
                                            const FuzzyMatcher::PreparedText &query,
                                            bool prefixIgnoringSeparators = true) const;

private:
    struct TermRef {
        std::uint32_t emoji = 0;
        std::uint32_t term = 0; // in `terms_`, which holds each emoji's terms in order
        friend auto operator<=>(const TermRef &, const TermRef &) = default;
    };
    struct LengthEntry {
        std::uint64_t mask = 0;
        int beyondAscii = 0;
        bool isSingleByte = true;
        TermRef ref;
    };

    // A term in the pools: where its texts and characters start, and what the comparisons
    // precompute.
    struct Term {
        std::uint64_t normalizedMask = 0;
        std::uint64_t strippedMask = 0;
        double weight = 1.0;
        std::uint32_t text = 0;
        std::uint32_t normalized = 0;
        std::uint32_t stripped = 0;
        std::uint32_t characters = 0; // the normalized characters, then the stripped ones
        std::uint32_t textSize = 0;
        std::uint32_t normalizedSize = 0;
        std::uint32_t strippedSize = 0;
        std::uint32_t normalizedLength = 0;
        std::uint32_t strippedLength = 0;
        std::uint16_t normalizedBeyondAscii = 0;
        std::uint16_t strippedBeyondAscii = 0;
        FuzzyMatcher::Field field = FuzzyMatcher::Field::name;
        bool isSingleByte = true;
    };

    [[nodiscard]] const Term &term(TermRef ref) const { return terms_[ref.term]; }
    [[nodiscard]] FuzzyMatcher::TextView view(const Term &term) const;
    [[nodiscard]] std::string_view normalizedOf(TermRef ref) const {
        const auto &found = term(ref);
        return {bytes_.data() + found.normalized, found.normalizedSize};
    }
    [[nodiscard]] std::string_view strippedOf(TermRef ref) const {
        const auto &found = term(ref);
        return {bytes_.data() + found.stripped, found.strippedSize};
    }
    void collectPrefixRange(const std::vector<TermRef> &sorted, std::string_view query,
                            bool stripped, std::vector<TermRef> &candidates) const;
    // Sorts by emoji, then term, and drops repeats.
    void inCatalogueOrder(std::vector<TermRef> &candidates) const;
    static void collectByLength(const std::vector<std::vector<LengthEntry>> &buckets, int length,
                                std::uint64_t mask, int beyondAscii, bool isSingleByte, int ceiling,
                                std::vector<TermRef> &candidates);

    std::vector<const Emoji *> emojis_;
    std::vector<std::uint32_t> firstTerm_; // per emoji, where its terms begin in `terms_`
    std::vector<Term> terms_;
    std::string bytes_;
    std::u32string characters_;
    std::vector<TermRef> byNormalized_; // by the term's key, bytewise
    std::vector<TermRef> byStripped_;   // by the key without separators
    std::vector<std::vector<LengthEntry>> byNormalizedLength_;
    std::vector<std::vector<LengthEntry>> byStrippedLength_;
};

} // namespace tavlo
