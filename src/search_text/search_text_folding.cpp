/*
 * Turns UTF-8 text into comparable search forms and answers questions about its characters and
 * words. A search key takes one of two routes: ASCII text is lower-cased byte by byte, while other
 * text goes through `fold`, which tries a constant table first, falls back to an ICU transform,
 * and then drops Greek accents and recomposes. Splitting, counting and repetition checks rest on
 * one list of character boundaries, and the word tests on one letter-or-number check. The ICU
 * break iterator and transform are created on first need and kept per thread, so calls from
 * different threads share no mutable state.
 */
#include "search_text/search_text_folding.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include "foundation/text.h"

namespace tavlo {

namespace {

// `kPlainFolds` and `kUnchangedRanges` reproduce the output of these rules. Changing the rules
// without the tables would fold the same letter differently, depending on whether another scalar
// in the text forces the ICU route.
constexpr std::string_view kFoldingTransform = "NFKC; Latin-ASCII; Lower";
constexpr char32_t kCyrillicSmallIo = 0x0451;
constexpr char32_t kCyrillicSmallIe = 0x0435;

// Covers the Greek and Coptic block and the Greek Extended block, both ends included.
bool isGreek(char32_t scalar) {
    return (scalar >= 0x0370 && scalar <= 0x03FF) || (scalar >= 0x1F00 && scalar <= 0x1FFF);
}

// Decodes the scalar at `offset`, moving `offset` past it; invalid bytes read as U+FFFD.
char32_t nextScalar(std::string_view text, std::size_t &offset) {
    // `offset` must be below text.size(), because U8_NEXT reads the first byte without a bounds
    // check. Its index is a 32-bit signed integer, so texts have to stay below 2 GiB.
    UChar32 scalar = 0;
    auto index = static_cast<int32_t>(offset);
    U8_NEXT(reinterpret_cast<const uint8_t *>(text.data()), index,
            static_cast<int32_t>(text.size()), scalar);
    offset = static_cast<std::size_t>(index);
    // U8_NEXT reports an ill-formed sequence as a negative value. Mapping it to U+FFFD gives
    // callers a scalar that is neither a letter nor a number.
    return scalar < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(scalar);
}

// Takes the offset by value, so the caller's position does not move.
char32_t scalarAt(std::string_view text, std::size_t offset) { return nextScalar(text, offset); }

// Byte offsets where each user-perceived character starts, plus text.size() at the end. ICU break
// iterators are costly to create and not shareable between threads, so each thread keeps one.
std::vector<std::size_t> characterBoundaries(std::string_view text) {
    std::vector<std::size_t> bounds;
    if (text.empty()) {
        bounds.push_back(0);
        return bounds;
    }
    bool ascii = true;
    for (const char c : text) {
        // CR followed by LF is one user-perceived character, so a text with '\r' cannot use the
        // one-byte-per-character shortcut: "a\r\nb" has the bounds 0, 1, 3, 4.
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\r') {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        bounds.resize(text.size() + 1);
        for (std::size_t i = 0; i <= text.size(); ++i) {
            bounds[i] = i;
        }
        return bounds;
    }
    // The initialiser runs once per thread. If creation fails, the null pointer stays for the life
    // of that thread, and its later calls take the branch below.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_FAILURE(status) ? nullptr : std::move(created);
    }();
    // Without an iterator each scalar counts as a character, so a base letter and its combining
    // mark come out as two.
    if (!iterator) {
        for (std::size_t offset = 0; offset < text.size();) {
            bounds.push_back(offset);
            nextScalar(text, offset);
        }
        bounds.push_back(text.size());
        return bounds;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText *utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        // When the text cannot be opened it is treated as one single character, which still gives
        // callers a start and an end.
        utext_close(utext);
        bounds.push_back(0);
        bounds.push_back(text.size());
        return bounds;
    }
    iterator->setText(utext, status);
    for (auto position = iterator->first(); position != icu::BreakIterator::DONE;
         position = iterator->next()) {
        bounds.push_back(static_cast<std::size_t>(position));
    }
    // Detach before closing so the cached iterator never points at freed text.
    iterator->setText(icu::UnicodeString());
    utext_close(utext);
    // Callers subtract neighbouring bounds and take size() - 1 as the character count, so the list
    // has to end at text.size() even if the iteration stopped early or yielded nothing.
    if (bounds.empty() || bounds.back() != text.size()) {
        bounds.push_back(text.size());
    }
    return bounds;
}

// Looks only at the scalar at `start`, so a letter followed by combining marks is judged by its
// base letter.
bool characterIsLetterOrNumber(std::string_view text, std::size_t start) {
    return SearchTextFolding::isLetterOrNumberScalar(scalarAt(text, start));
}

// Start of the character that ends at `offset`: step back over scalars that extend a character
// (marks, joiners, variation selectors, skin-tone modifiers).
std::size_t previousCharacterStart(std::string_view text, std::size_t offset) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    auto index = static_cast<int32_t>(offset);
    while (index > 0) {
        UChar32 scalar = 0;
        U8_PREV(bytes, 0, index, scalar);
        const auto breakClass = u_getIntPropertyValue(scalar, UCHAR_GRAPHEME_CLUSTER_BREAK);
        const bool extends = breakClass == U_GCB_EXTEND || breakClass == U_GCB_ZWJ ||
                             breakClass == U_GCB_SPACING_MARK;
        if (!extends) {
            break;
        }
    }
    return static_cast<std::size_t>(index);
}

// `folded` can be longer than one character and can contain a combining mark, which `fold`
// decomposes and recomposes later. It views a string literal, so it stays valid for the whole run.
struct PlainFold {
    char32_t scalar;
    std::string_view folded;
};

// The transform's result for each scalar, sorted by scalar. Each gives the same in any
// neighbourhood of ASCII and of each other, which a test checks against the transform.
constexpr PlainFold kPlainFolds[] = {
    {0x00A0, " "},       {0x00A1, "!"},       {0x00A8, " \u0308"}, {0x00A9, "(c)"},
    {0x00AA, "a"},       {0x00AB, "<<"},      {0x00AE, "(r)"},     {0x00AF, " \u0304"},
    {0x00B1, "+/-"},     {0x00B2, "2"},       {0x00B3, "3"},       {0x00B4, " \u0301"},
    {0x00B5, "\u03BC"},  {0x00B8, " \u0327"}, {0x00B9, "1"},       {0x00BA, "o"},
    {0x00BB, ">>"},      {0x00BC, "1/4"},     {0x00BD, "1/2"},     {0x00BE, "3/4"},
    {0x00BF, "?"},       {0x00C0, "a"},       {0x00C1, "a"},       {0x00C2, "a"},
    {0x00C3, "a"},       {0x00C4, "a"},       {0x00C5, "a"},       {0x00C6, "ae"},
    {0x00C7, "c"},       {0x00C8, "e"},       {0x00C9, "e"},       {0x00CA, "e"},
    {0x00CB, "e"},       {0x00CC, "i"},       {0x00CD, "i"},       {0x00CE, "i"},
    {0x00CF, "i"},       {0x00D0, "d"},       {0x00D1, "n"},       {0x00D2, "o"},
    {0x00D3, "o"},       {0x00D4, "o"},       {0x00D5, "o"},       {0x00D6, "o"},
    {0x00D7, "*"},       {0x00D8, "o"},       {0x00D9, "u"},       {0x00DA, "u"},
    {0x00DB, "u"},       {0x00DC, "u"},       {0x00DD, "y"},       {0x00DE, "th"},
    {0x00DF, "ss"},      {0x00E0, "a"},       {0x00E1, "a"},       {0x00E2, "a"},
    {0x00E3, "a"},       {0x00E4, "a"},       {0x00E5, "a"},       {0x00E6, "ae"},
    {0x00E7, "c"},       {0x00E8, "e"},       {0x00E9, "e"},       {0x00EA, "e"},
    {0x00EB, "e"},       {0x00EC, "i"},       {0x00ED, "i"},       {0x00EE, "i"},
    {0x00EF, "i"},       {0x00F0, "d"},       {0x00F1, "n"},       {0x00F2, "o"},
    {0x00F3, "o"},       {0x00F4, "o"},       {0x00F5, "o"},       {0x00F6, "o"},
    {0x00F7, "/"},       {0x00F8, "o"},       {0x00F9, "u"},       {0x00FA, "u"},
    {0x00FB, "u"},       {0x00FC, "u"},       {0x00FD, "y"},       {0x00FE, "th"},
    {0x00FF, "y"},       {0x0100, "a"},       {0x0101, "a"},       {0x0102, "a"},
    {0x0103, "a"},       {0x0104, "a"},       {0x0105, "a"},       {0x0106, "c"},
    {0x0107, "c"},       {0x0108, "c"},       {0x0109, "c"},       {0x010A, "c"},
    {0x010B, "c"},       {0x010C, "c"},       {0x010D, "c"},       {0x010E, "d"},
    {0x010F, "d"},       {0x0110, "d"},       {0x0111, "d"},       {0x0112, "e"},
    {0x0113, "e"},       {0x0114, "e"},       {0x0115, "e"},       {0x0116, "e"},
    {0x0117, "e"},       {0x0118, "e"},       {0x0119, "e"},       {0x011A, "e"},
    {0x011B, "e"},       {0x011C, "g"},       {0x011D, "g"},       {0x011E, "g"},
    {0x011F, "g"},       {0x0120, "g"},       {0x0121, "g"},       {0x0122, "g"},
    {0x0123, "g"},       {0x0124, "h"},       {0x0125, "h"},       {0x0126, "h"},
    {0x0127, "h"},       {0x0128, "i"},       {0x0129, "i"},       {0x012A, "i"},
    {0x012B, "i"},       {0x012C, "i"},       {0x012D, "i"},       {0x012E, "i"},
    {0x012F, "i"},       {0x0130, "i"},       {0x0131, "i"},       {0x0132, "ij"},
    {0x0133, "ij"},      {0x0134, "j"},       {0x0135, "j"},       {0x0136, "k"},
    {0x0137, "k"},       {0x0138, "q"},       {0x0139, "l"},       {0x013A, "l"},
    {0x013B, "l"},       {0x013C, "l"},       {0x013D, "l"},       {0x013E, "l"},
    {0x013F, "l\u00B7"}, {0x0140, "l\u00B7"}, {0x0141, "l"},       {0x0142, "l"},
    {0x0143, "n"},       {0x0144, "n"},       {0x0145, "n"},       {0x0146, "n"},
    {0x0147, "n"},       {0x0148, "n"},       {0x0149, "'n"},      {0x014A, "n"},
    {0x014B, "n"},       {0x014C, "o"},       {0x014D, "o"},       {0x014E, "o"},
    {0x014F, "o"},       {0x0150, "o"},       {0x0151, "o"},       {0x0152, "oe"},
    {0x0153, "oe"},      {0x0154, "r"},       {0x0155, "r"},       {0x0156, "r"},
    {0x0157, "r"},       {0x0158, "r"},       {0x0159, "r"},       {0x015A, "s"},
    {0x015B, "s"},       {0x015C, "s"},       {0x015D, "s"},       {0x015E, "s"},
    {0x015F, "s"},       {0x0160, "s"},       {0x0161, "s"},       {0x0162, "t"},
    {0x0163, "t"},       {0x0164, "t"},       {0x0165, "t"},       {0x0166, "t"},
    {0x0167, "t"},       {0x0168, "u"},       {0x0169, "u"},       {0x016A, "u"},
    {0x016B, "u"},       {0x016C, "u"},       {0x016D, "u"},       {0x016E, "u"},
    {0x016F, "u"},       {0x0170, "u"},       {0x0171, "u"},       {0x0172, "u"},
    {0x0173, "u"},       {0x0174, "w"},       {0x0175, "w"},       {0x0176, "y"},
    {0x0177, "y"},       {0x0178, "y"},       {0x0179, "z"},       {0x017A, "z"},
    {0x017B, "z"},       {0x017C, "z"},       {0x017D, "z"},       {0x017E, "z"},
    {0x017F, "s"},       {0x01D0, "i"},       {0x2010, "-"},       {0x2011, "-"},
    {0x2012, "-"},       {0x2013, "-"},       {0x2014, "-"},       {0x2015, "-"},
    {0x2016, "||"},      {0x2017, " \u0333"}, {0x2018, "'"},       {0x2019, "'"},
    {0x201A, ","},       {0x201B, "'"},       {0x201C, "\""},      {0x201D, "\""},
    {0x201E, ",,"},      {0x201F, "\""},      {0x2024, "."},       {0x2025, ".."},
    {0x2026, "..."},     {0x202F, " "},       {0x2212, "-"},
};

// Scalars the transform leaves as they are.
constexpr std::pair<char32_t, char32_t> kUnchangedRanges[] = {
    {0x00B0, 0x00B0}, {0x2191, 0x2191}, {0x2193, 0x2193},   {0x2195, 0x2211},
    {0x24EB, 0x2984}, {0x300C, 0x3013}, {0x1F300, 0x1F6D7}, {0x1F900, 0x1FA53},
};

} // namespace

// An empty result has two meanings: the text was empty or vanished in the transform, or the
// transform could not be created on this thread. `fold` tells them apart only by checking whether
// its input was empty.
std::string detail::foldingTransform(std::string_view text) {
    thread_local std::unique_ptr<icu::Transliterator> transform = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> created(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8(kFoldingTransform), UTRANS_FORWARD, status));
        return U_FAILURE(status) ? nullptr : std::move(created);
    }();
    if (!transform) {
        return {};
    }
    auto string = icu::UnicodeString::fromUTF8(text);
    transform->transliterate(string);
    std::string out;
    string.toUTF8String(out);
    return out;
}

// All or nothing: the first scalar found in neither table gives nullopt, and the output so far is
// dropped. Precomposed "Crème" becomes "creme" here, but "e" followed by U+0301 is refused,
// because composing the two depends on context that a per-scalar table cannot express.
std::optional<std::string> detail::plainFoldingTransform(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const auto start = offset;
        const auto scalar = nextScalar(text, offset);
        if (scalar < 0x80) {
            out += static_cast<char>(scalar >= 'A' && scalar <= 'Z' ? scalar - 'A' + 'a' : scalar);
            continue;
        }
        // The binary search relies on `kPlainFolds` being sorted by scalar; a row out of order
        // could be missed.
        const auto row = std::lower_bound(
            std::begin(kPlainFolds), std::end(kPlainFolds), scalar,
            [](const PlainFold &fold, char32_t wanted) { return fold.scalar < wanted; });
        if (row != std::end(kPlainFolds) && row->scalar == scalar) {
            out += row->folded;
            continue;
        }
        const bool unchanged = std::any_of(
            std::begin(kUnchangedRanges), std::end(kUnchangedRanges), [scalar](const auto &range) {
                return scalar >= range.first && scalar <= range.second;
            });
        if (!unchanged) {
            return std::nullopt;
        }
        // Copies the original bytes. Ill-formed input does not get this far, since it reads as
        // U+FFFD, which is in neither table.
        out.append(text, start, offset - start);
    }
    return out;
}

// Lists the non-ASCII scalars that the table route accepts, so they can be compared with the real
// transform. Both ends of a range are included, as in the lookup.
std::vector<char32_t> detail::plainFoldingScalars() {
    std::vector<char32_t> scalars;
    for (const auto &row : kPlainFolds) {
        scalars.push_back(row.scalar);
    }
    for (const auto &[first, last] : kUnchangedRanges) {
        for (auto scalar = first; scalar <= last; ++scalar) {
            scalars.push_back(scalar);
        }
    }
    return scalars;
}

namespace {

// The transform's set-up costs about a megabyte of heap and more of the library's data, per
// thread: the catalog's own texts go without it.
std::string foldingTransliterate(std::string_view text) {
    // Tests whether there is a value, not whether the string is empty: an empty text has an empty
    // table result and must not cause the transform to be created.
    if (auto plain = detail::plainFoldingTransform(text)) {
        return std::move(*plain);
    }
    return detail::foldingTransform(text);
}

} // namespace

// The Alphabetic property is wider than the letter categories: it also includes letter-like
// numbers such as Roman numerals and many dependent vowel signs.
bool SearchTextFolding::isLetterScalar(char32_t scalar) {
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_ALPHABETIC) != 0;
}

// Numeric type covers more than decimal digits: superscripts and fractions such as "½" count as
// numbers too.
bool SearchTextFolding::isLetterOrNumberScalar(char32_t scalar) {
    return isLetterScalar(scalar) ||
           u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Every byte of a multi-byte UTF-8 sequence is 0x80 or above, so testing bytes is enough. The cast
// matters where char is signed, as those bytes would otherwise compare as negative.
bool SearchTextFolding::containsNonASCII(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// False guarantees that bytes and characters correspond one to one, which `characterCount` relies
// on. '\r' counts because it may join a following '\n'.
bool SearchTextFolding::hasMultiByteCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80 || c == '\r'; });
}

// Replaces only the ASCII hyphen, a byte that cannot occur inside a multi-byte sequence.
// `searchKey` calls it after folding, when other dashes have already become hyphens: "A–B" goes to
// "a-b" and then "a_b".
std::string SearchTextFolding::underscoringHyphens(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '-', '_');
    return out;
}

std::string SearchTextFolding::fold(std::string_view text) {
    auto transformed = foldingTransliterate(text);
    // An empty result for non-empty text usually means that no transform is available. Plain
    // lower-casing then keeps the text searchable, though accents stay in it.
    if (transformed.empty() && !text.empty()) {
        transformed = toLower(text);
    }
    // Decomposing separates marks from their base letters, so the loop can decide about each mark
    // by the letter before it.
    const auto decomposed = toNfd(transformed);
    std::string kept;
    kept.reserve(decomposed.size());
    // Marks do not change this flag, so a Greek letter loses its whole run of marks: "ά" becomes
    // "α". Marks after other scripts, or at the very start, are kept; Cyrillic "й" must not turn
    // into "и".
    bool afterGreek = false;
    for (std::size_t offset = 0; offset < decomposed.size();) {
        const auto start = offset;
        const auto scalar = nextScalar(decomposed, offset);
        if (u_charType(static_cast<UChar32>(scalar)) == U_NON_SPACING_MARK) {
            if (!afterGreek) {
                kept.append(decomposed, start, offset - start);
            }
            continue;
        }
        afterGreek = isGreek(scalar);
        kept.append(decomposed, start, offset - start);
    }
    const auto composed = toNfc(kept);
    std::u32string points = codePoints(composed);
    // Has to follow the recomposition, because until then "ё" is "е" plus a separate mark and
    // would not be found. Lower-casing came earlier, so the small letter is enough: "Ёж" becomes
    // "еж".
    std::replace(points.begin(), points.end(), kCyrillicSmallIo, kCyrillicSmallIe);
    return fromCodePoints(points);
}

std::string SearchTextFolding::searchKey(std::string_view text) {
    if (containsNonASCII(text)) {
        return underscoringHyphens(fold(text));
    }
    // On ASCII the full fold could only lower-case, so this gives the same key without touching
    // ICU: "Thumbs-Up" becomes "thumbs_up".
    std::string lowered(text);
    for (auto &c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return underscoringHyphens(lowered);
}

// Unlike `searchKey`, this keeps accents: "É-A" gives "é_a" here and "e_a" there.
// `MatchVerdict::isLiteralMatch` uses that difference to prefer terms that hold the text as typed.
std::string SearchTextFolding::literalForm(std::string_view text) {
    return underscoringHyphens(toLower(toNfc(text)));
}

// Compares bytes and folds nothing, so both texts must already be in the same form. A word starts
// at the beginning of the text or after a character that is neither letter nor number; "up" is
// therefore found in "thumbs_up", but "cat" is not found in "concatenate".
bool SearchTextFolding::containsAtWordStart(std::string_view needle, std::string_view text,
                                            bool wholeWord) {
    if (needle.empty() || text.empty()) {
        return false;
    }
    std::size_t from = 0;
    while (from <= text.size()) {
        const auto found = text.find(needle, from);
        if (found == std::string_view::npos) {
            return false;
        }
        // One character on from the occurrence's start.
        auto next = found;
        nextScalar(text, next);
        // Moves on by one scalar, not by the needle's length, so overlapping occurrences are
        // tried. In "xa a a" the needle "a a" is rejected at 1, after "x", and accepted at 3;
        // skipping three bytes would miss it.
        from = next;
        if (found > 0 && characterIsLetterOrNumber(text, previousCharacterStart(text, found))) {
            continue;
        }
        const auto end = found + needle.size();
        // With `wholeWord`, "ice" fits "ice_cream" but not "iced". An occurrence that reaches the
        // end of the text needs no check.
        if (wholeWord && end < text.size() && characterIsLetterOrNumber(text, end)) {
            continue;
        }
        return true;
    }
    return false;
}

std::set<char32_t> SearchTextFolding::wordStartScalars(std::string_view text) {
    std::set<char32_t> scalars;
    const auto bounds = characterBoundaries(text);
    bool atWordStart = true;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const auto scalar = scalarAt(text, bounds[i]);
        if (atWordStart) {
            scalars.insert(scalar);
        }
        // A separator leaves the flag set, so a second separator in a row is inserted as well:
        // "ice cream" gives i and c, while "(a" gives both "(" and "a".
        atWordStart = !isLetterOrNumberScalar(scalar);
    }
    return scalars;
}

// Finds the shortest unit of one to three characters that repeats through the whole text. The last
// repeat may be cut short: "haha" and "hahah" both give "ha". Any character that is neither letter
// nor number rules the text out, so "!!!" gives nothing.
std::optional<std::string> SearchTextFolding::repetitionPattern(std::string_view text) {
    const auto chars = characters(text);
    if (chars.empty()) {
        return std::nullopt;
    }
    for (const auto &c : chars) {
        if (!isLetterOrNumberScalar(scalarAt(c, 0))) {
            return std::nullopt;
        }
    }
    // Indexed by unit length, so the entry at 0 is never read. A single character must occur three
    // times, while longer units need two full rounds: "aa" is no pattern, "aaa" is.
    constexpr std::size_t kMinimumLength[] = {0, 3, 4, 6};
    // Shorter units go first, so "aaaa" yields "a" and not "aa".
    for (std::size_t unit = 1; unit <= 3; ++unit) {
        if (chars.size() < kMinimumLength[unit]) {
            continue;
        }
        bool fits = true;
        for (std::size_t i = unit; i < chars.size() && fits; ++i) {
            fits = chars[i] == chars[i % unit];
        }
        if (fits) {
            std::string pattern;
            for (std::size_t i = 0; i < unit; ++i) {
                pattern += chars[i];
            }
            return pattern;
        }
    }
    return std::nullopt;
}

// Returns one representative for all rotations of the unit, the least in byte order, so texts that
// start at different points of the same repetition compare equal: "haha" has the unit "ha" and
// "ahah" the unit "ah", and both give "ah".
std::optional<std::string> SearchTextFolding::patternRotations(std::string_view text) {
    const auto unit = repetitionPattern(text);
    if (!unit) {
        return std::nullopt;
    }
    const auto chars = characters(*unit);
    std::optional<std::string> least;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        std::string rotation;
        for (std::size_t j = 0; j < chars.size(); ++j) {
            rotation += chars[(i + j) % chars.size()];
        }
        if (!least || rotation < *least) {
            least = std::move(rotation);
        }
    }
    return least;
}

// Joining the returned pieces in order gives back the input, byte for byte.
std::vector<std::string> SearchTextFolding::characters(std::string_view text) {
    std::vector<std::string> out;
    if (text.empty()) {
        return out;
    }
    const auto bounds = characterBoundaries(text);
    out.reserve(bounds.size() - 1);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        out.emplace_back(text.substr(bounds[i], bounds[i + 1] - bounds[i]));
    }
    return out;
}

std::size_t SearchTextFolding::characterCount(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    if (!hasMultiByteCharacter(text)) {
        return text.size();
    }
    return characterBoundaries(text).size() - 1;
}

// Empty text gives 0, the same value as a text that begins with a NUL byte.
char32_t SearchTextFolding::firstScalar(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    return scalarAt(text, 0);
}

} // namespace tavlo
