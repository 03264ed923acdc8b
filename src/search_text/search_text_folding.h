#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo {

// The one normalisation behind every comparison of typed text with emoji names, keywords, aliases
// and learned choices, so that Café, cafe and CAFE meet, Greek and Cyrillic spellings with and
// without accents meet, and "-" and "_" are interchangeable. Pure functions of UTF-8 text; empty
// text gives empty or negative answers, never an error. Any thread.
class SearchTextFolding {
public:
    SearchTextFolding() = delete;

    // The form keys are stored and compared in: the fold for text with a non-ASCII byte, else plain
    // ASCII lower case; then "-" becomes "_". Not trimmed; spaces and other punctuation stay.
    [[nodiscard]] static std::string searchKey(std::string_view text);
    [[nodiscard]] static bool containsNonASCII(std::string_view text);
    [[nodiscard]] static std::string underscoringHyphens(std::string_view text);
    // "NFKC; Latin-ASCII; Lower", then accents on Greek letters removed (other scripts keep their
    // marks, so й stays й) and ё read as е.
    [[nodiscard]] static std::string fold(std::string_view text);
    // NFC, lower case, "-" to "_": no accent removal, to tell folded matches from literal ones.
    [[nodiscard]] static std::string literalForm(std::string_view text);
    // Whether `needle` occurs in `text` where a word starts (and, with `wholeWord`, also ends).
    // Words are separated by characters that are neither letters nor numbers.
    [[nodiscard]] static bool containsAtWordStart(std::string_view needle, std::string_view text,
                                                  bool wholeWord);
    // First scalar of the first character and of every character after a non-letter, non-number.
    [[nodiscard]] static std::set<char32_t> wordStartScalars(std::string_view text);
    // The unit a text of letters and numbers repeats: length 1 (from 3 characters), 2 (from 4) or 3
    // (from 6), tried in that order; a trailing partial unit is allowed (hahah has ha).
    [[nodiscard]] static std::optional<std::string> repetitionPattern(std::string_view text);
    // The least rotation of the repetition unit, so hahaha, ahah and haha all give ah.
    [[nodiscard]] static std::optional<std::string> patternRotations(std::string_view text);
    // True when some character takes more than one byte (a carriage return may pair with a line
    // feed).
    [[nodiscard]] static bool hasMultiByteCharacter(std::string_view text);

    // The one splitter into user-perceived characters (grapheme clusters), each as its own string,
    // and the one count of them; plain ASCII needs no break iterator.
    [[nodiscard]] static std::vector<std::string> characters(std::string_view text);
    [[nodiscard]] static std::size_t characterCount(std::string_view text);
    // The first scalar of the text (U+FFFD for an invalid byte, 0 for empty text).
    [[nodiscard]] static char32_t firstScalar(std::string_view text);

    // Character-level helpers shared with the vocabulary and the joined-word search. A character is
    // a letter when its first scalar is alphabetic, a number when that scalar has a numeric type.
    [[nodiscard]] static bool isLetterOrNumberScalar(char32_t scalar);
    [[nodiscard]] static bool isLetterScalar(char32_t scalar);
};

namespace detail {

// What "NFKC; Latin-ASCII; Lower" makes of a text, through the transform itself.
[[nodiscard]] std::string foldingTransform(std::string_view text);
// The same from a table, for text made only of ASCII and the scalars it lists (the accented Latin
// letters, quotation marks and dashes of catalog names, and ranges of symbols and emoji that the
// transform leaves alone); nothing for any other text.
[[nodiscard]] std::optional<std::string> plainFoldingTransform(std::string_view text);
// Every non-ASCII scalar `plainFoldingTransform` handles.
[[nodiscard]] std::vector<char32_t> plainFoldingScalars();

} // namespace detail

} // namespace tavlo
