#include "search/fuzzy_catalogue.h"

#include <algorithm>
#include <bit>
#include <string_view>
#include <unordered_map>

namespace tavlo {
namespace {

// Whether more than `count` bits are set; cheaper than a population count where the hardware has
// none.
inline bool hasMoreBitsThan(std::uint64_t bits, int count) {
    for (int i = 0; i < count && bits != 0; ++i) {
        bits &= bits - 1;
    }
    return bits != 0;
}

constexpr int kMostAllowedEdits = 2;

} // namespace

FuzzyCatalogue::FuzzyCatalogue(std::vector<FuzzyMatcher::PreparedEmoji> emojis) {
    std::size_t termCount = 0;
    for (const auto &emoji : emojis) {
        termCount += emoji.terms.size();
    }
    emojis_.reserve(emojis.size());
    firstTerm_.reserve(emojis.size() + 1);
    terms_.reserve(termCount);
    // Each distinct text once: many tags are shared, and a key often equals its text.
    std::unordered_map<std::string_view, std::uint32_t> placedBytes;
    std::string bytes;
    const auto place = [&](const std::string &text) {
        if (const auto found = placedBytes.find(text); found != placedBytes.end()) {
            return found->second;
        }
        const auto at = static_cast<std::uint32_t>(bytes.size());
        bytes += text;
        placedBytes.emplace(text, at);
        return at;
    };
    std::u32string characters;
    for (std::uint32_t e = 0; e < emojis.size(); ++e) {
        emojis_.push_back(emojis[e].emoji);
        firstTerm_.push_back(static_cast<std::uint32_t>(terms_.size()));
        for (const auto &prepared : emojis[e].terms) {
            const auto &text = prepared.text;
            Term term;
            term.normalizedMask = text.normalizedMask;
            term.strippedMask = text.strippedMask;
            term.weight = prepared.weight;
            term.field = prepared.field;
            term.isSingleByte = text.isSingleByte;
            term.text = place(text.text);
            term.normalized = place(text.normalized);
            term.stripped = place(text.stripped);
            term.textSize = static_cast<std::uint32_t>(text.text.size());
            term.normalizedSize = static_cast<std::uint32_t>(text.normalized.size());
            term.strippedSize = static_cast<std::uint32_t>(text.stripped.size());
            term.normalizedLength = static_cast<std::uint32_t>(text.normalizedLength);
            term.strippedLength = static_cast<std::uint32_t>(text.strippedLength);
            term.normalizedBeyondAscii = static_cast<std::uint16_t>(text.normalizedBeyondAscii);
            term.strippedBeyondAscii = static_cast<std::uint16_t>(text.strippedBeyondAscii);
            if (!text.isSingleByte) {
                term.characters = static_cast<std::uint32_t>(characters.size());
                characters += text.normalizedCharacters;
                characters += text.strippedCharacters;
            }
            terms_.push_back(term);
        }
    }
    firstTerm_.push_back(static_cast<std::uint32_t>(terms_.size()));
    placedBytes.clear();
    bytes_ = std::move(bytes);
    bytes_.shrink_to_fit();
    characters_ = std::move(characters);
    characters_.shrink_to_fit();
    emojis.clear();
    emojis.shrink_to_fit();

    std::size_t searchable = 0;
    for (const auto &term : terms_) {
        searchable += term.normalizedSize == 0 ? 0 : 1;
    }
    byNormalized_.reserve(searchable);
    byStripped_.reserve(searchable);
    for (std::uint32_t e = 0; e < emojis_.size(); ++e) {
        for (auto t = firstTerm_[e]; t < firstTerm_[e + 1]; ++t) {
            const TermRef ref{e, t};
            const auto &found = term(ref);
            if (found.normalizedSize == 0) {
                continue; // an empty term never matches
            }
            byNormalized_.push_back(ref);
            byStripped_.push_back(ref);
            const auto add = [&](std::vector<std::vector<LengthEntry>> &buckets,
                                 std::uint32_t length, std::uint64_t mask, int beyondAscii) {
                if (buckets.size() <= length) {
                    buckets.resize(static_cast<std::size_t>(length) + 1);
                }
                buckets[length].push_back(LengthEntry{mask, beyondAscii, found.isSingleByte, ref});
            };
            add(byNormalizedLength_, found.normalizedLength, found.normalizedMask,
                found.normalizedBeyondAscii);
            add(byStrippedLength_, found.strippedLength, found.strippedMask,
                found.strippedBeyondAscii);
        }
    }
    for (auto *buckets : {&byNormalizedLength_, &byStrippedLength_}) {
        buckets->shrink_to_fit();
        for (auto &bucket : *buckets) {
            bucket.shrink_to_fit();
        }
    }
    std::stable_sort(byNormalized_.begin(), byNormalized_.end(),
                     [this](TermRef a, TermRef b) { return normalizedOf(a) < normalizedOf(b); });
    std::stable_sort(byStripped_.begin(), byStripped_.end(),
                     [this](TermRef a, TermRef b) { return strippedOf(a) < strippedOf(b); });
}

FuzzyMatcher::TextView FuzzyCatalogue::view(const Term &term) const {
    // Offsets and sizes come from the texts placed in the pools, so they stay inside them.
    const auto *bytes = bytes_.data();
    FuzzyMatcher::TextView view;
    view.text = {bytes + term.text, term.textSize};
    view.normalized = {bytes + term.normalized, term.normalizedSize};
    view.stripped = {bytes + term.stripped, term.strippedSize};
    if (!term.isSingleByte) {
        const auto *characters = characters_.data() + term.characters;
        view.normalizedCharacters = {characters, term.normalizedLength};
        view.strippedCharacters = {characters + term.normalizedLength, term.strippedLength};
    }
    view.normalizedLength = static_cast<int>(term.normalizedLength);
    view.strippedLength = static_cast<int>(term.strippedLength);
    view.isSingleByte = term.isSingleByte;
    view.normalizedMask = term.normalizedMask;
    view.strippedMask = term.strippedMask;
    view.normalizedBeyondAscii = term.normalizedBeyondAscii;
    view.strippedBeyondAscii = term.strippedBeyondAscii;
    return view;
}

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
    const auto first = std::max(0, length - ceiling);
    const auto last = std::min(static_cast<int>(buckets.size()) - 1, length + ceiling);
    for (int bucket = first; bucket <= last; ++bucket) {
        for (const auto &entry : buckets[static_cast<std::size_t>(bucket)]) {
            if (hasMoreBitsThan(mask & ~entry.mask, ceiling) ||
                hasMoreBitsThan(entry.mask & ~mask, ceiling)) {
                continue;
            }
            if ((entry.isSingleByte && beyondAscii > ceiling) ||
                (isSingleByte && entry.beyondAscii > ceiling)) {
                continue;
            }
            candidates.push_back(entry.ref);
        }
    }
}

void FuzzyCatalogue::inCatalogueOrder(std::vector<TermRef> &candidates) const {
    // A typo's candidates run to thousands: terms are numbered in catalogue order, so marking them
    // orders them and drops repeats in one pass where a sort would compare them all.
    constexpr std::size_t kSortedUpTo = 256;
    if (candidates.size() <= kSortedUpTo) {
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        return;
    }
    std::vector<std::uint64_t> marks((terms_.size() + 63) / 64, 0);
    for (const auto ref : candidates) {
        marks[ref.term / 64] |= std::uint64_t{1} << (ref.term % 64);
    }
    candidates.clear();
    std::uint32_t emoji = 0;
    for (std::size_t word = 0; word < marks.size(); ++word) {
        for (auto bits = marks[word]; bits != 0; bits &= bits - 1) {
            const auto termIndex = static_cast<std::uint32_t>(word * 64 + std::countr_zero(bits));
            while (firstTerm_[emoji + 1] <= termIndex) {
                ++emoji;
            }
            candidates.push_back(TermRef{emoji, termIndex});
        }
    }
}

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
    if (config.stripSeparators && !query.stripped.empty()) {
        collectPrefixRange(byStripped_, query.stripped, true, candidates);
    }
    const auto ceiling = std::min(config.maxEditDistance, kMostAllowedEdits);
    if (allowingEdits && ceiling >= 1) {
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
        auto match =
            matcher.termMatch(queryView, view(found), found.field, found.weight, allowingEdits);
        if (!match) {
            continue;
        }
        if (!matches.empty() && matches.back().emojiIndex == ref.emoji) {
            if (match->score > matches.back().match.score) {
                matches.back().match = std::move(*match);
            }
            continue;
        }
        matches.push_back(Match{ref.emoji, std::move(*match)});
    }
    return matches;
}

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
        if (!prefixIgnoringSeparators) {
            candidates.erase(
                std::remove_if(candidates.begin() + static_cast<std::ptrdiff_t>(before),
                               candidates.end(),
                               [&](TermRef ref) { return strippedOf(ref) != query.stripped; }),
                candidates.end());
        }
    }
    const auto queryView = query.view();
    return std::any_of(candidates.begin(), candidates.end(), [&](TermRef ref) {
        const auto &found = term(ref);
        return matcher.termMatch(queryView, view(found), found.field, found.weight, false)
            .has_value();
    });
}

} // namespace tavlo
