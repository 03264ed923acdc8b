#include "search/fuzzy_catalogue.h"

#include <algorithm>
#include <string_view>

namespace tavlo {
namespace {

// Whether more than `count` bits are set; cheaper than a population count where the hardware has none.
inline bool hasMoreBitsThan(std::uint64_t bits, int count) {
    for (int i = 0; i < count && bits != 0; ++i) {
        bits &= bits - 1;
    }
    return bits != 0;
}

constexpr int kMostAllowedEdits = 2;

} // namespace

FuzzyCatalogue::FuzzyCatalogue(std::vector<FuzzyMatcher::PreparedEmoji> emojis) : emojis_(std::move(emojis)) {
    for (std::uint32_t e = 0; e < emojis_.size(); ++e) {
        const auto &terms = emojis_[e].terms;
        // The catalogue stays resident all day: every array at its exact size.
        std::size_t termCount = 0;
        for (auto &emoji : emojis_) {
            emoji.terms.shrink_to_fit();
            for (auto &term : emoji.terms) {
                auto &text = term.text;
                for (auto *bytes : {&text.text, &text.normalized, &text.stripped}) {
                    bytes->shrink_to_fit();
                }
                text.normalizedCharacters.shrink_to_fit();
                text.strippedCharacters.shrink_to_fit();
                termCount += text.normalized.empty() ? 0 : 1;
            }
        }
        emojis_.shrink_to_fit();
        byNormalized_.reserve(termCount);
        byStripped_.reserve(termCount);
        for (std::uint32_t t = 0; t < terms.size(); ++t) {
            const auto &text = terms[t].text;
            if (text.normalized.empty()) {
                continue; // an empty term never matches
            }
            const TermRef ref{e, t};
            byNormalized_.push_back(ref);
            byStripped_.push_back(ref);
            const auto place = [&](std::vector<std::vector<LengthEntry>> &buckets, int length, std::uint64_t mask,
                                   int beyondAscii) {
                if (buckets.size() <= static_cast<std::size_t>(length)) {
                    buckets.resize(static_cast<std::size_t>(length) + 1);
                }
                buckets[static_cast<std::size_t>(length)].push_back(
                    LengthEntry{mask, beyondAscii, text.isSingleByte, ref});
            };
            place(byNormalizedLength_, text.normalizedLength, text.normalizedMask, text.normalizedBeyondAscii);
            place(byStrippedLength_, text.strippedLength, text.strippedMask, text.strippedBeyondAscii);
        }
    }
    for (auto *buckets : {&byNormalizedLength_, &byStrippedLength_}) {
        for (auto &bucket : *buckets) {
            bucket.shrink_to_fit();
        }
    }
    std::stable_sort(byNormalized_.begin(), byNormalized_.end(), [this](TermRef a, TermRef b) {
        return term(a).text.normalized < term(b).text.normalized;
    });
    std::stable_sort(byStripped_.begin(), byStripped_.end(), [this](TermRef a, TermRef b) {
        return term(a).text.stripped < term(b).text.stripped;
    });
}

void FuzzyCatalogue::collectPrefixRange(const std::vector<TermRef> &sorted, const std::string &query, bool stripped,
                                        std::vector<TermRef> &candidates) const {
    const auto textOf = [this, stripped](TermRef ref) -> const std::string & {
        return stripped ? term(ref).text.stripped : term(ref).text.normalized;
    };
    auto at = std::lower_bound(sorted.begin(), sorted.end(), query,
                               [&](TermRef ref, const std::string &value) { return textOf(ref) < value; });
    for (; at != sorted.end() && std::string_view(textOf(*at)).starts_with(query); ++at) {
        candidates.push_back(*at);
    }
}

void FuzzyCatalogue::collectByLength(const std::vector<std::vector<LengthEntry>> &buckets, int length,
                                     std::uint64_t mask, int beyondAscii, bool isSingleByte, int ceiling,
                                     std::vector<TermRef> &candidates) {
    const auto first = std::max(0, length - ceiling);
    const auto last = std::min(static_cast<int>(buckets.size()) - 1, length + ceiling);
    for (int bucket = first; bucket <= last; ++bucket) {
        for (const auto &entry : buckets[static_cast<std::size_t>(bucket)]) {
            if (hasMoreBitsThan(mask & ~entry.mask, ceiling) || hasMoreBitsThan(entry.mask & ~mask, ceiling)) {
                continue;
            }
            if ((entry.isSingleByte && beyondAscii > ceiling) || (isSingleByte && entry.beyondAscii > ceiling)) {
                continue;
            }
            candidates.push_back(entry.ref);
        }
    }
}

std::vector<FuzzyCatalogue::Match> FuzzyCatalogue::bestMatches(const FuzzyMatcher &matcher,
                                                               const FuzzyMatcher::PreparedText &query,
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
            collectByLength(byStrippedLength_, query.strippedLength, query.strippedMask, query.strippedBeyondAscii,
                            query.isSingleByte, ceiling, candidates);
        }
        collectByLength(byNormalizedLength_, query.normalizedLength, query.normalizedMask,
                        query.normalizedBeyondAscii, query.isSingleByte, ceiling, candidates);
    }
    // Emoji by emoji and each emoji's terms in order, as a full scan would meet them.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (const auto ref : candidates) {
        auto match = matcher.termMatch(query, term(ref), allowingEdits);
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

bool FuzzyCatalogue::anyMatchWithoutEdits(const FuzzyMatcher &matcher, const FuzzyMatcher::PreparedText &query,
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
            candidates.erase(std::remove_if(candidates.begin() + static_cast<std::ptrdiff_t>(before), candidates.end(),
                                            [&](TermRef ref) { return term(ref).text.stripped != query.stripped; }),
                             candidates.end());
        }
    }
    return std::any_of(candidates.begin(), candidates.end(),
                       [&](TermRef ref) { return matcher.termMatch(query, term(ref), false).has_value(); });
}

} // namespace tavlo
