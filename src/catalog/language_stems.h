#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/search_language.h"

namespace tavlo {

class WordLemmatizing;

// Base forms that are words of one language's vocabulary. A spelling dictionary's stems are its own
// roots, often no word at all (Katzen and Katze both give "katz"), so every vocabulary term is stemmed
// once and filed under its stems; a query word's base form is then the term that shares one of its
// stems: the shortest, then the one carried by the most emoji, then the first in text order.
//
// Built on any thread with a stemmer of its own; from then on used on the main thread only, the
// stemmer included.
class LanguageStems {
public:
    struct Term {
        std::string text;      // a search key of one word
        std::size_t count = 0; // how many emoji carry it
    };

    LanguageStems(SearchLanguage language, std::shared_ptr<WordLemmatizing> stemmer,
                  const std::vector<Term> &terms);

    // The vocabulary term sharing a stem with `word` (lower case), or nothing when none does.
    [[nodiscard]] std::optional<std::string> term(std::string_view word) const;
    [[nodiscard]] std::size_t stemCount() const { return termByStem_.size(); }
    [[nodiscard]] const SearchLanguage &language() const { return language_; }

private:
    [[nodiscard]] static bool isBetter(const Term &candidate, const Term &held);

    SearchLanguage language_;
    std::shared_ptr<WordLemmatizing> stemmer_;
    std::unordered_map<std::string, Term> termByStem_;
};

} // namespace tavlo
