#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "search_text/search_tier.h"

namespace tavlo {

// Finds emoji for a query whose words were typed without spaces ("icecream", "thumbsup") or whose
// last word is still being typed ("icecre"). The query is cut into pieces that are vocabulary words
// or word beginnings (2 to the longest word's length characters, at most 6 pieces, never across a
// typed word boundary); the smallest cuts that match anything win. Lengths count user-perceived
// characters. An empty index, or a query of 3 characters or fewer, matches nothing.
// Immutable once built: build on any thread, search on any thread.
class JoinedWordSearch {
public:
    // One per emoji; its position in the list is the index matches report.
    struct Entry {
        std::vector<std::string> terms;    // names, as written
        std::vector<std::string> keywords; // extra keywords, as written
    };

    struct Match {
        std::size_t index = 0;
        SearchTier tier = SearchTier::joinedKeyword; // joinedTerm, joinedWords or joinedKeyword
        std::vector<std::string> words;
        std::vector<bool> isPartial; // per word: matched only as the beginning of a word
        friend bool operator==(const Match &, const Match &) = default;
    };

    struct Piece {
        std::string text;
        bool isPartial = false;
        friend bool operator==(const Piece &, const Piece &) = default;
    };

    enum class Pass { wholeWords, partialLastPiece, partialPieces };

    JoinedWordSearch() = default;
    explicit JoinedWordSearch(std::vector<Entry> entries);

    // Matches of the smallest fitting cut, ascending by index.
    [[nodiscard]] std::vector<Match> search(std::string_view query) const;

    // The maximal runs of letters and numbers of the text's search key.
    [[nodiscard]] static std::vector<std::string> words(std::string_view text);

    [[nodiscard]] std::size_t longestWordLength() const { return longestWordLength_; }
    [[nodiscard]] std::size_t vocabularySize() const { return sortedVocabulary_.size(); }

private:
    using Cut = std::vector<Piece>;
    using WordSet = std::unordered_set<std::string>;

    [[nodiscard]] std::vector<Cut> cuts(const std::vector<std::vector<std::string>> &wordChars,
                                        Pass pass) const;
    void collectCuts(const std::vector<std::vector<std::string>> &wordChars,
                     const std::vector<std::size_t> &remaining, std::size_t word,
                     std::size_t offset, Pass pass, Cut &current, std::vector<Cut> &results) const;
    [[nodiscard]] bool passesPrefixTest(const std::string &piece) const;
    [[nodiscard]] std::vector<std::size_t> candidateEntries(const Cut &cut) const;
    [[nodiscard]] SearchTier tier(std::size_t entry, const Cut &cut) const;

    WordSet vocabulary_;
    std::vector<std::string> sortedVocabulary_;
    std::size_t longestWordLength_ = 0;
    std::vector<std::vector<std::vector<std::string>>> termWords_;
    std::vector<WordSet> termWordSets_;
    std::vector<WordSet> keywordWordSets_;
    std::unordered_map<std::string, std::vector<std::size_t>> entriesByWord_;
};

} // namespace tavlo
