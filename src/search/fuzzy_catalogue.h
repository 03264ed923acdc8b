#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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
    // A term's position in `terms_`, which holds each emoji's terms in order: so term order is
    // catalogue order.
    using TermRef = std::uint32_t;
    // A term as the length tables list it, with what rules it out without reading the term.
    struct LengthEntry {
        std::uint64_t mask = 0;
        TermRef term = 0;
        std::uint8_t beyondAscii = 0; // capped at 255: only counts up to the edit limit matter
        bool isSingleByte = true;
    };

    // A term in the pools. Texts are placed in `bytes_` behind their size (one byte, or 0xFF and
    // four bytes); a term beyond single bytes has, at `characters`, its two character counts and
    // two counts of characters beyond ASCII, then its normalized characters and its stripped ones.
    // A single-byte term's counts are its sizes, and none of its characters is beyond ASCII.
    struct Term {
        std::uint64_t normalizedMask = 0;
        std::uint64_t strippedMask = 0;
        std::uint32_t text = 0;
        std::uint32_t normalized = 0;
        std::uint32_t stripped = 0;
        std::uint32_t characters = 0;
        std::uint32_t emoji = 0; // position in `emojis_`
        FuzzyMatcher::Field field = FuzzyMatcher::Field::name;
        bool isSingleByte = true;
        std::uint16_t weight = 0; // in `weights_`
    };

    [[nodiscard]] const Term &term(TermRef ref) const { return terms_[ref]; }
    [[nodiscard]] FuzzyMatcher::TextView view(const Term &term) const;
    // The text placed at `at` in `bytes_`.
    [[nodiscard]] std::string_view pooled(std::uint32_t at) const {
        const auto *header = reinterpret_cast<const unsigned char *>(bytes_.data()) + at;
        if (*header != kLongText) {
            return {bytes_.data() + at + 1, *header};
        }
        std::uint32_t size = 0;
        std::memcpy(&size, header + 1, sizeof size);
        return {bytes_.data() + at + 1 + sizeof size, size};
    }
    [[nodiscard]] std::string_view normalizedOf(TermRef ref) const {
        return pooled(term(ref).normalized);
    }
    [[nodiscard]] std::string_view strippedOf(TermRef ref) const {
        return pooled(term(ref).stripped);
    }
    void collectPrefixRange(const std::vector<TermRef> &sorted, std::string_view query,
                            bool stripped, std::vector<TermRef> &candidates) const;
    // Sorts into catalogue order and drops repeats.
    void inCatalogueOrder(std::vector<TermRef> &candidates) const;
    static void collectByLength(const std::vector<std::vector<LengthEntry>> &buckets, int length,
                                std::uint64_t mask, int beyondAscii, bool isSingleByte, int ceiling,
                                std::vector<TermRef> &candidates);

    static constexpr unsigned char kLongText = 0xFF;

    std::vector<const Emoji *> emojis_;
    std::vector<Term> terms_;
    std::string bytes_;
    std::u32string characters_;
    std::vector<double> weights_;       // each distinct weight once
    std::vector<TermRef> byNormalized_; // by the term's key, bytewise
    std::vector<TermRef> byStripped_;   // by the key without separators
    std::vector<std::vector<LengthEntry>> byNormalizedLength_;
    std::vector<std::vector<LengthEntry>> byStrippedLength_;
};

} // namespace tavlo
