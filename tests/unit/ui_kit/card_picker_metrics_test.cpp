/*
 * Checks the layout, keyboard movement, rebuild and label rules of a radio group. The rules are
 * called as static functions on plain values, so no view is built. Movement runs as a table of
 * cases, the rest as direct calls around one shared set of metrics.
 */
#include "ui_kit/card_picker_metrics.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tavlo {
namespace {

constexpr CardPickerMetrics kCards{56, 12, 12};

TEST(RadioGroupRules, HeightIsZeroWithoutMetricsAndGrowsByTwentyWithCaptions) {
    // Missing metrics win over captions: the height is 0 rather than the 20 that captions add.
    EXPECT_EQ(RadioGroupRules::intrinsicHeight(std::nullopt, true), 0);
    EXPECT_EQ(RadioGroupRules::intrinsicHeight(kCards, false), 64);
    EXPECT_EQ(RadioGroupRules::intrinsicHeight(kCards, true), 84);
}

TEST(RadioGroupRules, StackSpacingLeavesTheVisibleGapAndNeverGoesNegative) {
    // The spacing comes out 8 below the third metric: 12 gives 4, 8 gives exactly 0, and 3 would
    // give -5 but is held at 0.
    EXPECT_EQ(RadioGroupRules::stackSpacing(kCards), 4);
    EXPECT_EQ(RadioGroupRules::stackSpacing({56, 12, 8}), 0);
    EXPECT_EQ(RadioGroupRules::stackSpacing({56, 12, 3}), 0);
}

// One move from a button. The disabled set holds indices, and an expected value of nullopt means
// there is nowhere to go.
struct MoveCase {
    const char *name;
    std::size_t count;
    std::size_t from;
    int step;
    std::set<std::size_t> disabled;
    std::optional<std::size_t> expected;
};

class RadioGroupMoveTest : public testing::TestWithParam<MoveCase> {};

TEST_P(RadioGroupMoveTest, MovesOneStepWithoutWrappingOrSkipping) {
    const auto &row = GetParam();
    // The callback answers whether a button is enabled, hence the negated lookup in the disabled
    // set.
    const auto target = RadioGroupRules::moveTarget(
        row.count, row.from, row.step,
        [&](std::size_t index) { return !row.disabled.contains(index); });
    EXPECT_EQ(target, row.expected);
}

// Indices are unsigned, so a step left from 0 must be caught before it wraps to a huge number.
// With button 1 disabled, a step right from 0 gives nullopt although button 2 is enabled. An empty
// group has no target either, even though its starting index 0 is outside it.
INSTANTIATE_TEST_SUITE_P(
    Rows, RadioGroupMoveTest,
    testing::Values(MoveCase{"rightFromFirst", 4, 0, +1, {}, 1},
                    MoveCase{"leftFromThird", 4, 2, -1, {}, 1},
                    MoveCase{"leftOnFirstStays", 4, 0, -1, {}, std::nullopt},
                    MoveCase{"rightOnLastStays", 4, 3, +1, {}, std::nullopt},
                    MoveCase{"disabledNeighbourStops", 4, 1, +1, {2}, std::nullopt},
                    MoveCase{"enabledBeyondDisabledIsNotReached", 4, 0, +1, {1}, std::nullopt},
                    MoveCase{"noButtons", 0, 0, +1, {}, std::nullopt},
                    MoveCase{"singleButton", 1, 0, +1, {}, std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(RadioGroupRules, RebuildsOnlyForNewOptionsMetricsOrCaptions) {
    const std::vector<std::string> ids{"colon", "semicolon"};
    EXPECT_FALSE(RadioGroupRules::needsRebuild(ids, ids, kCards, kCards, true, true));
    // Absent old metrics count as a change, even with the same options.
    EXPECT_TRUE(RadioGroupRules::needsRebuild(ids, ids, std::nullopt, kCards, true, true));
    EXPECT_TRUE(RadioGroupRules::needsRebuild(ids, {"colon"}, kCards, kCards, true, true));
    // The same options in a new order also need a rebuild, so the ids are compared as a sequence
    // and not as a set.
    EXPECT_TRUE(RadioGroupRules::needsRebuild(ids, {"semicolon", "colon"}, kCards, kCards, true,
                                              true));
    EXPECT_TRUE(RadioGroupRules::needsRebuild(ids, ids, kCards, {56, 12, 10}, true, true));
    EXPECT_TRUE(RadioGroupRules::needsRebuild(ids, ids, kCards, {56, 10, 12}, true, true));
    EXPECT_TRUE(RadioGroupRules::needsRebuild(ids, ids, kCards, {50, 12, 12}, true, true));
    EXPECT_TRUE(RadioGroupRules::needsRebuild(ids, ids, kCards, kCards, true, false));
}

TEST(RadioGroupRules, ReadsTheBadgeAfterTheLabel) {
    EXPECT_EQ(RadioGroupRules::accessibilityLabel("Semicolon  ;", "Recommended"),
              "Semicolon  ;, Recommended");
    // Without a badge the label is returned as it is, with no trailing comma.
    EXPECT_EQ(RadioGroupRules::accessibilityLabel("Colon  :", std::nullopt), "Colon  :");
}

} // namespace
} // namespace tavlo
