/*
 * Prepares texts for comparison and scores a query against a term by trying rules from strict to
 * loose: equal, prefix, both again without separators, then typing mistakes. The first rule that
 * fits decides. A mistake has to pass two gates, a bounded number of edits and a bounded cost on
 * the keyboard, and cheap checks on length and characters run before either. Comparison works on
 * bytes when both texts are single-byte and otherwise on character numbers, whose numbers for
 * clusters come from one locked table shared by the process. Scratch buffers belong to each
 * thread, so a view into them must not be kept.
 */
#include "search/fuzzy_matcher.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "foundation/text.h"
#include "search_text/search_text_folding.h"

namespace tavlo {
namespace {

// Whether more than `count` bits are set; cheaper than a population count where the hardware has
// none.
inline bool hasMoreBitsThan(std::uint64_t bits, int count) {
    // Each pass removes the lowest set bit, so a bit left after `count` passes proves there were
    // more. 0b10110 with a count of 2 ends as 0b10000.
    for (int i = 0; i < count && bits != 0; ++i) {
        bits &= bits - 1;
    }
    return bits != 0;
}

// The four rules without edits rank strictly in this order before a term's weight is applied. The
// weight can reorder matches of different terms.
constexpr double kExactScore = 1.0;
constexpr double kPrefixScore = 0.95;
constexpr double kExactIgnoringSeparatorsScore = 0.9;
constexpr double kPrefixIgnoringSeparatorsScore = 0.85;
constexpr int kEditCost = 100;
// The limit where one edit is allowed; `kCostLimit` applies where two are. An insertion costs 100
// and passes both, two insertions cost 200 and pass only the wider one.
constexpr int kOneEditCostLimit = 150;
constexpr int kCostLimit = 250;
// One past the last Unicode code point, so a cluster's number cannot be mistaken for a scalar.
constexpr char32_t kFirstInternedCharacter = 0x110000;

// Clusters of more than one scalar get numbers of their own so that every character compares as one
// number. Shared by every thread that prepares text.
class ClusterTable {
public:
    char32_t idFor(std::string_view cluster) {
        // Held over both the search and the insertion, so two threads meeting the same new cluster
        // get one number.
        const std::lock_guard lock(mutex_);
        const auto found = ids_.find(std::string(cluster));
        if (found != ids_.end()) {
            return found->second;
        }
        // The number is the position in `clusters_` plus the base: the first cluster gets
        // 0x110000, the next 0x110001. Entries are not removed, because prepared texts keep these
        // numbers and `textFor` has to find them again.
        const auto id = static_cast<char32_t>(kFirstInternedCharacter + clusters_.size());
        clusters_.emplace_back(cluster);
        ids_.emplace(std::string(cluster), id);
        return id;
    }
    std::string textFor(char32_t id) {
        const std::lock_guard lock(mutex_);
        const auto index = static_cast<std::size_t>(id - kFirstInternedCharacter);
        return index < clusters_.size() ? clusters_[index] : std::string();
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, char32_t> ids_; // guarded by mutex_
    std::vector<std::string> clusters_;             // guarded by mutex_
};

ClusterTable &clusterTable() {
    static ClusterTable table;
    return table;
}

// Turns a character number back into text, for keyboard costs that cannot be asked by code point.
std::string characterText(char32_t id) {
    return id >= kFirstInternedCharacter ? clusterTable().textFor(id) : fromCodePoint(id);
}

} // namespace

// One number per user-perceived character; a carriage return and line feed read as a line feed.
std::u32string FuzzyMatcher::characterIDs(std::string_view text) {
    const auto scalars = codePoints(text);
    // When no scalar has a property that could join it to a neighbour, the scalars already are the
    // characters and the break iterator is not needed. A carriage return has such a property, so
    // it takes the long way.
    const bool everyScalarStandsAlone = std::all_of(scalars.begin(), scalars.end(), [](char32_t c) {
        return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK) ==
               U_GCB_OTHER;
    });
    if (everyScalarStandsAlone) {
        return scalars;
    }
    // An iterator holds the text it is walking, so each thread has its own. It is made once; if
    // that fails the thread stays without one and reads each scalar as a character.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    std::u32string ids;
    if (!iterator) {
        return scalars;
    }
    const auto unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The iterator goes on reading `unicode`, which therefore has to live until the loop ends.
    iterator->setText(unicode);
    auto start = iterator->first();
    for (auto end = iterator->next(); end != icu::BreakIterator::DONE;
         start = end, end = iterator->next()) {
        std::string cluster;
        // The conversion appends to its target, hence a fresh string for each cluster.
        unicode.tempSubStringBetween(start, end).toUTF8String(cluster);
        const auto clusterScalars = codePoints(cluster);
        // A lone scalar keeps its own number, so a plain "a" is 0x61 here as well as on the fast
        // path. An "a" with a combining mark that stays separate gets a number from the table.
        if (clusterScalars.size() == 1) {
            ids.push_back(clusterScalars.front());
        } else if (cluster == "\r\n") {
            ids.push_back(U'\n');
        } else {
            ids.push_back(clusterTable().idFor(cluster));
        }
    }
    return ids;
}

std::size_t FuzzyMatcher::characterCount(std::string_view text) {
    return SearchTextFolding::characterCount(text);
}

namespace {

// Filters the numbered characters, while `strippingSeparators` filters bytes by `separators`. Both
// have to name the same characters, or the stripped text and its characters would disagree.
bool isSeparator(char32_t c) { return c == U'_' || c == U'-' || c == U' ' || c == U'.'; }

// Different characters may share a bit. A mask comparison can thus overlook a difference but not
// invent one, which is what lets `editMatch` reject by it.
std::uint64_t maskBit(char32_t c) {
    // ASCII letters and digits get buckets of their own; other characters spread by a
    // multiplicative hash.
    const auto bucket =
        c < 0x80 ? (c & 63u) : ((static_cast<std::uint32_t>(c) * 2654435761u) >> 26);
    // Both forms give 0 to 63: the shift leaves the top 6 of 32 bits, and the letter a, 0x61,
    // gives 33. The shift here therefore stays inside the 64-bit mask.
    return std::uint64_t{1} << bucket;
}

// Records which characters occur, not how often: "aab" and "ab" have the same mask.
template <class CharT> std::uint64_t characterMask(std::basic_string_view<CharT> text) {
    std::uint64_t mask = 0;
    for (const auto c : text) {
        mask |= maskBit(static_cast<char32_t>(c));
    }
    return mask;
}

using Bytes = std::basic_string_view<unsigned char>;

Bytes bytesOf(std::string_view text) {
    return Bytes(reinterpret_cast<const unsigned char *>(text.data()), text.size());
}

// Runs `body` on the two compared texts with one element type: bytes when both texts are
// single-byte, character numbers otherwise (a single-byte side is widened).
template <class Body>
auto withCompared(const FuzzyMatcher::TextView &query, const FuzzyMatcher::TextView &term,
                  bool stripped, Body &&body) {
    const auto queryText = stripped ? query.stripped : query.normalized;
    const auto termText = stripped ? term.stripped : term.normalized;
    if (query.isSingleByte && term.isSingleByte) {
        return body(bytesOf(queryText), bytesOf(termText));
    }
    // Kept between calls to reuse their storage. `body` must not hold on to the views, since a
    // later call on this thread may refill the buffers.
    thread_local std::u32string widenedQuery;
    thread_local std::u32string widenedTerm;
    std::u32string_view queryCharacters;
    std::u32string_view termCharacters;
    if (query.isSingleByte) {
        // Widening byte by byte is right because a single-byte text holds only ASCII, where the
        // byte equals the character number.
        widenedQuery.assign(queryText.begin(), queryText.end());
        queryCharacters = widenedQuery;
    } else {
        queryCharacters = stripped ? query.strippedCharacters : query.normalizedCharacters;
    }
    if (term.isSingleByte) {
        widenedTerm.assign(termText.begin(), termText.end());
        termCharacters = widenedTerm;
    } else {
        termCharacters = stripped ? term.strippedCharacters : term.normalizedCharacters;
    }
    return body(queryCharacters, termCharacters);
}

template <class CharT>
bool beginsWith(std::basic_string_view<CharT> text, std::basic_string_view<CharT> prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Whether the term begins with the query, character by character. Bytes decide most cases: a query
// with a character beyond ASCII never begins a pure-ASCII term, and a byte mismatch is final.
bool termBeginsWithQuery(const FuzzyMatcher::TextView &query, const FuzzyMatcher::TextView &term,
                         bool stripped) {
    const auto queryText = stripped ? query.stripped : query.normalized;
    const auto termText = stripped ? term.stripped : term.normalized;
    // In UTF-8 a prefix by characters is also a prefix by bytes, apart from a line break read as
    // one character, so a mismatch here ends the test early.
    if (!termText.starts_with(queryText)) {
        return false;
    }
    if (query.isSingleByte && term.isSingleByte) {
        return true;
    }
    // The bytes agree; a cluster of the term may still run past the query's last character.
    return withCompared(query, term, stripped, [](auto q, auto t) { return beginsWith(t, q); });
}

// Counts the insertions, deletions, substitutions and swaps of two neighbours that turn one text
// into the other, or gives nothing once the count passes `bound`. "caht" and "chat" are one swap
// apart. Only three rows of the table are kept: the one being filled, the one before, and the one
// before that for swaps.
template <class CharT>
std::optional<int> boundedDistance(std::basic_string_view<CharT> a, std::basic_string_view<CharT> b,
                                   int bound) {
    const auto n = static_cast<int>(a.size());
    const auto m = static_cast<int>(b.size());
    // Each edit changes the length by at most one, so a larger difference in length already
    // settles the answer.
    if (bound < 0 || std::abs(n - m) > bound) {
        return std::nullopt;
    }
    if (n == 0 || m == 0) {
        const auto other = std::max(n, m);
        return other > bound ? std::nullopt : std::optional<int>(other);
    }
    thread_local std::vector<int> storage;
    storage.assign(static_cast<std::size_t>(3 * (m + 1)), 0);
    int *twoBack = storage.data();
    int *previous = twoBack + (m + 1);
    int *current = previous + (m + 1);
    for (int j = 0; j <= m; ++j) {
        // Against an empty beginning of `a`, the first j characters of `b` cost j insertions.
        previous[j] = j;
    }
    for (int i = 1; i <= n; ++i) {
        current[0] = i;
        int rowMinimum = i;
        for (int j = 1; j <= m; ++j) {
            const bool same = a[i - 1] == b[j - 1];
            int value =
                std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
            // A swap starts from the cell before both characters, two rows and two columns back.
            // For "ab" and "ba" that cell holds 0, so the result is 1 where two substitutions
            // would give 2.
            if (i >= 2 && j >= 2 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                value = std::min(value, twoBack[j - 2] + 1);
            }
            current[j] = value;
            rowMinimum = std::min(rowMinimum, value);
        }
        // Later rows cannot fall below this minimum. Even a swap that reads two rows back costs as
        // much as deleting one character from the same starting cell, and that result is in this
        // row.
        if (rowMinimum > bound) {
            return std::nullopt;
        }
        // After both swaps the finished row is `previous`, the row before it is `twoBack`, and the
        // oldest row is free to be overwritten. The final answer is therefore read from
        // `previous`.
        std::swap(twoBack, previous);
        std::swap(previous, current);
    }
    const auto distance = previous[m];
    return distance > bound ? std::nullopt : std::optional<int>(distance);
}

// Whether the query is the term drawn out by one or two repeated characters. "cooool" matches
// "cool": the walk takes c, o, o, lets two more o pass as repeats, then takes l. Shorter terms
// than two characters do not qualify.
template <class CharT>
bool elongation(std::basic_string_view<CharT> query, std::basic_string_view<CharT> term) {
    const auto q = query.size();
    const auto t = term.size();
    if (t < 2 || (q != t + 1 && q != t + 2)) {
        return false;
    }
    // The last two characters typed once more as a pair, as "hahaha" for "haha". The walk below
    // would refuse this, since the extra h does not repeat the a before it.
    if (q == t + 2 && query.substr(0, t) == term && query[t] == term[t - 2] &&
        query[t + 1] == term[t - 1]) {
        return true;
    }
    std::size_t p = 0;
    for (const auto c : query) {
        if (p < t && c == term[p]) {
            ++p;
        } else if (p == 0) {
            // No character of the term has been met yet, so there is none to repeat and `term[p -
            // 1]` would not exist.
            return false;
        } else if (c != term[p - 1]) {
            return false;
        }
    }
    // The query may run out before the term does: "caaa" for "cat" repeats the a twice but never
    // reaches the t.
    return p == t;
}

int substitution(const KeyboardProximity &keyboard, unsigned char typed, unsigned char intended) {
    return typed == intended ? 0 : keyboard.asciiCost(typed, intended);
}

int substitution(const KeyboardProximity &keyboard, char32_t typed, char32_t intended) {
    if (typed == intended) {
        return 0;
    }
    // Numbers from the cluster table are not code points, so such a pair is compared by its text
    // instead.
    if (typed < kFirstInternedCharacter && intended < kFirstInternedCharacter) {
        return keyboard.substitutionCost(typed, intended);
    }
    return keyboard.substitutionCost(characterText(typed), characterText(intended));
}

// The same table as `boundedDistance`, in hundredths of an edit: insertions, deletions and swaps
// cost 100, a substitution what the keyboard says. The arguments are not interchangeable, since
// the query is what was typed and the term what was meant. The cheapest path may differ from the
// one with fewest edits: a substitution dearer than 200 gives way to a deletion and an insertion.
template <class CharT>
std::optional<int> weightedCost(const KeyboardProximity &keyboard,
                                std::basic_string_view<CharT> query,
                                std::basic_string_view<CharT> term, int bound) {
    const auto n = static_cast<int>(query.size());
    const auto m = static_cast<int>(term.size());
    if (n == 0 || m == 0) {
        const auto cost = kEditCost * std::max(n, m);
        return cost > bound ? std::nullopt : std::optional<int>(cost);
    }
    thread_local std::vector<int> storage;
    storage.assign(static_cast<std::size_t>(3 * (m + 1)), 0);
    int *twoBack = storage.data();
    int *previous = twoBack + (m + 1);
    int *current = previous + (m + 1);
    for (int j = 0; j <= m; ++j) {
        previous[j] = kEditCost * j;
    }
    for (int i = 1; i <= n; ++i) {
        current[0] = kEditCost * i;
        int rowMinimum = current[0];
        for (int j = 1; j <= m; ++j) {
            int value =
                std::min({previous[j] + kEditCost, current[j - 1] + kEditCost,
                          previous[j - 1] + substitution(keyboard, query[i - 1], term[j - 1])});
            if (i >= 2 && j >= 2 && query[i - 1] == term[j - 2] && query[i - 2] == term[j - 1]) {
                value = std::min(value, twoBack[j - 2] + kEditCost);
            }
            current[j] = value;
            rowMinimum = std::min(rowMinimum, value);
        }
        // Stopping here is right as long as the keyboard gives no negative cost, because then no
        // later row can become cheaper.
        if (rowMinimum > bound) {
            return std::nullopt;
        }
        std::swap(twoBack, previous);
        std::swap(previous, current);
    }
    const auto cost = previous[m];
    return cost > bound ? std::nullopt : std::optional<int>(cost);
}

FuzzyMatcher::PreparedTerm makeTerm(std::string_view text, FuzzyMatchField field, double weight) {
    return FuzzyMatcher::PreparedTerm{FuzzyMatcher::PreparedText(text), field, weight};
}

} // namespace

FuzzyMatcher::PreparedText::PreparedText(std::string_view raw) : PreparedText(PreparedQuery(raw)) {}

// `stripped` is made from `normalized`, so `normalized` has to be declared before it in the class.
FuzzyMatcher::PreparedText::PreparedText(const PreparedQuery &query)
    : text(query.text), normalized(query.key), stripped(strippingSeparators(normalized)) {
    // A carriage return is kept off the byte path because together with a line feed it reads as
    // one character, and byte sizes would count two.
    isSingleByte = std::none_of(normalized.begin(), normalized.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || byte == '\r';
    });
    // On this path the character vectors stay empty and the sizes in bytes are the lengths.
    // `withCompared` widens the bytes if the other text needs numbers.
    if (isSingleByte) {
        normalizedLength = static_cast<int>(normalized.size());
        strippedLength = static_cast<int>(stripped.size());
        normalizedMask = characterMask(bytesOf(normalized));
        strippedMask = characterMask(bytesOf(stripped));
        return;
    }
    normalizedCharacters = characterIDs(normalized);
    strippedCharacters.reserve(normalizedCharacters.size());
    // Separators are filtered from the characters already found, which saves splitting the
    // stripped text into clusters again.
    for (const auto c : normalizedCharacters) {
        if (!isSeparator(c)) {
            strippedCharacters.push_back(c);
        }
    }
    normalizedLength = static_cast<int>(normalizedCharacters.size());
    strippedLength = static_cast<int>(strippedCharacters.size());
    normalizedMask = characterMask(std::u32string_view(normalizedCharacters));
    strippedMask = characterMask(std::u32string_view(strippedCharacters));
    // Cluster numbers lie above 0x80 and are counted too, each as one character.
    const auto beyondAscii = [](const std::u32string &characters) {
        return static_cast<int>(std::count_if(characters.begin(), characters.end(),
                                              [](char32_t c) { return c >= 0x80; }));
    };
    normalizedBeyondAscii = beyondAscii(normalizedCharacters);
    strippedBeyondAscii = beyondAscii(strippedCharacters);
}

FuzzyMatcher::FuzzyMatcher() : FuzzyMatcher(Config{}, KeyboardProximity::qwerty()) {}

// A null keyboard is replaced by the QWERTY one, since `editMatch` and `typoCost` dereference
// `keyboard_` without a test.
FuzzyMatcher::FuzzyMatcher(Config config, std::shared_ptr<const KeyboardProximity> keyboard)
    : config_(config), keyboard_(keyboard ? std::move(keyboard) : KeyboardProximity::qwerty()) {}

std::string FuzzyMatcher::strippingSeparators(std::string_view text) {
    // Separators are single ASCII bytes, which never occur inside a longer UTF-8 sequence.
    std::string result;
    result.reserve(text.size());
    for (const auto c : text) {
        if (separators.find(c) == std::string_view::npos) {
            result.push_back(c);
        }
    }
    return result;
}

// Keeps the address of `emoji`, so the emoji has to outlive the result. The terms go in as label,
// tags, shortcodes, and that order matters: `bestMatch` lets the earlier term win a tie, so a name
// is preferred to an equal tag.
FuzzyMatcher::PreparedEmoji FuzzyMatcher::prepare(const Emoji &emoji) {
    PreparedEmoji prepared;
    prepared.emoji = &emoji;
    prepared.terms.reserve(1 + emoji.tags.size() + emoji.shortcodes.size());
    prepared.terms.push_back(makeTerm(emoji.label, Field::name, 1.0));
    for (const auto &tag : emoji.tags) {
        prepared.terms.push_back(makeTerm(tag, Field::tag, 1.0));
    }
    // Colons are dropped wherever they stand, so ":cat:" is matched as "cat".
    for (const auto &shortcode : emoji.shortcodes) {
        std::string withoutColons;
        withoutColons.reserve(shortcode.size());
        for (const auto c : shortcode) {
            if (c != ':') {
                withoutColons.push_back(c);
            }
        }
        prepared.terms.push_back(makeTerm(withoutColons, Field::shortcode, kShortcodeWeight));
    }
    return prepared;
}

// Added after the terms already there, which therefore win ties. Shortcodes are taken as given
// here, with no colons removed. An empty label is left out; an empty tag would become a term that
// `firstRule` refuses.
void FuzzyMatcher::appendLocalizedTerms(PreparedEmoji &prepared, const std::string &label,
                                        std::span<const std::string> tags,
                                        std::span<const std::string> shortcodes) {
    if (!label.empty()) {
        prepared.terms.push_back(makeTerm(label, Field::name, 1.0));
    }
    for (const auto &tag : tags) {
        prepared.terms.push_back(makeTerm(tag, Field::tag, 1.0));
    }
    for (const auto &shortcode : shortcodes) {
        prepared.terms.push_back(makeTerm(shortcode, Field::shortcode, kShortcodeWeight));
    }
}

// Borrows the strings and characters, so the view must not outlive this text. The values are given
// by position and have to follow the order of TextView's members.
FuzzyMatcher::TextView FuzzyMatcher::PreparedText::view() const {
    return TextView{text,
                    normalized,
                    stripped,
                    normalizedCharacters,
                    strippedCharacters,
                    normalizedLength,
                    strippedLength,
                    isSingleByte,
                    normalizedMask,
                    strippedMask,
                    normalizedBeyondAscii,
                    strippedBeyondAscii};
}

std::optional<FuzzyMatcher::EditMatch> FuzzyMatcher::editMatch(const PreparedText &query,
                                                               const PreparedText &term,
                                                               bool ignoringSeparators) const {
    return editMatch(query.view(), term.view(), ignoringSeparators);
}

// Rejects by length and by character sets before running the edit tables, then asks for both an
// acceptable number of edits and an acceptable cost. The order puts the cheap tests first; each of
// them refuses only pairs the distance would refuse as well.
std::optional<FuzzyMatcher::EditMatch> FuzzyMatcher::editMatch(const TextView &query,
                                                               const TextView &term,
                                                               bool ignoringSeparators) const {
    const auto maximum = config_.maxEditDistance;
    const auto queryLength = ignoringSeparators ? query.strippedLength : query.normalizedLength;
    const auto termLength = ignoringSeparators ? term.strippedLength : term.normalizedLength;
    // FuzzyCatalogue limits its candidates by the same 2, so the two caps have to be raised
    // together.
    const auto ceiling = std::min(maximum, 2);
    // Cheap bounds first: every edit changes the length by at most one and brings in or removes at
    // most one distinct character.
    if (ceiling < 1 || std::abs(queryLength - termLength) > ceiling) {
        return std::nullopt;
    }
    const auto queryMask = ignoringSeparators ? query.strippedMask : query.normalizedMask;
    const auto termMask = ignoringSeparators ? term.strippedMask : term.normalizedMask;
    // Both directions are tested because a substitution shows up in each: "cat" lacks the u of
    // "cut", and "cut" lacks the a of "cat".
    if (hasMoreBitsThan(queryMask & ~termMask, ceiling) ||
        hasMoreBitsThan(termMask & ~queryMask, ceiling)) {
        return std::nullopt;
    }
    // Every character beyond ASCII is missing from a pure-ASCII text and needs an edit of its own.
    const auto queryBeyondAscii =
        ignoringSeparators ? query.strippedBeyondAscii : query.normalizedBeyondAscii;
    const auto termBeyondAscii =
        ignoringSeparators ? term.strippedBeyondAscii : term.normalizedBeyondAscii;
    if ((term.isSingleByte && queryBeyondAscii > ceiling) ||
        (query.isSingleByte && termBeyondAscii > ceiling)) {
        return std::nullopt;
    }
    return withCompared(query, term, ignoringSeparators,
                        [&](auto queryText, auto termText) -> std::optional<EditMatch> {
                            // The lengths without separators set the allowance even when the full
                            // keys are compared, so separators earn no extra edits. "a-b-c-" has
                            // six characters but counts as three and gets one edit.
                            const auto ls = query.strippedLength;
                            const auto ts = term.strippedLength;
                            int allowed = 0;
                            // Drawn-out words come first because they may have two edits at any
                            // length. Otherwise "ct" may find "cat" with one, other queries of up
                            // to two characters get none, three to five get one, and longer ones
                            // two. `maxEditDistance` can lower each of these.
                            if (elongation(queryText, termText)) {
                                allowed = std::min(maximum, 2);
                            } else if (ls == 2 && ts == 3) {
                                allowed = std::min(maximum, 1);
                            } else if (ls <= 2) {
                                allowed = 0;
                            } else if (ls <= 5) {
                                allowed = std::min(maximum, 1);
                            } else {
                                allowed = std::min(maximum, 2);
                            }
                            const auto distance = boundedDistance(queryText, termText, allowed);
                            if (!distance) {
                                return std::nullopt;
                            }
                            // The limit follows the edits allowed, not those found. A single
                            // substitution costing 180 is refused in a four-character query but
                            // accepted in a six-character one if two edits are allowed.
                            const auto limit = allowed == 1 ? kOneEditCostLimit : kCostLimit;
                            const auto cost = weightedCost(*keyboard_, queryText, termText, limit);
                            if (!cost) {
                                return std::nullopt;
                            }
                            // A six-character query with a cost of 100 scores 0.8 - 0.2 + 0.1 =
                            // 0.7; with a cost of 250 it scores 0.4. The clamp keeps the result
                            // between 0 and 1.
                            const auto base = 0.8 + 0.2 * (static_cast<double>(*cost) / -100.0);
                            const auto bonus =
                                std::min(static_cast<double>(queryText.size()) / 10.0, 0.1);
                            const auto score = std::clamp(base + bonus, 0.0, 1.0);
                            return EditMatch{*distance, *cost, score};
                        });
}

// Returns the first rule that fits, so the order of the tests is the ranking. `cost` is filled
// only for edits, and `termMatch` uses that to tell a typing mistake from the other rules. An
// empty key on either side matches nothing.
std::optional<FuzzyMatcher::RuleOutcome>
FuzzyMatcher::firstRule(const TextView &query, const TextView &term, bool allowingEdits) const {
    if (query.normalized.empty() || term.normalized.empty()) {
        return std::nullopt;
    }
    if (query.normalized == term.normalized) {
        return RuleOutcome{Rule{Rule::Kind::exact}, kExactScore, std::nullopt};
    }
    if (termBeginsWithQuery(query, term, false)) {
        return RuleOutcome{Rule{Rule::Kind::prefix}, kPrefixScore, std::nullopt};
    }
    // A query of separators alone would otherwise begin every term.
    if (config_.stripSeparators && !query.stripped.empty()) {
        // "thumbs-up" and "thumbs up" meet here: their keys differ, but both strip to "thumbsup",
        // for a score of 0.9.
        if (query.stripped == term.stripped) {
            return RuleOutcome{Rule{Rule::Kind::exactIgnoringSeparators},
                               kExactIgnoringSeparatorsScore, std::nullopt};
        }
        if (termBeginsWithQuery(query, term, true)) {
            return RuleOutcome{Rule{Rule::Kind::prefixIgnoringSeparators},
                               kPrefixIgnoringSeparatorsScore, std::nullopt};
        }
    }
    if (!allowingEdits) {
        return std::nullopt;
    }
    // The comparison without separators goes first, and its result is returned without trying the
    // full keys, even if those would score higher.
    if (config_.stripSeparators) {
        if (const auto match = editMatch(query, term, true)) {
            return RuleOutcome{Rule::editsRule(match->edits, true), match->score, match->cost};
        }
    }
    if (const auto match = editMatch(query, term, false)) {
        return RuleOutcome{Rule::editsRule(match->edits, false), match->score, match->cost};
    }
    return std::nullopt;
}

std::optional<FuzzyMatcher::EmojiMatch> FuzzyMatcher::termMatch(const PreparedText &query,
                                                                const PreparedTerm &term,
                                                                bool allowingEdits) const {
    return termMatch(query.view(), term.text.view(), term.field, term.weight, allowingEdits);
}

std::optional<FuzzyMatcher::EmojiMatch> FuzzyMatcher::termMatch(const TextView &query,
                                                                const TextView &term, Field field,
                                                                double weight,
                                                                bool allowingEdits) const {
    const auto outcome = firstRule(query, term, allowingEdits);
    if (!outcome) {
        return std::nullopt;
    }
    Reason reason{field, outcome->rule, std::nullopt};
    if (outcome->cost) {
        // The keyboard the cost was measured with goes along, shared by pointer, so the reason
        // stays valid after the matcher is gone.
        reason.typo = TypoEvidence{*outcome->cost, keyboard_};
    }
    // The term's text is copied because `term` only borrows it. It is the `text` as prepared, not
    // the key that was compared.
    return EmojiMatch{outcome->score * weight, std::string(term.text), std::move(reason)};
}

// Tries all terms without stopping early, since a later term may match by a stricter rule than an
// earlier one.
std::optional<FuzzyMatcher::EmojiMatch> FuzzyMatcher::bestMatch(const PreparedText &query,
                                                                const PreparedEmoji &emoji,
                                                                bool allowingEdits) const {
    std::optional<EmojiMatch> best;
    const auto queryView = query.view();
    for (const auto &term : emoji.terms) {
        auto match = termMatch(queryView, term.text.view(), term.field, term.weight, allowingEdits);
        // Of equal scores the earlier term stays.
        if (match && (!best || match->score > best->score)) {
            best = std::move(match);
        }
    }
    return best;
}

// Asks `firstRule` directly, so no reason is built and no text copied, and weights play no part.
bool FuzzyMatcher::matchesWithoutEdits(const PreparedText &query,
                                       const PreparedEmoji &emoji) const {
    const auto queryView = query.view();
    return std::any_of(emoji.terms.begin(), emoji.terms.end(), [&](const PreparedTerm &term) {
        return firstRule(queryView, term.text.view(), false).has_value();
    });
}

std::optional<int> FuzzyMatcher::boundedEditDistance(std::u32string_view a, std::u32string_view b,
                                                     int bound) {
    return boundedDistance(a, b, bound);
}

bool FuzzyMatcher::isElongation(std::u32string_view query, std::u32string_view term) {
    return elongation(query, term);
}

// Uses the wider limit of 250 whatever the lengths, so it can give a cost for a pair that
// `editMatch` refuses.
std::optional<int> FuzzyMatcher::typoCost(std::u32string_view query,
                                          std::u32string_view term) const {
    return weightedCost(*keyboard_, query, term, kCostLimit);
}

} // namespace tavlo
