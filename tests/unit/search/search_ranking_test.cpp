/*
 * Checks how SearchRanking sorts emoji matches: which band a match falls into, and how matches are
 * then ordered within and across bands. A parameterised table calls band() directly. The fixture
 * tests instead hand-build drafts with a band already chosen, pass them to ranked(), scored() or
 * orderedFuzzy(), and compare the resulting hexcodes. Usage reaches ranking through maps keyed by
 * emoji id, personal scores first and learned scores second, so an emoji absent from a map simply
 * has no usage there.
 */
#include "search/search_ranking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace tavlo {
namespace {

struct BandCase {
    // Becomes the suffix of the generated test name, so it must be unique in the table and hold
    // only letters, digits or underscores.
    std::string name;
    SearchTier tier;
    // Decides between two bands for a tagWordStart match at length 4: true gives wordStart, false
    // gives oneOffTag.
    bool isSharedTag;
    double learned;
    double personal;
    // Length 2 keeps a shortcodePrefix match in its own tier's band and length 3 moves it to
    // wordStart. Learned and personal lifts still apply at length 1.
    std::size_t length;
    SearchBand expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BandCase. Failures then print the row name instead of the raw bytes of the struct.
void PrintTo(const BandCase &row, std::ostream *out) { *out << row.name; }

class SearchRankingBandTest : public testing::TestWithParam<BandCase> {};

TEST_P(SearchRankingBandTest, ChoosesTheFirstRuleThatApplies) {
    const auto &row = GetParam();
    EXPECT_EQ(SearchRanking::band(row.tier, row.isSharedTag, row.learned, row.personal, row.length), row.expected);
}

// Rows using exactly this value expect the lift, for learned and personal scores alike, while the
// row with 0.39 stays in its tier. Rounding the constant down could therefore flip those rows.
constexpr double kAtThreshold = 0.3934693402873666;

// Exemptions are pinned beside the rules they limit: a learned score of 0.9 lifts a label but not
// a custom alias or a fuzzy match, and a personal score of 0.9 leaves exact tags and joined terms
// in their tier.
INSTANTIATE_TEST_SUITE_P(
    Rows, SearchRankingBandTest,
    testing::Values(
        BandCase{"learnedLiftsShortcodeExact", SearchTier::shortcodeExact, false, kAtThreshold, 0, 5,
                 SearchBand::learnedChoice()},
        BandCase{"learnedBelowThreshold", SearchTier::shortcodeExact, false, 0.39, 0, 5,
                 SearchBand::ofTier(SearchTier::shortcodeExact)},
        BandCase{"learnedLiftsShortQueries", SearchTier::label, false, 0.9, 0, 1, SearchBand::learnedChoice()},
        BandCase{"aliasExemptFromLearned", SearchTier::customAliasExact, false, 0.9, 0, 5,
                 SearchBand::ofTier(SearchTier::customAliasExact)},
        BandCase{"fuzzyExemptFromLearned", SearchTier::fuzzy, false, 0.9, 0.9, 5, SearchBand::ofTier(SearchTier::fuzzy)},
        BandCase{"frequentLabelIsRegular", SearchTier::label, false, 0, kAtThreshold, 5, SearchBand::regular()},
        BandCase{"frequentShortQueryIsRegular", SearchTier::keyword, false, 0, 0.5, 1, SearchBand::regular()},
        BandCase{"frequentExactTagKeepsTier", SearchTier::tagExact, false, 0, 0.9, 5,
                 SearchBand::ofTier(SearchTier::tagExact)},
        BandCase{"frequentJoinedKeepsTier", SearchTier::joinedTerm, false, 0, 0.9, 5,
                 SearchBand::ofTier(SearchTier::joinedTerm)},
        BandCase{"shortQueryKeepsShortcodePrefix", SearchTier::shortcodePrefix, false, 0, 0, 2,
                 SearchBand::ofTier(SearchTier::shortcodePrefix)},
        BandCase{"shortcodePrefixAtThree", SearchTier::shortcodePrefix, false, 0, 0, 3, SearchBand::wordStart()},
        BandCase{"shortcodeWordStart", SearchTier::shortcodeWordStart, false, 0, 0, 4, SearchBand::wordStart()},
        BandCase{"sharedTagWordStart", SearchTier::tagWordStart, true, 0, 0, 4, SearchBand::wordStart()},
        BandCase{"oneOffTagWordStart", SearchTier::tagWordStart, false, 0, 0, 4, SearchBand::oneOffTag()},
        BandCase{"shortQueryKeepsTagWordStart", SearchTier::tagWordStart, true, 0, 0, 2,
                 SearchBand::ofTier(SearchTier::tagWordStart)},
        BandCase{"labelKeepsTier", SearchTier::label, false, 0, 0, 6, SearchBand::ofTier(SearchTier::label)}),
    [](const auto &row) { return row.param.name; });

// Emoji live in a deque so drafts can point at them while the fixture grows.
class SearchRankingTest : public testing::Test {
protected:
    // The returned reference stays valid as more emoji are added, because growing a deque at its
    // end doesn't move existing elements. A vector could reallocate and leave earlier drafts with
    // dangling pointers.
    const Emoji &emoji(const std::string &hexcode, double popularity, std::optional<std::int64_t> order) {
        Emoji made(hexcode, "x", hexcode);
        made.popularityScore = popularity;
        made.order = order;
        return emojis_.emplace_back(std::move(made));
    }

    // Keeps only the address of the emoji, so pass one owned by the fixture, not a temporary.
    // Score is 1.0 for every draft, which leaves popularity, usage and the fields a test changes
    // to decide the order.
    static ResultDraft draft(const Emoji &emoji, SearchTier tier, SearchBand band) {
        ResultDraft result;
        result.emoji = &emoji;
        result.score = 1.0;
        result.tier = tier;
        result.band = band;
        return result;
    }

    // Appends "+" to drafts that came from an expanded query, so two drafts of the same emoji can
    // be told apart.
    static std::vector<std::string> ids(const std::vector<ResultDraft> &drafts) {
        std::vector<std::string> result;
        for (const auto &entry : drafts) {
            result.push_back(entry.emoji->hexcode + (entry.expandedQuery ? "+" : ""));
        }
        return result;
    }

    std::deque<Emoji> emojis_;
    // Left at its defaults; the sums worked out in these tests depend on them.
    RankingWeights weights_;
};

// The input is the exact reverse of the expected result, and popularity pulls the wrong way: A and
// L have 0 yet lead, while P has 1.0 and ends last. Only the bands can produce this order.
TEST_F(SearchRankingTest, BandsOutrankScoresAndLearnedChoicesStayBelowExactAliases) {
    const auto &alias = emoji("A", 0, 5);
    const auto &learned = emoji("L", 0, 4);
    const auto &exact = emoji("E", 1.0, 1);
    const auto &frequent = emoji("F", 0, 3);
    const auto &prefix = emoji("P", 1.0, 2);
    const std::vector<ResultDraft> input{
        draft(prefix, SearchTier::shortcodePrefix, SearchBand::wordStart()),
        draft(frequent, SearchTier::label, SearchBand::regular()),
        draft(exact, SearchTier::shortcodeExact, SearchBand::ofTier(SearchTier::shortcodeExact)),
        draft(learned, SearchTier::label, SearchBand::learnedChoice()),
        draft(alias, SearchTier::customAliasExact, SearchBand::ofTier(SearchTier::customAliasExact)),
    };
    const auto ordered = SearchRanking::ranked(input, {{frequent.id, 0.5}}, {{learned.id, 0.6}}, weights_);
    EXPECT_EQ(ids(ordered), (std::vector<std::string>{"A", "L", "E", "F", "P"}));
}

// By rank score B would win, with 0.06 + 0.42 * 1.0 + 0.52 * 0.45 = 0.714 against 0.06 + 0.52 *
// 0.5 = 0.32 for C. C leads because this band compares personal usage first, 0.5 over 0.45.
TEST_F(SearchRankingTest, RegularBandOrdersByPersonalUsageBeforeScore) {
    const auto &lessUsedPopular = emoji("B", 1.0, 1);
    const auto &moreUsed = emoji("C", 0, 2);
    const auto ordered = SearchRanking::ranked(
        {draft(lessUsedPopular, SearchTier::label, SearchBand::regular()),
         draft(moreUsed, SearchTier::label, SearchBand::regular())},
        {{lessUsedPopular.id, 0.45}, {moreUsed.id, 0.5}}, {}, weights_);
    EXPECT_EQ(ids(ordered), (std::vector<std::string>{"C", "B"}));
}

// Popularity favours B, but the learned 0.8 of C beats 0.4.
TEST_F(SearchRankingTest, LearnedBandOrdersByLearnedScore) {
    const auto &popular = emoji("B", 1.0, 1);
    const auto &chosen = emoji("C", 0, 2);
    const auto ordered = SearchRanking::ranked({draft(popular, SearchTier::label, SearchBand::learnedChoice()),
                                                draft(chosen, SearchTier::label, SearchBand::learnedChoice())},
                                               {}, {{popular.id, 0.4}, {chosen.id, 0.8}}, weights_);
    EXPECT_EQ(ids(ordered), (std::vector<std::string>{"C", "B"}));
}

// Every draft starts from 0.06 + 0.42 * 0.5 = 0.27. Language precedence lifts G above that and the
// respelling penalty drops R to 0.228, last despite its order of 1. L, Z and N tie on score: order
// 9 precedes no order, and L precedes Z on identifier although Z is passed in first.
TEST_F(SearchRankingTest, EdgesPenaltiesAndTieBreaks) {
    const auto &respelled = emoji("R", 0.5, 1);
    const auto &literal = emoji("L", 0.5, 9);
    const auto &unordered = emoji("N", 0.5, std::nullopt);
    const auto &laterID = emoji("Z", 0.5, 9);
    const auto &german = emoji("G", 0.5, 20);
    auto respelledDraft = draft(respelled, SearchTier::label, SearchBand::ofTier(SearchTier::label));
    respelledDraft.isRespelledMatch = true;
    auto germanDraft = draft(german, SearchTier::label, SearchBand::ofTier(SearchTier::label));
    germanDraft.languagePrecedence = 2;
    const auto ordered = SearchRanking::ranked(
        {respelledDraft, draft(unordered, SearchTier::label, SearchBand::ofTier(SearchTier::label)),
         draft(laterID, SearchTier::label, SearchBand::ofTier(SearchTier::label)),
         draft(literal, SearchTier::label, SearchBand::ofTier(SearchTier::label)), germanDraft},
        {}, {}, weights_);
    EXPECT_EQ(ids(ordered), (std::vector<std::string>{"G", "L", "Z", "N", "R"}));
}

// Both drafts survive, since ranked() doesn't merge duplicates. They differ only in expandedQuery,
// and the expanded one goes in first, so keeping input order would fail.
TEST_F(SearchRankingTest, DirectMatchPrecedesTheSameEmojiFromAnExpansion) {
    const auto &same = emoji("S", 0.2, 1);
    auto expanded = draft(same, SearchTier::label, SearchBand::ofTier(SearchTier::label));
    expanded.expandedQuery = "other words";
    const auto ordered = SearchRanking::ranked(
        {expanded, draft(same, SearchTier::label, SearchBand::ofTier(SearchTier::label))}, {}, {}, weights_);
    EXPECT_EQ(ids(ordered), (std::vector<std::string>{"S", "S+"}));
}

TEST_F(SearchRankingTest, RankScoreAddsWeightedPartsClampedThenEdges) {
    const auto &one = emoji("O", 0.5, 1);
    auto prefix = draft(one, SearchTier::shortcodePrefix, SearchBand::wordStart());
    prefix.languagePrecedence = 1;
    const auto scored = SearchRanking::scored({prefix}, {{one.id, 0.25}}, {}, weights_);
    // Stops the test here if the result is empty, before scored[0] is read.
    ASSERT_EQ(scored.size(), 1u);
    // 0.06 + 0.42 * 0.5 + 0.52 * 0.25 = 0.40, + 0.02 for one step of language, + 0.042 shortcode edge.
    EXPECT_NEAR(scored[0].rankScore, 0.462, 1e-12);
    EXPECT_NEAR(scored[0].personalScore, 0.25, 1e-12);

    // The sum is 0.06 + 0.42 * 5.0 = 2.16, clamped to 1 and then reduced to 0.958. Capping
    // popularity alone would give 0.48 before the penalty, and clamping after the penalty would
    // give 1.0.
    const auto &popular = emoji("P", 5.0, 2);
    auto respelled = draft(popular, SearchTier::label, SearchBand::ofTier(SearchTier::label));
    respelled.isRespelledMatch = true;
    // The weighted part is clamped to 1 before the penalty comes off.
    EXPECT_NEAR(SearchRanking::scored({respelled}, {}, {}, weights_)[0].rankScore, 1.0 - 0.042, 1e-12);
}

// A NaN compares false both ways, which breaks the consistent ordering that sorting needs. Sixty
// interleaved drafts exercise this on more than a handful of elements.
TEST_F(SearchRankingTest, NonFiniteScoresCountAsZero) {
    const auto &broken = emoji("N", std::numeric_limits<double>::quiet_NaN(), 1);
    const auto &plain = emoji("P", 0.0, 2);
    const auto &popular = emoji("Q", 0.5, 3);
    std::vector<ResultDraft> input;
    for (int round = 0; round < 20; ++round) {
        input.push_back(draft(popular, SearchTier::label, SearchBand::ofTier(SearchTier::label)));
        input.push_back(draft(broken, SearchTier::label, SearchBand::ofTier(SearchTier::label)));
        input.push_back(draft(plain, SearchTier::label, SearchBand::ofTier(SearchTier::label)));
    }
    // Infinity must become 0, not the maximum: a personal score of 1 would put P at 0.58, ahead of
    // Q at 0.27.
    const auto ordered = SearchRanking::ranked(input, {{plain.id, std::numeric_limits<double>::infinity()}}, {},
                                               weights_);
    const auto order = ids(ordered);
    EXPECT_EQ(order.front(), "Q");
    // Q fills places 0 to 19. N and P both score 0.06, so their order values 1 and 2 put N at 20
    // to 39 and P at the end.
    EXPECT_EQ(order[20], "N");
    EXPECT_EQ(order.back(), "P");
}

// S has popularity 0 and still comes first, while X comes last with popularity 1.0 and the lowest
// order value.
TEST_F(SearchRankingTest, FuzzyOrderFollowsTheRuleBeforePopularity) {
    const auto &typo = emoji("T", 1.0, 1);
    const auto &separated = emoji("S", 0.0, 2);
    const auto &twoEdits = emoji("W", 1.0, 3);
    const auto &noReason = emoji("X", 1.0, 0);
    const auto fuzzy = [&](const Emoji &target, FuzzyMatchRule rule, double score) {
        auto result = draft(target, SearchTier::fuzzy, SearchBand::ofTier(SearchTier::fuzzy));
        result.score = score;
        // An exact rule with score 0 leaves fuzzyReason unset, which is how the draft without a
        // reason is made.
        if (rule.kind != FuzzyMatchRule::Kind::exact || score > 0) {
            result.fuzzyReason = std::make_shared<const FuzzyMatchReason>(
                FuzzyMatchReason{FuzzyMatchField::name, rule, std::nullopt});
        }
        return result;
    };
    auto bare = fuzzy(noReason, FuzzyMatchRule{}, 0.0);
    const auto ordered = SearchRanking::orderedFuzzy(
        {fuzzy(twoEdits, FuzzyMatchRule::editsRule(2, false), 0.5), fuzzy(typo, FuzzyMatchRule::editsRule(1, true), 0.7),
         bare, fuzzy(separated, FuzzyMatchRule{FuzzyMatchRule::Kind::exactIgnoringSeparators}, 0.9)},
        {}, weights_);
    EXPECT_EQ(ids(ordered), (std::vector<std::string>{"S", "T", "W", "X"}));
    // A missing reason is valid input and ranks 0.
    EXPECT_EQ(SearchRanking::fuzzyRuleRank(nullptr), 0);
}

} // namespace
} // namespace tavlo
