/*
 * Pins down the scores, reasons and typo costs of FuzzyMatcher. A query and an emoji's terms are
 * first prepared into normalised and separator-free text; bestMatch then tries exact, prefix,
 * separator-blind and edit rules and keeps the best weighted term. Tables cover whole matches
 * first, and later ones test the distance, elongation and cost functions on their own. Those parts
 * explain the edit scores in the first table, so a change to a cost or limit usually shows up in
 * more than one place.
 */
#include "search/fuzzy_matcher.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo {
namespace {

using Kind = FuzzyMatchRule::Kind;

// The hexcode and glyph are fixed because matching in these tests depends on label, tags and
// shortcodes.
Emoji makeEmoji(std::string label, std::vector<std::string> tags = {},
                std::vector<std::string> shortcodes = {}) {
    Emoji emoji("1F600", "\xF0\x9F\x98\x80", std::move(label));
    emoji.tags = std::move(tags);
    emoji.shortcodes = std::move(shortcodes);
    return emoji;
}

// The members from rule onwards have defaults so that a row expecting no match can stop after its
// empty score; the test does not read them in that case.
struct MatchCase {
    std::string_view name;
    std::string_view query;
    std::string label;
    std::vector<std::string> tags;
    std::vector<std::string> shortcodes;
    bool allowingEdits;
    std::optional<double> score; // none: no match
    Kind rule = Kind::exact;
    int edits = 0;
    FuzzyMatchField field = FuzzyMatchField::name;
    std::string_view term = "";
};

void PrintTo(const MatchCase &row, std::ostream *out) { *out << row.name; }

class FuzzyMatcherBestMatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(FuzzyMatcherBestMatchTest, ScoresTheFirstRuleOfTheBestTerm) {
    const auto &row = GetParam();
    const auto emoji = makeEmoji(row.label, row.tags, row.shortcodes);
    const FuzzyMatcher matcher;
    const auto match =
        matcher.bestMatch(FuzzyMatcher::PreparedText(row.query), FuzzyMatcher::prepare(emoji), row.allowingEdits);
    if (!row.score) {
        // The streamed term is evaluated only when the assertion fails, which is when match holds
        // a value, so the dereference is not reached on an empty result.
        EXPECT_FALSE(match.has_value()) << match->term;
        return;
    }
    ASSERT_TRUE(match.has_value());
    // Scores are products such as 0.7 * 0.95 = 0.665, so they are compared with a tolerance.
    EXPECT_NEAR(match->score, *row.score, 1e-9);
    EXPECT_EQ(match->reason.rule.kind, row.rule);
    EXPECT_EQ(match->reason.rule.edits, row.edits);
    EXPECT_EQ(match->reason.field, row.field);
    EXPECT_EQ(match->term, row.term);
    // Typo evidence belongs to the edits rule alone; a match by any other rule must not carry it.
    EXPECT_EQ(match->reason.typo.has_value(), row.rule == Kind::edits);
}

// The edit scores fit 0.9 minus cost / 500. In "pkanpt" for "planet", k for l is near (100) and p
// for e is far (150), so 250 gives 0.4; "pzanpt" has two far letters, costs 300 and is refused.
// Query length limits edits too: five letters get one and six get two, but "yesss" reaches two as
// an elongation. A tag weighs 1.0 and a shortcode 0.95, and on equal scores the earlier term wins.
INSTANTIATE_TEST_SUITE_P(
    Rows, FuzzyMatcherBestMatchTest,
    testing::Values(
        MatchCase{"emptyQuery", "", "smile", {}, {}, true, std::nullopt},
        MatchCase{"separatorsOnlyQuery", " _", "smile", {}, {}, true, std::nullopt},
        MatchCase{"exactName", "Smile", "smile", {}, {}, true, 1.0, Kind::exact, 0, FuzzyMatchField::name, "smile"},
        MatchCase{"prefixBeatsEdits", "ab", "abc", {}, {}, true, 0.95, Kind::prefix, 0, FuzzyMatchField::name, "abc"},
        MatchCase{"separatorInsensitiveExact", "a b-c", "ab_c", {}, {}, false, 0.9,
                  Kind::exactIgnoringSeparators, 0, FuzzyMatchField::name, "ab_c"},
        MatchCase{"separatorInsensitivePrefix", "thumbsu", "thumbs up", {}, {}, false, 0.85,
                  Kind::prefixIgnoringSeparators, 0, FuzzyMatchField::name, "thumbs up"},
        MatchCase{"shortcodeColonsRemoved", "thumbsup", "thumbs up sign", {}, {":thumbsup:"}, false,
                  0.95 * 1.0, Kind::exact, 0, FuzzyMatchField::shortcode, "thumbsup"},
        MatchCase{"missingLetterInName", "hapy", "happy", {}, {}, true, 0.7, Kind::edits, 1,
                  FuzzyMatchField::name, "happy"},
        MatchCase{"missingLetterInShortcode", "hapy", "grin", {}, {":happy:"}, true, 0.7 * 0.95, Kind::edits,
                  1, FuzzyMatchField::shortcode, "happy"},
        MatchCase{"noEditsWhenNotAllowed", "hapy", "happy", {}, {}, false, std::nullopt},
        MatchCase{"twoLettersReachThreeLetterTerm", "ct", "cat", {}, {}, true, 0.7, Kind::edits, 1,
                  FuzzyMatchField::name, "cat"},
        MatchCase{"twoLettersNeverSwap", "ta", "at", {}, {}, true, std::nullopt},
        MatchCase{"twoLettersNotFourLetterTerm", "ct", "cart", {}, {}, true, std::nullopt},
        MatchCase{"fiveLettersAllowOneEdit", "hpapy", "happy", {}, {}, true, 0.7, Kind::edits, 1,
                  FuzzyMatchField::name, "happy"},
        MatchCase{"fiveLettersNotTwoEdits", "hpapi", "happy", {}, {}, true, std::nullopt},
        MatchCase{"sixLettersNearAndFar", "pkanpt", "planet", {}, {}, true, 0.4, Kind::edits, 2,
                  FuzzyMatchField::name, "planet"},
        MatchCase{"sixLettersTwoFarTooCostly", "pzanpt", "planet", {}, {}, true, std::nullopt},
        MatchCase{"oneFarSubstitutionAtFiveLetters", "hpppy", "happy", {}, {}, true, 0.6, Kind::edits, 1,
                  FuzzyMatchField::name, "happy"},
        MatchCase{"elongatedLastLetter", "yesss", "yes", {}, {}, true, 0.5, Kind::edits, 2,
                  FuzzyMatchField::name, "yes"},
        MatchCase{"elongatedEndingRepeated", "lolol", "face", {"lol"}, {}, true, 0.5, Kind::edits, 2,
                  FuzzyMatchField::tag, "lol"},
        MatchCase{"strippedEditsIgnoreSeparators", "hapy face", "happy_face", {}, {}, true, 0.7, Kind::edits,
                  1, FuzzyMatchField::name, "happy_face"},
        MatchCase{"equalScoresKeepEarlierTerm", "hear", "heart", {"hearts"}, {}, true, 0.95, Kind::prefix, 0,
                  FuzzyMatchField::name, "heart"},
        MatchCase{"betterLaterTermWins", "hearts", "heart", {"hearts"}, {}, true, 1.0, Kind::exact, 0,
                  FuzzyMatchField::tag, "hearts"},
        MatchCase{"emptyLabelNeverMatches", "x", "", {}, {}, true, std::nullopt},
        MatchCase{"foldedAccents", "cafe", "Café", {}, {}, false, 1.0, Kind::exact, 0, FuzzyMatchField::name,
                  "Café"},
        MatchCase{"cyrillicTypo", "\xD0\xBA\xD0\xBE\xD1\x88\xD0\xBA\xD0\xBE", "\xD0\xBA\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0",
                  {}, {}, true, 0.7, Kind::edits, 1, FuzzyMatchField::name,
                  "\xD0\xBA\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(FuzzyMatcher, SeparatorRulesNeedStrippingOn) {
    const FuzzyMatcher matcher(FuzzyMatcher::Config{2, false}, KeyboardProximity::qwerty());
    const auto emoji = makeEmoji("ab_c");
    // With stripping off, the separators count as characters. The query has one more than "ab_c",
    // so the pair matches as one edit at 0.7, and not at all once edits are disallowed.
    const auto match = matcher.bestMatch(FuzzyMatcher::PreparedText("a b-c"), FuzzyMatcher::prepare(emoji), true);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->reason.rule, FuzzyMatchRule::editsRule(1, false));
    EXPECT_NEAR(match->score, 0.7, 1e-9);
    EXPECT_FALSE(matcher.bestMatch(FuzzyMatcher::PreparedText("a b-c"), FuzzyMatcher::prepare(emoji), false));
}

TEST(FuzzyMatcher, TypoEvidenceNamesTheKeyboard) {
    const FuzzyMatcher matcher(FuzzyMatcher::Config{}, KeyboardProximity::unavailable());
    const auto emoji = makeEmoji("planet");
    // Two far substitutions cost 300 on a real layout; without one every substitution costs 100.
    const auto match = matcher.bestMatch(FuzzyMatcher::PreparedText("pzanpt"), FuzzyMatcher::prepare(emoji), true);
    ASSERT_TRUE(match.has_value());
    ASSERT_TRUE(match->reason.typo.has_value());
    EXPECT_EQ(match->reason.typo->cost, 200);
    EXPECT_EQ(match->reason.typo->keyboard->identifier(), "unavailable");
    // A cost of 200 gives 0.5, while the same pair finds no match on the QWERTY layout in the
    // table above.
    EXPECT_NEAR(match->score, 0.5, 1e-9);
}

TEST(FuzzyMatcher, PreparesTermsInOrderWithLocalizedEntries) {
    // A local type is enough for prepare, which shows that it needs the three members by name and
    // not a particular class.
    struct Entry {
        std::string label;
        std::vector<std::string> tags;
        std::vector<std::string> shortcodes;
    };
    const auto emoji = makeEmoji("", {"cat"}, {":cat_face:"});
    const std::vector<Entry> entries{{"", {"chat"}, {":chat:"}}, {"gato", {}, {}}};
    const auto prepared = FuzzyMatcher::prepare(emoji, std::span<const Entry>(entries));
    std::vector<std::string> texts;
    std::vector<double> weights;
    for (const auto &term : prepared.terms) {
        texts.push_back(term.text.text);
        weights.push_back(term.weight);
    }
    // The emoji's own empty label keeps its place at the front, while the empty label of the first
    // entry is left out. Colons are removed from the emoji's shortcode but stay in the text of
    // ":chat:". Terms follow the order emoji first, then entries, which decides ties between equal
    // scores.
    EXPECT_EQ(texts, (std::vector<std::string>{"", "cat", "cat_face", "chat", ":chat:", "gato"}));
    EXPECT_EQ(weights, (std::vector<double>{1.0, 1.0, 0.95, 1.0, 0.95, 1.0}));
    // Compares addresses: the prepared form refers to the caller's emoji, which must therefore
    // outlive it.
    EXPECT_EQ(prepared.emoji, &emoji);
}

TEST(FuzzyMatcher, PreparedTextCountsCharactersNotBytes) {
    // Accents and case are folded and the hyphen becomes an underscore. That makes nine
    // characters, or eight without the separator, although each Greek letter takes two bytes.
    const FuzzyMatcher::PreparedText greek("Καλή-μέρα");
    EXPECT_FALSE(greek.isSingleByte);
    EXPECT_EQ(greek.normalized, "καλη_μερα");
    EXPECT_EQ(greek.stripped, "καλημερα");
    EXPECT_EQ(greek.normalizedLength, 9);
    EXPECT_EQ(greek.strippedLength, 8);
    // Four code points but two characters: the letter, then two people joined by a zero-width
    // joiner, which count as one.
    const FuzzyMatcher::PreparedText family("a\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9");
    EXPECT_EQ(family.normalizedLength, 2);
    // The full stop survives normalising but not stripping, so "thumbs_up." shrinks from ten
    // characters to eight.
    const FuzzyMatcher::PreparedText ascii("Thumbs-Up.");
    EXPECT_TRUE(ascii.isSingleByte);
    EXPECT_EQ(ascii.normalized, "thumbs_up.");
    EXPECT_EQ(ascii.stripped, "thumbsup");
    EXPECT_EQ(ascii.strippedLength, 8);
}

// An empty expected value means the distance exceeds the bound; the function then reports no
// number.
struct DistanceCase {
    std::string_view name;
    std::u32string_view a;
    std::u32string_view b;
    int bound;
    std::optional<int> expected;
};

class FuzzyMatcherDistanceTest : public testing::TestWithParam<DistanceCase> {};

TEST_P(FuzzyMatcherDistanceTest, CountsAlignmentEdits) {
    const auto &row = GetParam();
    EXPECT_EQ(FuzzyMatcher::boundedEditDistance(row.a, row.b, row.bound), row.expected);
}

// A swap of neighbours costs one, but the swapped pair cannot be edited again. "ca" to "abc" is
// therefore 3, not the 2 that swapping and then inserting between the letters would give. A
// distance equal to the bound is still reported: "" to "ab" gives 2 under bound 2, while "abc"
// gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, FuzzyMatcherDistanceTest,
    testing::Values(DistanceCase{"equal", U"cat", U"cat", 2, 0}, DistanceCase{"swapIsOneEdit", U"act", U"cat", 2, 1},
                    DistanceCase{"insertion", U"cat", U"cart", 2, 1},
                    DistanceCase{"substitution", U"cat", U"cut", 2, 1},
                    DistanceCase{"swappedPairNotEditedAgain", U"ca", U"abc", 3, 3},
                    DistanceCase{"lengthGapBeyondBound", U"a", U"abcd", 2, std::nullopt},
                    DistanceCase{"emptyWithinBound", U"", U"ab", 2, 2},
                    DistanceCase{"emptyBeyondBound", U"", U"abc", 2, std::nullopt},
                    DistanceCase{"rowsCutOff", U"abcdef", U"uvwxyz", 2, std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

struct ElongationCase {
    std::string_view name;
    std::u32string_view query;
    std::u32string_view term;
    bool expected;
};

class FuzzyMatcherElongationTest : public testing::TestWithParam<ElongationCase> {};

TEST_P(FuzzyMatcherElongationTest, RecognisesHeldKeys) {
    const auto &row = GetParam();
    EXPECT_EQ(FuzzyMatcher::isElongation(row.query, row.term), row.expected);
}

// A query qualifies with one or two extra characters that repeat what the term already has there.
// "lolol" repeats the ending "ol" of "lol", and "yyes" doubles the first letter. "yessss" has
// three extras, and "aaa" fails because a one-letter term is too short.
INSTANTIATE_TEST_SUITE_P(Rows, FuzzyMatcherElongationTest,
                         testing::Values(ElongationCase{"lastLetterTwice", U"yesss", U"yes", true},
                                         ElongationCase{"innerLetterHeld", U"yees", U"yes", true},
                                         ElongationCase{"endingRepeated", U"lolol", U"lol", true},
                                         ElongationCase{"threeExtraTooMany", U"yessss", U"yes", false},
                                         ElongationCase{"sameLength", U"yes", U"yes", false},
                                         ElongationCase{"foreignLetter", U"yesx", U"yes", false},
                                         ElongationCase{"leadingRepeatNotHeld", U"yyes", U"yes", true},
                                         ElongationCase{"shortTerm", U"aaa", U"a", false},
                                         ElongationCase{"extraBeforeStart", U"xyes", U"yes", false}),
                         [](const auto &row) { return std::string(row.param.name); });

// Costs are in hundredths of an edit, so a far substitution of 150 counts as one and a half.
struct CostCase {
    std::string_view name;
    std::u32string_view query;
    std::u32string_view term;
    std::optional<int> expected;
};

class FuzzyMatcherTypoCostTest : public testing::TestWithParam<CostCase> {};

TEST_P(FuzzyMatcherTypoCostTest, WeighsByKeyboard) {
    const auto &row = GetParam();
    EXPECT_EQ(FuzzyMatcher().typoCost(row.query, row.term), row.expected);
}

// Swaps, insertions and near substitutions cost 100 each, and an empty query pays 100 per missing
// letter. "xyz" against "cat" needs three substitutions, at least 300 in total, and gets no cost
// at all.
INSTANTIATE_TEST_SUITE_P(Rows, FuzzyMatcherTypoCostTest,
                         testing::Values(CostCase{"equal", U"cat", U"cat", 0},
                                         CostCase{"nearSubstitution", U"cst", U"cat", 100},
                                         CostCase{"farSubstitution", U"cpt", U"cat", 150},
                                         CostCase{"swap", U"act", U"cat", 100},
                                         CostCase{"insertion", U"catt", U"cat", 100},
                                         CostCase{"emptyQuery", U"", U"ab", 200},
                                         CostCase{"beyondLimit", U"xyz", U"cat", std::nullopt}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tavlo
