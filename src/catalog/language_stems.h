#pragma once

#include <cstddef>
#include <cstdint>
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
// roots, often no word at all (Katzen and Katze both give "katz"), so every vocabulary term is
// stemmed once and filed under its stems; a query word's base form is then the term that shares one
// of its stems: the shortest, then the one carried by the most emoji, then the first in text order.
//
// Built on any thread with a stemmer of its own; from then on used on the main thread only, the
// stemmer included. A language whose forms were worked out ahead (a table shipped with the
// resources: every form the dictionary builds from the vocabulary's roots, with its term) needs no
// stemmer and no dictionary at all.
class LanguageStems {
public:
    struct Term {
        std::string text;      // a search key of one word
        std::size_t count = 0; // how many emoji carry it
    };

    LanguageStems(SearchLanguage language, std::shared_ptr<WordLemmatizing> stemmer,
                  const std::vector<Term> &terms);

    // From a table's text: "form<TAB>term" lines sorted by form (bytes). Nothing when the text is
    // not such a table.
    [[nodiscard]] static std::shared_ptr<const LanguageStems> fromTable(SearchLanguage language,
                                                                        std::string table);

    // The vocabulary term sharing a stem with `word` (lower case), or nothing when none does.
    [[nodiscard]] std::optional<std::string> term(std::string_view word) const;
    [[nodiscard]] std::size_t stemCount() const { return termByStem_.size(); }
    [[nodiscard]] std::size_t formCount() const { return formStarts_.size(); }
    [[nodiscard]] const SearchLanguage &language() const { return language_; }

private:
    [[nodiscard]] static bool isBetter(const Term &candidate, const Term &held);

    SearchLanguage language_;
    std::shared_ptr<WordLemmatizing> stemmer_;
    std::unordered_map<std::string, Term> termByStem_;
    // Bytes a term shares with its form are told by one byte from this base on.
    static constexpr unsigned char kSharedBytesBase = 0x10;
    static constexpr std::size_t kMostSharedBytes = 0xFF - kSharedBytesBase;

    // The table's lines as "form<TAB><shared><rest of the term>", and where each line starts.
    std::string table_;
    std::vector<std::uint32_t> formStarts_;
};

} // namespace tavlo
