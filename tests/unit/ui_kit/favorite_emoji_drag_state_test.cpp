/*
 * Checks the arithmetic of dragging a favorite emoji along its row. An update turns the distance
 * dragged into a target index, and the cell offsets are then worked out from that drag state, so
 * update must run before offsets are read. The last test pins the sizes and steps of the two
 * presentations.
 */
#include "ui_kit/favorite_emoji_drag_state.h"

#include <gtest/gtest.h>

#include <string>

namespace tavlo {
namespace {

// Has to agree with the settings drag step, which the metrics test below expects to be 48.
constexpr double kSettingsStep = 48;

// Origin and target are cell indices; translation and step are distances in points.
struct ReorderCase {
    const char *name;
    long origin;
    double translation;
    long count;
    double step;
    long target;
};

class FavoriteReorderRuleTest : public testing::TestWithParam<ReorderCase> {};

TEST_P(FavoriteReorderRuleTest, MovesByWholeStepsRoundedHalvesAwayFromZero) {
    const auto &row = GetParam();
    // A drag starts with its target on its origin and no translation.
    FavoriteEmojiDragState drag{"1F600", row.origin, row.origin, 0};
    drag.update(row.translation, row.count, row.step);
    EXPECT_EQ(drag.targetIndex, row.target);
    // The raw distance is kept even when the target is clamped.
    EXPECT_EQ(drag.translation, row.translation);
}

// The distance over the step is rounded and added to the origin: 23.9 / 48 is just under 0.5 and
// stays, 24 / 48 moves one, and -72 / 48 = -1.5 moves two left, from 2 to 0. The target is held
// between 0 and count - 1, so 1000 points end at 4 of 5. A count of 0 gives 0, not -1, and a step
// of 0 leaves the target on the origin.
INSTANTIATE_TEST_SUITE_P(
    Rows, FavoriteReorderRuleTest,
    testing::Values(ReorderCase{"justUnderHalfStays", 2, 23.9, 5, kSettingsStep, 2},
                    ReorderCase{"halfMovesRight", 2, 24, 5, kSettingsStep, 3},
                    ReorderCase{"halfMovesLeft", 2, -24, 5, kSettingsStep, 1},
                    ReorderCase{"oneAndAHalfLeft", 2, -72, 5, kSettingsStep, 0},
                    ReorderCase{"oneAndAHalfRight", 0, 72, 5, kSettingsStep, 2},
                    ReorderCase{"farPastTheEndClamps", 1, 1000, 5, kSettingsStep, 4},
                    ReorderCase{"farPastTheStartClamps", 3, -1000, 5, kSettingsStep, 0},
                    ReorderCase{"noFavorites", 0, 100, 0, kSettingsStep, 0},
                    ReorderCase{"noStep", 1, 100, 5, 0, 1},
                    ReorderCase{"onboardingStep", 0, 29, 5, 58, 1}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(FavoriteCellOffset, CellsBetweenOriginAndTargetMakeRoomAndTheDraggedOneFollows) {
    // Five favorites in settings, the first dragged 72 points right: it becomes the third.
    FavoriteEmojiDragState drag{"a", 0, 0, 0};
    drag.update(72, 5, kSettingsStep);
    ASSERT_EQ(drag.targetIndex, 2);
    // The dragged cell follows the pointer at 72, not the 96 of two whole steps. Cells 1 and 2
    // shift one step left to fill its place.
    const std::vector<double> expected{72, -48, -48, 0, 0};
    for (long index = 0; index < 5; ++index) {
        EXPECT_EQ(favoriteCellOffset(drag, index, kSettingsStep), expected[index]) << index;
    }
    FavoriteEmojiDragState left{"d", 3, 3, 0};
    left.update(-96, 5, kSettingsStep);
    // -96 / 48 takes the target from 3 to 1, so cells 1 and 2 move right by one step.
    const std::vector<double> leftExpected{0, 48, 48, -96, 0};
    for (long index = 0; index < 5; ++index) {
        EXPECT_EQ(favoriteCellOffset(left, index, kSettingsStep), leftExpected[index]) << index;
    }
    // With no drag under way a cell stays in place.
    EXPECT_EQ(favoriteCellOffset(std::nullopt, 1, kSettingsStep), 0);
}

TEST(FavoriteEmojiMetrics, PresentationsPickTheirSizesAndSource) {
    EXPECT_EQ(FavoriteEmojiMetrics::of(FavoriteEmojiPresentation::settings).cellSize, 44);
    EXPECT_EQ(FavoriteEmojiMetrics::of(FavoriteEmojiPresentation::onboarding).cellSize, 52);
    // The step is wider than the cell: 48 against 44 here, 58 against 52 in onboarding.
    EXPECT_EQ(FavoriteEmojiMetrics::dragStep(FavoriteEmojiPresentation::settings), 48);
    EXPECT_EQ(FavoriteEmojiMetrics::dragStep(FavoriteEmojiPresentation::onboarding), 58);
    EXPECT_EQ(FavoriteEmojiMetrics::rowHeight(FavoriteEmojiPresentation::onboarding), 58);
    EXPECT_EQ(FavoriteEmojiMetrics::analyticsSource(FavoriteEmojiPresentation::onboarding),
              AnalyticsSource::onboarding);
    EXPECT_EQ(FavoriteEmojiMetrics::analyticsSource(FavoriteEmojiPresentation::settings),
              AnalyticsSource::settings);
}

} // namespace
} // namespace tavlo
