/*
 * Packs prepared emoji terms into pools and sorted or length-grouped tables once, then uses the
 * tables to pick the candidate terms for a query. The tables only narrow the search: each
 * candidate still goes to the matcher, which alone decides and scores. A table may therefore offer
 * too many terms but must not leave out one the matcher would accept. Best matches also need the
 * candidates back in catalogue order, because terms of one emoji are merged as neighbours.
 */
#include "search/fuzzy_catalogue.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace tavlo {
namespace {

// Whether more than `count` bits are set; cheaper than a population count where the hardware has
// none.
inline bool maskHasMoreBitsThan(std::uint64_t bits, int count) {
    for (int i = 0; i < count && bits != 0; ++i) {
        // Clears the lowest set bit. With 0b111 and a count of 2 the passes leave 0b110, then
        // 0b100, so a third bit is known to exist.
        bits &= bits - 1;
    }
    return bits != 0;
}

// Has to be at least the cap of 2 in FuzzyMatcher::editMatch, or the length tables would miss
// terms the matcher accepts.
constexpr int kMostAllowedEdits = 2;

} // namespace

FuzzyCatalogue::FuzzyCatalogue(std::vector<FuzzyMatcher::PreparedEmoji> emojis) {
    std::size_t termCount = 0;
    for (const auto &emoji : emojis) {
        termCount += emoji.terms.size();
    }
    emojis_.reserve(emojis.size());
    terms_.reserve(termCount);
    // Each distinct text once: many tags are shared, and a key often equals its text.
    std::unordered_map<std::string_view, std::uint32_t> placedBytes;
    std::string bytes;
    const auto place = [&](const std::string &text) {
        if (const auto found = placedBytes.find(text); found != placedBytes.end()) {
            return found->second;
        }
        const auto at = static_cast<std::uint32_t>(bytes.size());
        // The offset handed out is that of the size, not of the first character: "cat" is stored
        // as 3, c, a, t. Sizes 0 to 254 fit the one byte; 255 is the marker, so a text of exactly
        // 255 bytes already takes the long form.
        if (text.size() < kLongText) {
            bytes.push_back(static_cast<char>(text.size()));
        } else {
            const auto size = static_cast<std::uint32_t>(text.size());
            char header[1 + sizeof size] = {static_cast<char>(kLongText)};
            std::memcpy(header + 1, &size, sizeof size);
            bytes.append(header, sizeof header);
        }
        bytes += text;
        // The key views the prepared term's own string, not `bytes`, whose storage moves as it
        // grows.
        placedBytes.emplace(text, at);
        return at;
    };
    std::u32string characters;
    const auto weightIndex = [this](double weight) {
        // Weights come from a few constants (names, tags, shortcodes).
        const auto found = std::find(weights_.begin(), weights_.end(), weight);
        if (found != weights_.end()) {
            return static_cast<std::uint16_t>(found - weights_.begin());
        }
        // Indices are 16 bits wide: the 65536th weight still gets index 65535, and the next
        // distinct one throws.
        if (weights_.size() > std::numeric_limits<std::uint16_t>::max()) {
            throw std::length_error("too many distinct term weights");
        }
        weights_.push_back(weight);
        return static_cast<std::uint16_t>(weights_.size() - 1);
    };
    for (std::uint32_t e = 0; e < emojis.size(); ++e) {
        // Just the pointer is kept, so the emoji it names have to outlive the catalogue.
        emojis_.push_back(emojis[e].emoji);
        for (const auto &prepared : emojis[e].terms) {
            const auto &text = prepared.text;
            Term term;
            term.normalizedMask = text.normalizedMask;
            term.strippedMask = text.strippedMask;
            term.emoji = e;
            term.weight = weightIndex(prepared.weight);
            term.field = prepared.field;
            term.isSingleByte = text.isSingleByte;
            term.text = place(text.text);
            term.normalized = place(text.normalized);
            term.stripped = place(text.stripped);
            // Five normalized characters and four stripped ones take 4 + 5 + 4 = 13 numbers here.
            // `view` reads them back by the same layout, so the order of these appends must match
            // it.
            if (!text.isSingleByte) {
                term.characters = static_cast<std::uint32_t>(characters.size());
                characters.push_back(static_cast<char32_t>(text.normalizedLength));
                characters.push_back(static_cast<char32_t>(text.strippedLength));
                characters.push_back(static_cast<char32_t>(text.normalizedBeyondAscii));
                characters.push_back(static_cast<char32_t>(text.strippedBeyondAscii));
                characters += text.normalizedCharacters;
                characters += text.strippedCharacters;
            }
            terms_.push_back(term);
        }
    }
    // The map's keys point into the strings of `emojis`, so it is emptied before those strings go.
    placedBytes.clear();
    bytes_ = std::move(bytes);
    bytes_.shrink_to_fit();
    characters_ = std::move(characters);
    characters_.shrink_to_fit();
    weights_.shrink_to_fit();
    // The prepared texts are given up before the tables are built, which keeps the two from adding
    // up in memory.
    emojis.clear();
    emojis.shrink_to_fit();

    // Counted first, so that every table is allocated at its final size.
    std::size_t searchable = 0;
    std::vector<std::size_t> normalizedCounts;
    std::vector<std::size_t> strippedCounts;
    const auto count = [](std::vector<std::size_t> &counts, std::size_t length) {
        if (counts.size() <= length) {
            counts.resize(length + 1, 0);
        }
        ++counts[length];
    };
    for (TermRef t = 0; t < terms_.size(); ++t) {
        const auto found = view(terms_[t]);
        // The filling pass below has to skip the same terms: buckets reach only to the longest
        // length counted here, and a term not counted could index past them.
        if (found.normalized.empty()) {
            continue; // an empty term never matches
        }
        ++searchable;
        count(normalizedCounts, static_cast<std::size_t>(found.normalizedLength));
        count(strippedCounts, static_cast<std::size_t>(found.strippedLength));
    }
    byNormalized_.reserve(searchable);
    byStripped_.reserve(searchable);
    const auto reserveBuckets = [](std::vector<std::vector<LengthEntry>> &buckets,
                                   const std::vector<std::size_t> &counts) {
        buckets.resize(counts.size());
        for (std::size_t length = 0; length < counts.size(); ++length) {
            buckets[length].reserve(counts[length]);
        }
    };
    reserveBuckets(byNormalizedLength_, normalizedCounts);
    reserveBuckets(byStrippedLength_, strippedCounts);
    const auto capped = [](int beyondAscii) {
        return static_cast<std::uint8_t>(std::min(beyondAscii, 255));
    };
    for (TermRef t = 0; t < terms_.size(); ++t) {
        const auto found = view(terms_[t]);
        if (found.normalized.empty()) {
            continue;
        }
        // A term made of separators alone has an empty stripped text. It still goes into both
        // stripped tables, sorted first in one and under length 0 in the other.
        byNormalized_.push_back(t);
        byStripped_.push_back(t);
        byNormalizedLength_[static_cast<std::size_t>(found.normalizedLength)].push_back(LengthEntry{
            found.normalizedMask, t, capped(found.normalizedBeyondAscii), found.isSingleByte});
        byStrippedLength_[static_cast<std::size_t>(found.strippedLength)].push_back(LengthEntry{
            found.strippedMask, t, capped(found.strippedBeyondAscii), found.isSingleByte});
    }
    // The order has to be the one `collectPrefixRange` searches by, so that texts sharing a prefix
    // lie side by side. Equal texts stay in catalogue order.
    std::stable_sort(byNormalized_.begin(), byNormalized_.end(),
                     [this](TermRef a, TermRef b) { return normalizedOf(a) < normalizedOf(b); });
    std::stable_sort(byStripped_.begin(), byStripped_.end(),
                     [this](TermRef a, TermRef b) { return strippedOf(a) < strippedOf(b); });
}

// Rebuilds what the matcher compares without copying any text. The result points into `bytes_` and
// `characters_` and must not outlive the catalogue. For a single-byte term the byte sizes serve as
// the character counts.
FuzzyMatcher::TextView FuzzyCatalogue::view(const Term &term) const {
    // Offsets come from the texts placed in the pools, so they stay inside them.
    FuzzyMatcher::TextView view;
    view.text = pooled(term.text);
    view.normalized = pooled(term.normalized);
    view.stripped = pooled(term.stripped);
    if (term.isSingleByte) {
        view.normalizedLength = static_cast<int>(view.normalized.size());
        view.strippedLength = static_cast<int>(view.stripped.size());
    } else {
        const auto *counts = characters_.data() + term.characters;
        const auto normalizedLength = static_cast<std::size_t>(counts[0]);
        const auto strippedLength = static_cast<std::size_t>(counts[1]);
        view.normalizedLength = static_cast<int>(normalizedLength);
        view.strippedLength = static_cast<int>(strippedLength);
        view.normalizedBeyondAscii = static_cast<int>(counts[2]);
        view.strippedBeyondAscii = static_cast<int>(counts[3]);
        // The characters follow the four counts. With counts 5 and 4 the normalized ones are
        // numbers 4 to 8 of the record and the stripped ones 9 to 12.
        const auto *characters = counts + 4;
        view.normalizedCharacters = {characters, normalizedLength};
        view.strippedCharacters = {characters + normalizedLength, strippedLength};
    }
    view.isSingleByte = term.isSingleByte;
    view.normalizedMask = term.normalizedMask;
    view.strippedMask = term.strippedMask;
    return view;
}

// `sorted` has to be ordered by the text that `stripped` selects. Among car, cat, category and dog
// the query "cat" lands on cat, takes category too and stops at dog. An empty query would take the
// whole table, so callers rule it out first.
void FuzzyCatalogue::collectPrefixRange(const std::vector<TermRef> &sorted, std::string_view query,
                                        bool stripped, std::vector<TermRef> &candidates) const {
    const auto textOf = [this, stripped](TermRef ref) {
        return stripped ? strippedOf(ref) : normalizedOf(ref);
    };
    auto at =
        std::lower_bound(sorted.begin(), sorted.end(), query,
                         [&](TermRef ref, std::string_view value) { return textOf(ref) < value; });
    for (; at != sorted.end() && textOf(*at).starts_with(query); ++at) {
        candidates.push_back(*at);
    }
}

void FuzzyCatalogue::collectByLength(const std::vector<std::vector<LengthEntry>> &buckets,
                                     int length, std::uint64_t mask, int beyondAscii,
                                     bool isSingleByte, int ceiling,
                                     std::vector<TermRef> &candidates) {
    // A length of 4 with a ceiling of 2 visits buckets 2 to 6, cut to those that exist. With no
    // buckets at all `last` is -1 and the loop does not run.
    const auto first = std::max(0, length - ceiling);
    const auto last = std::min(static_cast<int>(buckets.size()) - 1, length + ceiling);
    for (int bucket = first; bucket <= last; ++bucket) {
        for (const auto &entry : buckets[static_cast<std::size_t>(bucket)]) {
            // Different characters can share a mask bit. That can only hide a difference, so a
            // clash lets in an extra candidate but does not drop a possible match.
            if (maskHasMoreBitsThan(mask & ~entry.mask, ceiling) ||
                maskHasMoreBitsThan(entry.mask & ~mask, ceiling)) {
                continue;
            }
            // The masks can miss characters beyond ASCII, by a shared bit or by repetition; their
            // count cannot. Each one needs its own edit when the other text is pure ASCII.
            if ((entry.isSingleByte && beyondAscii > ceiling) ||
                (isSingleByte && entry.beyondAscii > ceiling)) {
                continue;
            }
            candidates.push_back(entry.term);
        }
    }
}

void FuzzyCatalogue::inCatalogueOrder(std::vector<TermRef> &candidates) const {
    // A typo's candidates run to thousands: terms are numbered in catalogue order, so marking them
    // orders them and drops repeats in one pass where a sort would compare them all.
    constexpr std::size_t kSortedUpTo = 256;
    if (candidates.size() <= kSortedUpTo) {
        // For a short list sorting is cheaper than setting up one mark for each term of the
        // catalogue.
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        return;
    }
    std::vector<std::uint64_t> marks((terms_.size() + 63) / 64, 0);
    for (const auto ref : candidates) {
        // Term 70 sets bit 6 of word 1, and the loop below turns it back into 1 * 64 + 6. Setting
        // a bit twice changes nothing, which is how repeats vanish.
        marks[ref / 64] |= std::uint64_t{1} << (ref % 64);
    }
    candidates.clear();
    for (std::size_t word = 0; word < marks.size(); ++word) {
        for (auto bits = marks[word]; bits != 0; bits &= bits - 1) {
            candidates.push_back(static_cast<TermRef>(word * 64 + std::countr_zero(bits)));
        }
    }
}

// Gathers candidates from the prefix ranges and, when edits are allowed, from the length tables,
// orders them, and keeps the best match for each emoji. One term may arrive from several tables;
// `inCatalogueOrder` reduces it to one.
std::vector<FuzzyCatalogue::Match>
FuzzyCatalogue::bestMatches(const FuzzyMatcher &matcher, const FuzzyMatcher::PreparedText &query,
                            bool allowingEdits) const {
    std::vector<Match> matches;
    if (query.normalized.empty()) {
        return matches;
    }
    const auto &config = matcher.config();
    std::vector<TermRef> candidates;
    collectPrefixRange(byNormalized_, query.normalized, false, candidates);
    // A query of separators alone strips to nothing and would otherwise take every searchable
    // term.
    if (config.stripSeparators && !query.stripped.empty()) {
        collectPrefixRange(byStripped_, query.stripped, true, candidates);
    }
    const auto ceiling = std::min(config.maxEditDistance, kMostAllowedEdits);
    if (allowingEdits && ceiling >= 1) {
        // Both tables are needed because the matcher compares both forms. "abxd" is three
        // characters shorter than "a-b-c-d", outside the ceiling, yet without separators the two
        // differ by one substitution.
        if (config.stripSeparators) {
            collectByLength(byStrippedLength_, query.strippedLength, query.strippedMask,
                            query.strippedBeyondAscii, query.isSingleByte, ceiling, candidates);
        }
        collectByLength(byNormalizedLength_, query.normalizedLength, query.normalizedMask,
                        query.normalizedBeyondAscii, query.isSingleByte, ceiling, candidates);
    }
    // Emoji by emoji and each emoji's terms in order, as a full scan would meet them.
    inCatalogueOrder(candidates);
    const auto queryView = query.view();
    for (const auto ref : candidates) {
        const auto &found = term(ref);
        auto match = matcher.termMatch(queryView, view(found), found.field, weights_[found.weight],
                                       allowingEdits);
        if (!match) {
            continue;
        }
        // Relies on the catalogue order of the candidates: the terms of one emoji are adjacent, so
        // looking at the last match is enough. The strict comparison keeps the earlier term when
        // scores tie, as FuzzyMatcher::bestMatch does.
        if (!matches.empty() && matches.back().emojiIndex == found.emoji) {
            if (match->score > matches.back().match.score) {
                matches.back().match = std::move(*match);
            }
            continue;
        }
        matches.push_back(Match{found.emoji, std::move(*match)});
    }
    return matches;
}

// Stops at the first term the matcher accepts, so the candidates need neither ordering nor the
// removal of repeats.
bool FuzzyCatalogue::anyMatchWithoutEdits(const FuzzyMatcher &matcher,
                                          const FuzzyMatcher::PreparedText &query,
                                          bool prefixIgnoringSeparators) const {
    if (query.normalized.empty()) {
        return false;
    }
    std::vector<TermRef> candidates;
    collectPrefixRange(byNormalized_, query.normalized, false, candidates);
    if (matcher.config().stripSeparators && !query.stripped.empty()) {
        const auto before = candidates.size();
        collectPrefixRange(byStripped_, query.stripped, true, candidates);
        // Trims only what the stripped range added after `before`; hits on the plain key stay. For
        // the query "ice cream" a key "ice-cream" is kept, while "ice-cream cone" is dropped
        // because "icecreamcone" is longer than "icecream".
        if (!prefixIgnoringSeparators) {
            candidates.erase(
                std::remove_if(candidates.begin() + static_cast<std::ptrdiff_t>(before),
                               candidates.end(),
                               [&](TermRef ref) { return strippedOf(ref) != query.stripped; }),
                candidates.end());
        }
    }
    const auto queryView = query.view();
    // The ranges compare bytes, so a term whose last character runs past the query can still be
    // among them; the matcher refuses it here.
    return std::any_of(candidates.begin(), candidates.end(), [&](TermRef ref) {
        const auto &found = term(ref);
        return matcher.termMatch(queryView, view(found), found.field, weights_[found.weight], false)
            .has_value();
    });
}

} // namespace tavlo
