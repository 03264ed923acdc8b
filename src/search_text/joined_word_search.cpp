/*
 * Finds entries for queries whose words may be run together, such as "catface" for an entry with
 * the words "cat" and "face". `indexEntries` splits terms and keywords into words, numbers them in
 * sorted order and packs them into flat arrays with start offsets. `search` cuts the query into
 * pieces that are indexed words or beginnings of them, intersects the entry lists of the pieces
 * and grades each hit by where its words stand. It goes from strict to loose passes and stops at
 * the first group of cuts with a hit. Indexing has to finish before a search.
 */
#include "search_text/joined_word_search.h"

#include <algorithm>
#include <map>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <unicode/brkiter.h>
#include <unicode/utf8.h>

#include "search_text/search_text_folding.h"

namespace tavlo {

namespace {

constexpr std::size_t kMaxPieces = 6;
constexpr std::size_t kMinPieceLength = 2;
constexpr std::size_t kMinPartialLength = 3;
constexpr std::size_t kMinQueryLength = 4;

// Search words as lists of characters.
std::vector<std::vector<std::string>> wordCharacters(std::string_view text) {
    std::vector<std::vector<std::string>> words;
    std::vector<std::string> current;
    for (auto &character : SearchTextFolding::characters(SearchTextFolding::searchKey(text))) {
        // The first scalar decides for the whole character. One that is no letter or number ends
        // the current word and is dropped, so a run of separators makes no empty words.
        if (SearchTextFolding::isLetterOrNumberScalar(SearchTextFolding::firstScalar(character))) {
            current.push_back(std::move(character));
        } else if (!current.empty()) {
            words.push_back(std::move(current));
            // A moved-from vector is in an unspecified state, so it is cleared before reuse.
            current.clear();
        }
    }
    if (!current.empty()) {
        words.push_back(std::move(current));
    }
    return words;
}

std::string joined(const std::vector<std::string> &characters, std::size_t from, std::size_t to) {
    std::string out;
    for (auto i = from; i < to; ++i) {
        out += characters[i];
    }
    return out;
}

// `substr` stops at the end of the text, so a text shorter than the prefix simply compares
// unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Field order matters: the defaulted comparison reads `pieces` first, so {2, 1} sorts before {3,
// 0}, and a map visits cuts with fewer pieces first, then those with fewer partial ones.
struct CutSize {
    std::size_t pieces = 0;
    std::size_t partialPieces = 0;
    friend auto operator<=>(const CutSize &, const CutSize &) = default;
};

} // namespace

std::vector<std::string> JoinedWordSearch::words(std::string_view text) {
    std::vector<std::string> out;
    for (const auto &characters : wordCharacters(text)) {
        out.push_back(joined(characters, 0, characters.size()));
    }
    return out;
}

// A default stop token cannot request a stop, so indexing runs to its end and the result needs no
// check.
JoinedWordSearch::JoinedWordSearch(std::vector<Entry> entries) {
    (void)indexEntries(std::move(entries), {});
}

// A stop leaves the arrays partly filled, so the unfinished object is dropped and the caller gets
// nullopt.
std::optional<JoinedWordSearch> JoinedWordSearch::built(std::vector<Entry> entries,
                                                        const std::stop_token &stop) {
    JoinedWordSearch search;
    if (!search.indexEntries(std::move(entries), stop)) {
        return std::nullopt;
    }
    return search;
}

bool JoinedWordSearch::indexEntries(std::vector<Entry> entries, const std::stop_token &stop) {
    std::unordered_map<std::string, std::size_t> lengths;
    std::unordered_map<std::string, std::vector<std::uint32_t>> entriesByText;
    // Per entry, per term, its words; turned into ids once every word is known.
    std::vector<std::vector<std::vector<std::string>>> termWordTexts(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (index % kStopCheckInterval == 0 && stop.stop_requested()) {
            return false;
        }
        auto &perTerm = termWordTexts[index];
        perTerm.reserve(entries[index].terms.size());
        std::vector<std::string> indexed;
        for (const auto &term : entries[index].terms) {
            std::vector<std::string> termWordList;
            for (const auto &characters : wordCharacters(term)) {
                auto word = joined(characters, 0, characters.size());
                // Lengths count characters, while `word.size()` counts bytes; the piece limits are
                // in characters.
                lengths.emplace(word, characters.size());
                indexed.push_back(word);
                termWordList.push_back(std::move(word));
            }
            perTerm.push_back(std::move(termWordList));
        }
        for (const auto &keyword : entries[index].keywords) {
            for (const auto &characters : wordCharacters(keyword)) {
                auto word = joined(characters, 0, characters.size());
                lengths.emplace(word, characters.size());
                indexed.push_back(std::move(word));
            }
        }
        // A word repeated within an entry must list that entry once. Since entries are visited in
        // rising order, each word's list ends up sorted and free of duplicates, as
        // `std::set_intersection` in `candidateEntries` needs.
        std::sort(indexed.begin(), indexed.end());
        indexed.erase(std::unique(indexed.begin(), indexed.end()), indexed.end());
        for (auto &word : indexed) {
            // One-character words get no id, because no piece is that short.
            if (lengths[word] >= kMinPieceLength) {
                entriesByText[std::move(word)].push_back(static_cast<std::uint32_t>(index));
            }
        }
    }

    if (stop.stop_requested()) {
        return false;
    }
    std::vector<std::string> sorted;
    sorted.reserve(entriesByText.size());
    std::size_t wordBytes = 0;
    std::size_t entryCount = 0;
    for (const auto &[word, indexes] : entriesByText) {
        sorted.push_back(word);
        wordBytes += word.size();
        entryCount += indexes.size();
        longestWordLength_ = std::max(longestWordLength_, lengths[word]);
    }
    // The position in this order becomes the word's id. Words with a common beginning therefore
    // have consecutive ids, and a prefix maps to one id range.
    std::sort(sorted.begin(), sorted.end());
    words_.reserve(wordBytes);
    wordStarts_.reserve(sorted.size() + 1);
    wordEntries_.reserve(entryCount);
    wordEntryStarts_.reserve(sorted.size() + 1);
    for (const auto &word : sorted) {
        wordStarts_.push_back(static_cast<std::uint32_t>(words_.size()));
        words_ += word;
        wordEntryStarts_.push_back(static_cast<std::uint32_t>(wordEntries_.size()));
        const auto &indexes = entriesByText.at(word);
        wordEntries_.insert(wordEntries_.end(), indexes.begin(), indexes.end());
    }
    // The closing offsets give the last word an end, so its span is found like the others, from
    // its start to the next start.
    wordStarts_.push_back(static_cast<std::uint32_t>(words_.size()));
    wordEntryStarts_.push_back(static_cast<std::uint32_t>(wordEntries_.size()));
    // A power of two lets a mask wrap the slot number. With at least twice as many slots as words,
    // probing is sure to meet an empty one; three words get 8 slots.
    std::size_t slots = 1;
    while (slots < 2 * sorted.size()) {
        slots *= 2;
    }
    idSlots_.assign(sorted.empty() ? 0 : slots, kShortWord);
    for (WordID id = 0; id < sorted.size(); ++id) {
        // Linear probing: a taken slot sends the id to the next one, wrapping at the end. `wordID`
        // has to walk the same way.
        auto slot = std::hash<std::string_view>{}(sorted[id]) & (idSlots_.size() - 1);
        while (idSlots_[slot] != kShortWord) {
            slot = (slot + 1) & (idSlots_.size() - 1);
        }
        idSlots_[slot] = id;
    }
    // The spellings now live in `words_`, so these copies are released before the term arrays are
    // reserved.
    sorted.clear();
    sorted.shrink_to_fit();
    entriesByText.clear();
    if (stop.stop_requested()) {
        return false;
    }

    std::size_t termCount = 0;
    std::size_t wordCount = 0;
    for (const auto &perTerm : termWordTexts) {
        termCount += perTerm.size();
        for (const auto &words : perTerm) {
            wordCount += words.size();
        }
    }
    termWords_.reserve(wordCount);
    termStarts_.reserve(termCount + 1);
    entryTerms_.reserve(termWordTexts.size() + 1);
    entryWordStarts_.reserve(termWordTexts.size() + 1);
    std::vector<WordID> distinct;
    for (const auto &perTerm : termWordTexts) {
        // Offsets are nested: `entryTerms_` points into `termStarts_`, which points into
        // `termWords_`.
        entryTerms_.push_back(static_cast<std::uint32_t>(termStarts_.size()));
        entryWordStarts_.push_back(static_cast<std::uint32_t>(entryWordIDs_.size()));
        distinct.clear();
        for (const auto &words : perTerm) {
            termStarts_.push_back(static_cast<std::uint32_t>(termWords_.size()));
            for (const auto &word : words) {
                const auto id = wordID(word);
                // A short word still takes a place, so word counts and positions in a term hold:
                // "a big cat" has three places and does not match the two pieces "big" and "cat"
                // as a full term.
                termWords_.push_back(id.value_or(kShortWord));
                if (id) {
                    distinct.push_back(*id);
                }
            }
        }
        // This list holds term words without keywords, sorted so that `tier` can search it by
        // halving.
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        entryWordIDs_.insert(entryWordIDs_.end(), distinct.begin(), distinct.end());
    }
    termStarts_.push_back(static_cast<std::uint32_t>(termWords_.size()));
    // The last start closes the final term and begins none, hence the - 1.
    entryTerms_.push_back(static_cast<std::uint32_t>(termStarts_.size() - 1));
    entryWordStarts_.push_back(static_cast<std::uint32_t>(entryWordIDs_.size()));
    entryWordIDs_.shrink_to_fit();
    return true;
}

std::optional<JoinedWordSearch::WordID> JoinedWordSearch::wordID(std::string_view text) const {
    if (idSlots_.empty()) {
        return std::nullopt;
    }
    for (auto slot = std::hash<std::string_view>{}(text) & (idSlots_.size() - 1);;
         slot = (slot + 1) & (idSlots_.size() - 1)) {
        const auto id = idSlots_[slot];
        // An empty slot proves the word absent, since insertion would have used it.
        if (id == kShortWord) {
            return std::nullopt;
        }
        if (word(id) == text) {
            return id;
        }
    }
}

// Returns the vocabulary size when all words are smaller than the text, so callers must check the
// id before reading its word.
JoinedWordSearch::WordID JoinedWordSearch::lowerBound(std::string_view text) const {
    WordID first = 0;
    auto count = static_cast<WordID>(vocabularySize());
    while (count > 0) {
        const auto step = count / 2;
        if (word(first + step) < text) {
            first += step + 1;
            count -= step + 1;
        } else {
            count = step;
        }
    }
    return first;
}

// The range is half-open, and empty when no word begins with the prefix.
std::pair<JoinedWordSearch::WordID, JoinedWordSearch::WordID>
JoinedWordSearch::idsBeginningWith(std::string_view prefix) const {
    const auto first = lowerBound(prefix);
    auto last = first;
    const auto count = vocabularySize();
    while (last < count && startsWith(word(last), prefix)) {
        ++last;
    }
    return {first, last};
}

// Checking one word is enough: if any word begins with the piece, the first word not less than the
// piece does.
bool JoinedWordSearch::passesPrefixTest(const std::string &piece) const {
    const auto found = lowerBound(piece);
    return found < vocabularySize() && startsWith(word(found), piece);
}

// Depth-first search over the cut points. `word` and `offset` mark where the next piece starts;
// each push onto `current` is undone after the recursive call, so the next try starts from the
// same pieces.
void JoinedWordSearch::collectCuts(const std::vector<std::vector<std::string>> &wordChars,
                                   const std::vector<std::size_t> &remaining, std::size_t word,
                                   std::size_t offset, Pass pass, Cut &current,
                                   std::vector<Cut> &results) const {
    // Moving on at a word's end keeps pieces inside the typed words, so a typed separator is a
    // forced cut.
    while (word < wordChars.size() && offset == wordChars[word].size()) {
        ++word;
        offset = 0;
    }
    if (word == wordChars.size()) {
        results.push_back(current);
        return;
    }
    if (current.size() >= kMaxPieces) {
        return;
    }
    const auto &characters = wordChars[word];
    const auto left = characters.size() - offset + remaining[word + 1];
    // Gives up when even the longest pieces could not cover the rest: with a longest word of 5 and
    // four pieces taken, 11 characters left exceed 2 * 5 = 10.
    if ((kMaxPieces - current.size()) * longestWordLength_ < left) {
        return;
    }
    const auto upper = std::min(offset + longestWordLength_, characters.size());
    // A single character left over in a word fits no piece, so this branch yields no cut.
    if (offset + kMinPieceLength > upper) {
        return;
    }
    const bool isLastWord = word + 1 == wordChars.size();
    for (auto end = offset + kMinPieceLength; end <= upper; ++end) {
        auto text = joined(characters, offset, end);
        // In this pass the piece that ends the query is tested as a prefix from two characters on.
        // A complete word passes too, as it begins itself, and is marked partial.
        if (pass == Pass::partialLastPiece && isLastWord && end == characters.size()) {
            if (passesPrefixTest(text)) {
                current.push_back(Piece{text, true});
                collectCuts(wordChars, remaining, word, end, pass, current, results);
                current.pop_back();
            }
            continue;
        }
        if (wordID(text)) {
            current.push_back(Piece{text, false});
            collectCuts(wordChars, remaining, word, end, pass, current, results);
            current.pop_back();
        }
        // Both readings are followed: "car" may be a word and also the beginning of "carrot".
        if (pass == Pass::partialPieces && end - offset >= kMinPartialLength &&
            passesPrefixTest(text)) {
            current.push_back(Piece{text, true});
            collectCuts(wordChars, remaining, word, end, pass, current, results);
            current.pop_back();
        }
    }
}

std::vector<JoinedWordSearch::Cut>
JoinedWordSearch::cuts(const std::vector<std::vector<std::string>> &wordChars, Pass pass) const {
    // `remaining[k]` counts the characters from word k to the end: words of 3 and 4 characters
    // give 7, 4, 0. The extra 0 keeps `word + 1` valid for the last word.
    std::vector<std::size_t> remaining(wordChars.size() + 1, 0);
    for (auto k = wordChars.size(); k-- > 0;) {
        remaining[k] = remaining[k + 1] + wordChars[k].size();
    }
    std::vector<Cut> results;
    Cut current;
    collectCuts(wordChars, remaining, 0, 0, pass, current, results);
    if (pass == Pass::partialPieces) {
        std::erase_if(results, [](const Cut &cut) {
            const auto partial = std::count_if(cut.begin(), cut.end(),
                                               [](const Piece &piece) { return piece.isPartial; });
            // Cuts without a partial piece were tried in the first pass. Cuts of partial pieces
            // alone are dropped too, so at least one piece is a complete word.
            return partial == 0 || static_cast<std::size_t>(partial) == cut.size();
        });
    }
    return results;
}

std::vector<std::size_t> JoinedWordSearch::candidateEntries(const Cut &cut) const {
    static const std::vector<std::uint32_t> kNone;
    std::vector<std::vector<std::uint32_t>> lists;
    lists.reserve(cut.size());
    for (const auto &piece : cut) {
        if (!piece.isPartial) {
            const auto id = wordID(piece.text);
            if (id) {
                const auto entries = entriesWith(*id);
                lists.emplace_back(entries.begin(), entries.end());
            } else {
                // An empty list makes the whole intersection empty.
                lists.push_back(kNone);
            }
            continue;
        }
        std::vector<std::uint32_t> merged;
        const auto [first, last] = idsBeginningWith(piece.text);
        for (auto id = first; id < last; ++id) {
            const auto indexes = entriesWith(id);
            merged.insert(merged.end(), indexes.begin(), indexes.end());
        }
        // One entry may hold several words with this beginning, and appending lists breaks their
        // order, so sorting and deduplicating restore what the intersection needs.
        std::sort(merged.begin(), merged.end());
        merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
        lists.push_back(std::move(merged));
    }
    if (lists.empty()) {
        return {};
    }
    std::size_t shortest = 0;
    for (std::size_t i = 1; i < lists.size(); ++i) {
        if (lists[i].size() < lists[shortest].size()) {
            shortest = i;
        }
    }
    // Starting from the shortest list keeps the intermediate results small, as an intersection
    // cannot grow.
    auto running = lists[shortest];
    for (std::size_t i = 0; i < lists.size() && !running.empty(); ++i) {
        if (i == shortest) {
            continue;
        }
        std::vector<std::uint32_t> next;
        std::set_intersection(running.begin(), running.end(), lists[i].begin(), lists[i].end(),
                              std::back_inserter(next));
        running = std::move(next);
    }
    return {running.begin(), running.end()};
}

// `pieceIDs` holds one half-open id range per piece. The best grade needs a term with the same
// number of words, matched in order; next comes a fit among the words of any of the entry's terms;
// otherwise at least one piece rests on a keyword.
SearchTier JoinedWordSearch::tier(std::size_t entry,
                                  const std::vector<std::pair<WordID, WordID>> &pieceIDs) const {
    // A piece fits a word whose id lies in its range: the word itself, or every word it begins.
    const auto fits = [](std::pair<WordID, WordID> range, WordID word) {
        return word != kShortWord && word >= range.first && word < range.second;
    };
    for (auto term = entryTerms_[entry]; term < entryTerms_[entry + 1]; ++term) {
        const auto begin = termStarts_[term];
        const auto end = termStarts_[term + 1];
        if (end - begin != pieceIDs.size()) {
            continue;
        }
        bool all = true;
        for (std::size_t i = 0; i < pieceIDs.size() && all; ++i) {
            all = fits(pieceIDs[i], termWords_[begin + i]);
        }
        if (all) {
            return SearchTier::joinedTerm;
        }
    }
    const auto words = std::span<const WordID>(entryWordIDs_)
                           .subspan(entryWordStarts_[entry],
                                    entryWordStarts_[entry + 1] - entryWordStarts_[entry]);
    const bool inTerms =
        std::all_of(pieceIDs.begin(), pieceIDs.end(), [&](std::pair<WordID, WordID> range) {
            // The first id at or above the range's start settles it: below the range's end, it
            // fits. Order does not count here, and two pieces may fit the same word.
            const auto found = std::lower_bound(words.begin(), words.end(), range.first);
            return found != words.end() && *found < range.second;
        });
    return inTerms ? SearchTier::joinedWords : SearchTier::joinedKeyword;
}

std::vector<JoinedWordSearch::Match> JoinedWordSearch::search(std::string_view query) const {
    const auto wordChars = wordCharacters(query);
    std::size_t total = 0;
    for (const auto &word : wordChars) {
        total += word.size();
    }
    // Separators are not counted in `total`. The upper limit is what six of the longest words
    // could cover.
    if (total < kMinQueryLength || total > kMaxPieces * longestWordLength_) {
        return {};
    }
    for (const auto pass : {Pass::wholeWords, Pass::partialLastPiece, Pass::partialPieces}) {
        std::map<CutSize, std::vector<const Cut *>> groups;
        const auto found = cuts(wordChars, pass);
        for (const auto &cut : found) {
            // A single piece is a plain word match, not a joined one.
            if (cut.size() < 2) {
                continue;
            }
            const CutSize size{cut.size(), static_cast<std::size_t>(std::count_if(
                                               cut.begin(), cut.end(),
                                               [](const Piece &p) { return p.isPartial; }))};
            // The groups point into `found`, which must stay unchanged while they are in use.
            groups[size].push_back(&cut);
        }
        for (const auto &[size, group] : groups) {
            std::map<std::size_t, Match> matches;
            std::vector<std::pair<WordID, WordID>> pieceIDs;
            for (const auto *cut : group) {
                const auto candidates = candidateEntries(*cut);
                if (candidates.empty()) {
                    continue;
                }
                pieceIDs.clear();
                for (const auto &piece : *cut) {
                    if (piece.isPartial) {
                        pieceIDs.push_back(idsBeginningWith(piece.text));
                    } else {
                        const auto id = wordID(piece.text).value_or(kShortWord);
                        // A complete word becomes a range of one id, so `tier` treats both kinds
                        // of piece alike.
                        pieceIDs.emplace_back(id, id == kShortWord ? id : id + 1);
                    }
                }
                for (const auto entry : candidates) {
                    const auto entryTier = tier(entry, pieceIDs);
                    const auto stored = matches.find(entry);
                    // A later cut replaces a stored match just when its tier is higher; on a tie
                    // the earlier cut stays.
                    if (stored != matches.end() && stored->second.tier >= entryTier) {
                        continue;
                    }
                    Match match{entry, entryTier, {}, {}};
                    for (const auto &piece : *cut) {
                        match.words.push_back(piece.text);
                        match.isPartial.push_back(piece.isPartial);
                    }
                    matches.insert_or_assign(entry, std::move(match));
                }
            }
            // The first group with a hit ends the search, so a match in two pieces hides those
            // that need three. The map returns matches by rising entry index.
            if (!matches.empty()) {
                std::vector<Match> result;
                result.reserve(matches.size());
                for (auto &[index, match] : matches) {
                    result.push_back(std::move(match));
                }
                return result;
            }
        }
    }
    return {};
}

} // namespace tavlo
