#pragma once

#include "foundation/text.h"
#include "search_text/search_text_folding.h"
#include "search_text/search_tier.h"

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavlo {

// The catalog's record; a verdict only points at it.
struct Emoji;

// One vocabulary match: an emoji found through one term for one looked-up text, and how well.
// The vocabulary keeps at most one verdict per emoji, replacing the held one only when a candidate
// `sortsBefore` it, so of equal verdicts the first found stays.
//
// Header-only so the vocabulary, which produces verdicts, needs nothing else of the search engine.
// Plain value; any thread.
struct MatchVerdict {
    // Points into the catalog's emoji list, which outlives every verdict built from it; never null.
    const Emoji *emoji = nullptr;
    SearchTier tier = SearchTier::suggestion;
    std::string term;                    // as stored: a name, shortcode, tag or keyword; joined pieces
    bool isSharedTag = false;            // the matched tag is carried by more than two emoji
    std::optional<std::string> language; // secondary-language code; none for English
    std::optional<std::string> query;    // the text that was looked up

    // True when the match needs no folding: the term holds the looked-up text as typed (after
    // composition, lower-casing and "-" to "_"), or neither text has a byte outside ASCII.
    [[nodiscard]] bool isLiteralMatch() const {
        if (!query) {
            return true;
        }
        if (!SearchTextFolding::containsNonASCII(term) && !SearchTextFolding::containsNonASCII(*query)) {
            return true;
        }
        return SearchTextFolding::literalForm(term).find(SearchTextFolding::literalForm(*query)) !=
               std::string::npos;
    }

    // Whether this verdict is the better of two for the same emoji. `precedenceOf` maps an optional
    // language code to its precedence among the active languages (0 for none or an inactive code, the
    // first active language highest), as the vocabulary's `languagePrecedence` does.
    template <class Precedence>
        requires std::invocable<Precedence &, const std::optional<std::string> &>
    [[nodiscard]] bool sortsBefore(const MatchVerdict &other, Precedence &&precedenceOf) const {
        if (tier != other.tier) {
            return rawValue(tier) > rawValue(other.tier);
        }
        if (isSharedTag != other.isSharedTag) {
            return !isSharedTag; // a tag many emoji share says less about this one
        }
        const auto literal = isLiteralMatch();
        if (literal != other.isLiteralMatch()) {
            return literal;
        }
        if (language != other.language) {
            const std::int64_t mine = precedenceOf(language);
            const std::int64_t theirs = precedenceOf(other.language);
            if (mine != theirs) {
                return mine > theirs;
            }
        }
        return termSortsBefore(term, other.term);
    }

    // The same with the active language codes in activation order.
    [[nodiscard]] bool sortsBefore(const MatchVerdict &other,
                                   std::span<const std::string> activeLanguageCodes) const {
        return sortsBefore(other, [activeLanguageCodes](const std::optional<std::string> &code) {
            return precedence(code, activeLanguageCodes);
        });
    }

    [[nodiscard]] static std::int64_t precedence(const std::optional<std::string> &code,
                                                 std::span<const std::string> activeLanguageCodes) {
        if (!code) {
            return 0;
        }
        for (std::size_t position = 0; position < activeLanguageCodes.size(); ++position) {
            if (activeLanguageCodes[position] == *code) {
                return static_cast<std::int64_t>(activeLanguageCodes.size() - position);
            }
        }
        return 0;
    }

    // Terms: different search keys order by text; of two spellings of one key the one already in
    // key form wins. Texts compare in code-point order of their composed forms.
    [[nodiscard]] static bool termSortsBefore(const std::string &a, const std::string &b) {
        const auto composedA = composedForComparison(a);
        const auto composedB = composedForComparison(b);
        if (composedA == composedB) {
            return false;
        }
        const auto keyA = SearchTextFolding::searchKey(a);
        const auto keyB = SearchTextFolding::searchKey(b);
        if (keyA != keyB) {
            return composedA < composedB;
        }
        const auto aIsKey = a == keyA;
        const auto bIsKey = b == keyB;
        if (aIsKey != bIsKey) {
            return aIsKey;
        }
        return composedA < composedB;
    }

private:
    [[nodiscard]] static std::string composedForComparison(const std::string &text) {
        return SearchTextFolding::containsNonASCII(text) ? toNfc(text) : text;
    }
};

} // namespace tavlo
