/*
 * Checks the text normalisation behind search: folding, comparison keys, the literal form that
 * keeps accents, word starts, repeating patterns, character splitting and a table-driven shortcut
 * for folding. Much of it consists of tables of named inputs and expected results, each run
 * through one parameterised body. The last tests hold the shortcut against the full transform and
 * check that it declines text outside its reach. The tests share no mutable state.
 */
#include "search_text/search_text_folding.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/text.h"

namespace tavlo {
namespace {

struct TextCase {
    std::string_view name;
    std::string_view input;
    std::string_view expected;
};

// GoogleTest makes this part of the test name, so row names must be unique within a table and hold
// only letters, digits and underscores.
std::string rowName(const testing::TestParamInfo<TextCase> &row) {
    return std::string(row.param.name);
}

class SearchTextFoldingFold : public testing::TestWithParam<TextCase> {};

TEST_P(SearchTextFoldingFold, FoldsToComparableText) {
    EXPECT_EQ(SearchTextFolding::fold(GetParam().input), GetParam().expected);
}

// Marks are not treated alike in all scripts: Latin and Greek letters lose their accents and Ё
// loses its dots, but й keeps its breve because it is a letter of its own. Folding can also change
// the number of characters, as the six letters of Straße become the seven of strasse, so positions
// in folded text do not carry over to the input.
INSTANTIATE_TEST_SUITE_P(
    Rows, SearchTextFoldingFold,
    testing::Values(TextCase{"latinAccent", "Café", "cafe"}, TextCase{"upperAscii", "CAFE", "cafe"},
                    TextCase{"sharpS", "Straße", "strasse"},
                    TextCase{"diaeresis", "naïve", "naive"},
                    TextCase{"greekAccentsDropped", "Ελληνικά", "ελληνικα"},
                    TextCase{"greekPlain", "ελληνικα", "ελληνικα"},
                    TextCase{"cyrillicMarkStays", "й", "й"}, TextCase{"cyrillicYo", "Ёлка", "елка"},
                    TextCase{"fullWidth", "ＴＨＵＭＢＳ", "thumbs"},
                    TextCase{"cjkUntouched", "猫", "猫"}, TextCase{"empty", "", ""}),
    rowName);

class SearchTextFoldingSearchKey : public testing::TestWithParam<TextCase> {};

TEST_P(SearchTextFoldingSearchKey, GivesComparisonKey) {
    EXPECT_EQ(SearchTextFolding::searchKey(GetParam().input), GetParam().expected);
}

// A key is the folded text with hyphens turned into underscores, so Café-Crème becomes cafe_creme.
// Spaces and other punctuation stay, and the ends are not trimmed, so " fire " and "fire" have
// different keys.
INSTANTIATE_TEST_SUITE_P(
    Rows, SearchTextFoldingSearchKey,
    testing::Values(TextCase{"asciiHyphen", "Ice-Cream", "ice_cream"},
                    TextCase{"asciiKeepsPunctuation", "Thumbs Up!", "thumbs up!"},
                    TextCase{"accentFolds", "Café-Crème", "cafe_creme"},
                    TextCase{"notTrimmed", " fire ", " fire "},
                    TextCase{"underscoreStays", "x_ray", "x_ray"}, TextCase{"empty", "", ""}),
    rowName);

TEST(SearchTextFolding, LiteralFormKeepsAccentsButJoinsHyphens) {
    EXPECT_EQ(SearchTextFolding::literalForm("Ice-Cream"), "ice_cream");
    EXPECT_EQ(SearchTextFolding::literalForm("Café"), "café");
    // Decomposed input composes first, so both spellings of é meet.
    EXPECT_EQ(SearchTextFolding::literalForm("Cafe\xCC\x81"), "café");
    // The accent survives in the literal form, so an unaccented query cannot be found in the
    // accented word. Folding both sides would make them equal.
    EXPECT_EQ(SearchTextFolding::literalForm("Café").find(SearchTextFolding::literalForm("cafe")),
              std::string::npos);
}

TEST(SearchTextFolding, TellsAsciiFromMultiByteText) {
    EXPECT_FALSE(SearchTextFolding::containsNonASCII(""));
    EXPECT_FALSE(SearchTextFolding::containsNonASCII("thumbs up"));
    EXPECT_TRUE(SearchTextFolding::containsNonASCII("café"));
    EXPECT_FALSE(SearchTextFolding::hasMultiByteCharacter("abc"));
    // Carriage return and line feed form one grapheme cluster under the Unicode rules, so this
    // text has a character of two bytes although both bytes are ASCII.
    EXPECT_TRUE(SearchTextFolding::hasMultiByteCharacter("a\r\nb"));
    EXPECT_TRUE(SearchTextFolding::hasMultiByteCharacter("é"));
}

struct ContainsCase {
    std::string_view name;
    std::string_view needle;
    std::string_view text;
    bool wholeWord;
    bool expected;
};

class SearchTextFoldingContains : public testing::TestWithParam<ContainsCase> {};

TEST_P(SearchTextFoldingContains, FindsOccurrenceAtWordStart) {
    const auto &row = GetParam();
    EXPECT_EQ(SearchTextFolding::containsAtWordStart(row.needle, row.text, row.wholeWord),
              row.expected);
}

// A rejected occurrence must not end the search. In "concat cat" the first hit lies inside a word
// and the second one counts; in "cats cat" the first hit starts a word but fails the whole-word
// test. Hyphen, space and underscore separate words, while a combining mark does not, so the last
// b of the accented row is still inside its word. An empty needle finds nothing, unlike
// std::string::find, which would report position 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, SearchTextFoldingContains,
    testing::Values(ContainsCase{"secondWord", "cat", "black cat", false, true},
                    ContainsCase{"beforeHyphen", "cat", "cat-face", false, true},
                    ContainsCase{"insideWord", "cat", "concat", false, false},
                    ContainsCase{"wholeWordRefusesPlural", "cat", "cats", true, false},
                    ContainsCase{"wholeWordAtEnd", "cat", "black cat", true, true},
                    ContainsCase{"laterOccurrenceCounts", "cat", "concat cat", false, true},
                    ContainsCase{"laterWholeOccurrence", "cat", "cats cat", true, true},
                    ContainsCase{"afterUnderscore", "fire", "camp_fire", true, true},
                    ContainsCase{"afterAccentedLetter", "b",
                                 "ab\xCC\x81"
                                 "b",
                                 false, false},
                    ContainsCase{"emptyNeedle", "", "cat", false, false},
                    ContainsCase{"emptyText", "cat", "", false, false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(SearchTextFolding, CollectsWordStartScalars) {
    // Space, underscore and hyphen each open a new word, which gives f, w, t, o and j for the five
    // words. The set keeps neither their order nor repeats.
    EXPECT_EQ(SearchTextFolding::wordStartScalars("face with tears_of-joy"),
              (std::set<char32_t>{U'f', U'w', U't', U'o', U'j'}));
    EXPECT_EQ(SearchTextFolding::wordStartScalars("élan vital"), (std::set<char32_t>{U'é', U'v'}));
    // A combining mark belongs to its letter, so the next letter does not start a word.
    EXPECT_EQ(SearchTextFolding::wordStartScalars("e\xCC\x81t"), (std::set<char32_t>{U'e'}));
    EXPECT_TRUE(SearchTextFolding::wordStartScalars("").empty());
}

struct PatternCase {
    std::string_view name;
    std::string_view input;
    std::optional<std::string> unit;
    std::optional<std::string> rotation;
};

class SearchTextFoldingPattern : public testing::TestWithParam<PatternCase> {};

TEST_P(SearchTextFoldingPattern, FindsRepeatingUnitAndLeastRotation) {
    const auto &row = GetParam();
    EXPECT_EQ(SearchTextFolding::repetitionPattern(row.input), row.unit);
    EXPECT_EQ(SearchTextFolding::patternRotations(row.input), row.rotation);
}

// The unit is read from the start of the input, while the rotation is the least of its rotations,
// so laughs that start on different letters meet: "hahaha" has the unit "ha" and "ahaha" has "ah",
// and both give "ah". "cab" can be rotated to "abc" and "bca", of which "abc" is least. A cut-off
// last unit is allowed, as in "hahah", but two full units of three letters are needed, so "abcab"
// gives nothing. When there is no unit there is no rotation either.
INSTANTIATE_TEST_SUITE_P(
    Rows, SearchTextFoldingPattern,
    testing::Values(PatternCase{"laugh", "hahaha", "ha", "ah"},
                    PatternCase{"laughOtherStart", "ahaha", "ah", "ah"},
                    PatternCase{"trailingPartialUnit", "hahah", "ha", "ah"},
                    PatternCase{"singleLetter", "zzzz", "z", "z"},
                    PatternCase{"threeLetters", "abcabc", "abc", "abc"},
                    PatternCase{"rotatedThree", "cabcab", "cab", "abc"},
                    PatternCase{"twoUnitsMinimum", "abab", "ab", "ab"},
                    PatternCase{"tooShortForTwo", "ha", std::nullopt, std::nullopt},
                    PatternCase{"tooShortForOne", "zz", std::nullopt, std::nullopt},
                    PatternCase{"threeNeedsSix", "abcab", std::nullopt, std::nullopt},
                    PatternCase{"space", "ha ha", std::nullopt, std::nullopt},
                    PatternCase{"punctuation", "hah!", std::nullopt, std::nullopt},
                    PatternCase{"noRepeat", "fire", std::nullopt, std::nullopt},
                    PatternCase{"cyrillic", "хахаха", "ха", "ах"},
                    PatternCase{"empty", "", std::nullopt, std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tavlo

namespace tavlo {
namespace {

struct CharacterCase {
    std::string name;
    std::string text;
    std::vector<std::string> characters;
    char32_t first;
};

class SearchTextFoldingCharacters : public testing::TestWithParam<CharacterCase> {};

TEST_P(SearchTextFoldingCharacters, SplitsCountsAndReadsTheFirstScalarAlike) {
    const auto &row = GetParam();
    EXPECT_EQ(SearchTextFolding::characters(row.text), row.characters);
    // Comparing the count with the size of the expected split keeps the two functions from
    // drifting apart on where characters end.
    EXPECT_EQ(SearchTextFolding::characterCount(row.text), row.characters.size());
    EXPECT_EQ(SearchTextFolding::firstScalar(row.text), row.first);
}

// The flag is two regional indicator scalars in eight bytes, yet one character, and firstScalar
// returns only the first of them. An invalid byte is kept unchanged by the split but read as the
// replacement character U+FFFD. Empty text has no characters and gives 0 as its first scalar.
INSTANTIATE_TEST_SUITE_P(
    Rows, SearchTextFoldingCharacters,
    testing::Values(CharacterCase{"empty", "", {}, 0},
                    CharacterCase{"ascii", "ab", {"a", "b"}, U'a'},
                    CharacterCase{"combiningAccent", "e\xCC\x81x", {"e\xCC\x81", "x"}, U'e'},
                    CharacterCase{"crlfIsOne", "\r\n", {"\r\n"}, U'\r'},
                    CharacterCase{"flag",
                                  "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
                                  {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"},
                                  0x1F1E9},
                    CharacterCase{"invalidByte", "\xFF", {"\xFF"}, 0xFFFD}),
    [](const auto &row) { return row.param.name; });

// The table must give what the transform gives, alone and between neighbours of every kind it
// meets in names (letters of both cases, digits, spaces, separators, its own scalars).
TEST(SearchTextFolding, PlainFoldingTableAgreesWithTheTransform) {
    std::vector<std::string> scalars;
    // All 128 ASCII scalars are taken, control characters included, and the scalars that the table
    // itself lists are added after them.
    for (char32_t scalar = 0; scalar < 0x80; ++scalar) {
        scalars.push_back(fromCodePoints(std::u32string(1, scalar)));
    }
    for (const auto scalar : detail::plainFoldingScalars()) {
        scalars.push_back(fromCodePoints(std::u32string(1, scalar)));
    }
    // The last three are not ASCII: an accented capital, a curly apostrophe and the macron sign.
    // Unicode decomposes that sign, by compatibility, into a space and a combining mark, so it can
    // affect what stands beside it.
    const std::vector<std::string> neighbours{"A", "z",      "0",      " ",
                                              "_", "\u00C9", "\u2019", "\u00AF"};
    for (const auto &scalar : scalars) {
        // Each scalar is compared twelve times: alone, doubled and between letters of either case
        // here, then once between each of the eight neighbours below. This catches results that
        // are right alone but depend on context.
        for (const auto &text : {scalar, scalar + scalar, "A" + scalar + "b", "a" + scalar + "B"}) {
            // ASSERT stops at the first mismatch, so one wrong table entry does not flood the log
            // with failures.
            ASSERT_EQ(detail::plainFoldingTransform(text), detail::foldingTransform(text)) << text;
        }
        for (const auto &neighbour : neighbours) {
            const auto text = neighbour + scalar + neighbour;
            ASSERT_EQ(detail::plainFoldingTransform(text), detail::foldingTransform(text)) << text;
        }
    }
}

TEST(SearchTextFolding, PlainFoldingLeavesOtherScriptsToTheTransform) {
    for (const std::string_view text :
         {"\u0451\u043B\u043A\u0430", "\u0395\u03BB", "e\u0301", "\uFF34", "\uFB01re", "\xFF"}) {
        // An empty optional means that the shortcut declines, which is different from folding to
        // empty text. The rows are Cyrillic, Greek, a letter followed by a separate combining
        // mark, a full-width letter, a ligature and an invalid byte.
        EXPECT_EQ(detail::plainFoldingTransform(text), std::nullopt) << text;
    }
    // Precomposed é and curly quotes are within the table's reach: the accent goes and the quotes
    // become straight.
    EXPECT_EQ(detail::plainFoldingTransform("Caf\u00E9 \u201CHere\u201D"), "cafe \"here\"");
}

} // namespace
} // namespace tavlo
