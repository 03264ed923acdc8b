#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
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
    // The same, unless `stop` is requested before it is done: then nothing.
    [[nodiscard]] static std::optional<JoinedWordSearch> built(std::vector<Entry> entries,
                                                               const std::stop_token &stop);
    JoinedWordSearch(const JoinedWordSearch &other) = default;
    JoinedWordSearch &operator=(const JoinedWordSearch &) = delete;
    JoinedWordSearch(JoinedWordSearch &&) = default;
    JoinedWordSearch &operator=(JoinedWordSearch &&) = default;

    // Matches of the smallest fitting cut, ascending by index.
    [[nodiscard]] std::vector<Match> search(std::string_view query) const;

    // The maximal runs of letters and numbers of the text's search key.
    [[nodiscard]] static std::vector<std::string> words(std::string_view text);

    [[nodiscard]] std::size_t longestWordLength() const { return longestWordLength_; }
    [[nodiscard]] std::size_t vocabularySize() const {
        return wordStarts_.empty() ? 0 : wordStarts_.size() - 1;
    }

private:
    using Cut = std::vector<Piece>;
    // A word's position in `sortedVocabulary_`, so words sharing a beginning have neighbouring ids.
    using WordID = std::uint32_t;
    // Stands for a word too short to be a piece: it never fits one.
    static constexpr WordID kShortWord = UINT32_MAX;
    // How many entries the build indexes between two looks at its stop token.
    static constexpr std::size_t kStopCheckInterval = 256;

    // False, with the index half made, once `stop` is requested.
    [[nodiscard]] bool indexEntries(std::vector<Entry> entries, const std::stop_token &stop);

    [[nodiscard]] std::vector<Cut> cuts(const std::vector<std::vector<std::string>> &wordChars,
                                        Pass pass) const;
    void collectCuts(const std::vector<std::vector<std::string>> &wordChars,
                     const std::vector<std::size_t> &remaining, std::size_t word,
                     std::size_t offset, Pass pass, Cut &current, std::vector<Cut> &results) const;
    [[nodiscard]] bool passesPrefixTest(const std::string &piece) const;
    [[nodiscard]] std::vector<std::size_t> candidateEntries(const Cut &cut) const;
    [[nodiscard]] SearchTier tier(std::size_t entry,
                                  const std::vector<std::pair<WordID, WordID>> &pieceIDs) const;

    [[nodiscard]] std::optional<WordID> wordID(std::string_view word) const;
    // The ids of the words beginning with `prefix`: one range, as ids follow text order.
    [[nodiscard]] std::pair<WordID, WordID> idsBeginningWith(std::string_view prefix) const;
    // The first id whose word is not before `text`.
    [[nodiscard]] WordID lowerBound(std::string_view text) const;
    [[nodiscard]] std::string_view word(WordID id) const {
        return std::string_view(words_).substr(wordStarts_[id],
                                               wordStarts_[id + 1] - wordStarts_[id]);
    }
    // The entries holding a word, ascending.
    [[nodiscard]] std::span<const std::uint32_t> entriesWith(WordID id) const {
        return std::span<const std::uint32_t>(wordEntries_)
            .subspan(wordEntryStarts_[id], wordEntryStarts_[id + 1] - wordEntryStarts_[id]);
    }

    // Every word of at least two characters of any entry, in text order, each once: its bytes
    // back to back, and where each starts (one past the last at the end).
    std::string words_;
    std::vector<std::uint32_t> wordStarts_;
    // Word ids by the hash of their text, open addressing; kShortWord marks a free slot. A power
    // of two, at most half full.
    std::vector<WordID> idSlots_;
    std::size_t longestWordLength_ = 0;
    // By word id, ascending entries: flat, with where each word's list starts.
    std::vector<std::uint32_t> wordEntries_;
    std::vector<std::uint32_t> wordEntryStarts_;
    // Per entry its terms, per term its words in order: flat, with where each list starts.
    std::vector<WordID> termWords_;
    std::vector<std::uint32_t>
        termStarts_; // per term, into termWords_; one past the last at the end
    std::vector<std::uint32_t>
        entryTerms_; // per entry, into termStarts_; one past the last at the end
    // Per entry the distinct ids of its term words, ascending.
    std::vector<WordID> entryWordIDs_;
    std::vector<std::uint32_t>
        entryWordStarts_; // per entry, into entryWordIDs_; one past the last at the end
};

} // namespace tavlo
