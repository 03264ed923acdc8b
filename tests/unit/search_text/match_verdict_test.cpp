/*
 * Pins down which of two search matches is listed first. A small factory builds verdicts that
 * share one emoji, so the rows vary only in tier, term, query, shared flag and language. The
 * ordering rows run through one parameterised body that compares each pair in both directions.
 * Further tests cover ties, the rank of a language among the active ones, and whether a match is
 * literal or was reached only by folding.
 */
#include "search_text/match_verdict.h"

#include "catalog/emoji.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tavlo {
namespace {

// Verdicts are given a pointer to this emoji, so it has to outlive them. A function-local static
// does that and is built on first use, however early a table asks for it.
const Emoji &sharedEmoji() {
    static const Emoji emoji("1F368", "\xF0\x9F\x8D\xA8", "ice cream");
    return emoji;
}

// The query is the third parameter here but the last value in the initialiser below, so new rows
// must follow this signature.
MatchVerdict verdict(SearchTier tier, std::string term, std::optional<std::string> query = "icecream",
                     bool shared = false, std::optional<std::string> language = std::nullopt) {
    return MatchVerdict{&sharedEmoji(), tier, std::move(term), shared, std::move(language), std::move(query)};
}

struct VerdictCase {
    std::string name;
    MatchVerdict better;
    MatchVerdict worse;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row name when a case
// fails.
void PrintTo(const VerdictCase &row, std::ostream *out) { *out << row.name; }

class MatchVerdictOrderTest : public testing::TestWithParam<VerdictCase> {};

TEST_P(MatchVerdictOrderTest, BetterSortsFirstAndNeverBothWays) {
    const std::vector<std::string> active{"de", "fr"};
    const auto &row = GetParam();
    // Both directions are checked because a comparison that is true both ways is no strict weak
    // ordering, which std::sort requires.
    EXPECT_TRUE(row.better.sortsBefore(row.worse, active));
    EXPECT_FALSE(row.worse.sortsBefore(row.better, active));
}

// Several rows give the worse verdict the term that sorts first as plain text, so they pass only
// if an earlier rule decides. With de before fr in the active list, "b" in de beats "a" in fr.
// "Ice Cream" precedes "ice cream" byte by byte, yet the lower-case spelling must win.
INSTANTIATE_TEST_SUITE_P(
    Rows, MatchVerdictOrderTest,
    testing::Values(
        VerdictCase{"higherTierWhateverTheTerms", verdict(SearchTier::tagExact, "zzz", "x", true, "fr"),
                    verdict(SearchTier::label, "aaa", "x", false, "de")},
        VerdictCase{"unsharedTagWins", verdict(SearchTier::tagWordStart, "zebra", "ze", false),
                    verdict(SearchTier::tagWordStart, "zeal", "ze", true)},
        VerdictCase{"literalBeatsFolded", verdict(SearchTier::label, "cafe", "cafe"),
                    verdict(SearchTier::label, "Caf\xC3\xA9", "cafe")},
        VerdictCase{"firstActiveLanguageWins", verdict(SearchTier::label, "b", "x", false, "de"),
                    verdict(SearchTier::label, "a", "x", false, "fr")},
        VerdictCase{"activeLanguageBeatsEnglish", verdict(SearchTier::label, "b", "x", false, "fr"),
                    verdict(SearchTier::label, "a", "x", false, std::nullopt)},
        VerdictCase{"inactiveLanguageFallsToTerms", verdict(SearchTier::label, "a", "x", false, "it"),
                    verdict(SearchTier::label, "b", "x", false, std::nullopt)},
        VerdictCase{"keyFormSpellingWins", verdict(SearchTier::shortcodeExact, "ice_cream"),
                    verdict(SearchTier::shortcodeExact, "ice-cream")},
        VerdictCase{"lowerCaseSpellingWins", verdict(SearchTier::label, "ice cream"),
                    verdict(SearchTier::label, "Ice Cream")},
        VerdictCase{"differentKeysByText", verdict(SearchTier::label, "cream"),
                    verdict(SearchTier::label, "ice")}),
    [](const auto &row) { return row.param.name; });

TEST(MatchVerdict, EqualVerdictsNeitherSortFirst) {
    const std::vector<std::string> active{"de"};
    // Only the queries differ, and both occur in the term, so the query itself must not break the
    // tie.
    const auto a = verdict(SearchTier::label, "ice cream", "ice", false, "de");
    const auto b = verdict(SearchTier::label, "ice cream", "cream", false, "de");
    EXPECT_FALSE(a.sortsBefore(b, active));
    EXPECT_FALSE(b.sortsBefore(a, active));
}

TEST(MatchVerdict, PrecedenceCountsFromTheFirstActiveLanguage) {
    const std::vector<std::string> active{"de", "fr"};
    // With two active languages the first ranks 2 and the last 1, which leaves 0 for an inactive
    // language and for none.
    EXPECT_EQ(MatchVerdict::precedence("de", active), 2);
    EXPECT_EQ(MatchVerdict::precedence("fr", active), 1);
    EXPECT_EQ(MatchVerdict::precedence("it", active), 0);
    EXPECT_EQ(MatchVerdict::precedence(std::nullopt, active), 0);
}

struct LiteralCase {
    std::string name;
    std::string term;
    std::optional<std::string> query;
    bool literal;
};

void PrintTo(const LiteralCase &row, std::ostream *out) { *out << row.name; }

class MatchVerdictLiteralTest : public testing::TestWithParam<LiteralCase> {};

TEST_P(MatchVerdictLiteralTest, TellsFoldedMatchesApart) {
    const auto &row = GetParam();
    EXPECT_EQ(verdict(SearchTier::label, row.term, row.query).isLiteralMatch(), row.literal);
}

// Plain ASCII on both sides counts as literal even when the query does not occur in the term, as
// with "zzz". Once accents are involved the query must occur with its accents. The split string
// literal keeps the final e from being read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Rows, MatchVerdictLiteralTest,
    testing::Values(LiteralCase{"noQuery", "Caf\xC3\xA9", std::nullopt, true},
                    LiteralCase{"asciiOnBothSides", "Ice-Cream", "zzz", true},
                    LiteralCase{"accentTypedToo", "Caf\xC3\xA9 au lait", "CAF\xC3\x89", true},
                    LiteralCase{"accentNotTyped", "Caf\xC3\xA9", "cafe", false},
                    LiteralCase{"hyphenReadAsUnderscore", "cr\xC3\xA8me-br\xC3\xBBl\xC3\xA9" "e", "me_br", true},
                    LiteralCase{"decomposedQuery", "Caf\xC3\xA9", "cafe\xCC\x81", true}),
    [](const auto &row) { return row.param.name; });

} // namespace
} // namespace tavlo
