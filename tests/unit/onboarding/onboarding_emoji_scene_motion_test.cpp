/*
 * Checks the pure motion functions behind the onboarding emoji scene: drifting, pushing away from
 * the pointer, gathering and flying out of the window. Each function gets positions, times or a
 * progress as arguments, so the expected values can be worked out by hand from the window size and
 * the first row of the emoji table. The field clock at the end is tested with a manual clock and
 * supplies the running time without pauses.
 */
#include "onboarding/onboarding_emoji_scene_motion.h"

#include <cmath>

#include <gtest/gtest.h>

#include "support/manual_clock.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

// The centre is at (372.5, 270), the point from which the position tests below measure.
constexpr SceneSize kWindow{745, 540};
constexpr double kTolerance = 1e-9;

// The identity joins the emoji with its two table numbers, written without trailing zeros, so
// changing a position in the table also changes the identity.
TEST(OnboardingEmojiSceneMotion, TableHasTwentyNineRowsWithStableIdentities) {
    const auto table = onboardingEmojiTable();
    ASSERT_EQ(table.size(), 29U);
    EXPECT_EQ(table[0].identity(), "\U0001F525-0.39-0.06");
    EXPECT_EQ(table[3].identity(), "\U0001F60E-0.7-0.22");
    EXPECT_NEAR(table[0].driftDuration(), 11.59, 0.005);
    EXPECT_NEAR(table[28].driftDuration(), 11.37, 0.005);
}

TEST(OnboardingEmojiSceneMotion, DriftFollowsItsLoopAndStandsStillWithReducedMotion) {
    // θ = 0, φ = 0: x = A·0/1.35, y = 0.88·A·1/1.3.
    const auto start = driftOffset(0, 0, 10);
    EXPECT_NEAR(start.x, 0, kTolerance);
    EXPECT_NEAR(start.y, 0.88 * 10 / 1.3, kTolerance);
    const auto &fire = onboardingEmojiTable()[0];
    // After one full drift duration the emoji has to be back where it began, otherwise it would
    // jump at each repeat.
    const auto loop = emojiDrift(fire, fire.driftDuration(), false);
    const auto origin = emojiDrift(fire, 0, false);
    EXPECT_NEAR(loop.x, origin.x, 1e-6);
    EXPECT_NEAR(loop.y, origin.y, 1e-6);
    EXPECT_EQ(emojiDrift(fire, 3.0, true), (ScenePoint{0, 0}));
}

TEST(OnboardingEmojiSceneMotion, DriftClockStartsAfterTheEntranceSettles) {
    const auto &fire = onboardingEmojiTable()[0]; // phase 1.9 → stagger 0.072, near delay 0.1
    EXPECT_EQ(driftElapsed(fire, 0.5), 0);
    // The drift waits for 0.72 + 0.072 + 0.1 = 0.892 s. At 2 s it has run for 1.108 s, and at 0.5
    // s it stays at 0 instead of going negative.
    EXPECT_NEAR(driftElapsed(fire, 2.0), 2.0 - 0.72 - 0.072 - 0.1, kTolerance);
}

struct RepulsionCase {
    std::string_view name;
    double distance;
    double expectedPush; // along the line away from the pointer
};

class PointerRepulsionRows : public testing::TestWithParam<RepulsionCase> {};

TEST_P(PointerRepulsionRows, PushesAwayByDistance) {
    const ScenePoint centre{100, 100};
    const auto push =
        pointerRepulsion(centre, {100 + GetParam().distance, 100}, OnboardingEmojiDepth::near);
    // The pointer lies to the right, so the push goes left and is negative. It is zero on the
    // centre, where there is no direction, rises to about 7.68 at 29 points and 11.35 at 58, and
    // is gone at 235.
    EXPECT_NEAR(push.x, -GetParam().expectedPush, 1e-6);
    EXPECT_NEAR(push.y, 0, kTolerance);
}

// Near depth: R 235, r 58, S 20. At d: fall = 1 − d/235, s = min(1, d/58), push =
// 20·fall²·s²(3−2s).
INSTANTIATE_TEST_SUITE_P(
    Rows, PointerRepulsionRows,
    testing::Values(RepulsionCase{"onTheCentre", 0, 0},
                    RepulsionCase{"onePoint", 1,
                                  20 * std::pow(1 - 1.0 / 235, 2) * (1.0 / 58) * (1.0 / 58) *
                                      (3 - 2.0 / 58)},
                    RepulsionCase{"innerRadius", 58, 20 * std::pow(1 - 58.0 / 235, 2)},
                    RepulsionCase{"halfWay", 29, 20 * std::pow(1 - 29.0 / 235, 2) * 0.25 * 2},
                    RepulsionCase{"outerRadius", 235, 0}, RepulsionCase{"beyond", 400, 0}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(OnboardingEmojiSceneMotion, OffscreenOffsetEndsBeyondTheFirstEdgeCrossed) {
    // Right of centre on the middle line: straight out to W + m.
    const auto right = offscreenOffset({600, 270}, kWindow, 10);
    EXPECT_NEAR(right.x, 745 + 10 - 600, kTolerance);
    EXPECT_NEAR(right.y, 0, kTolerance);
    // The exact centre has no outward direction, so the offset is zero.
    EXPECT_EQ(offscreenOffset({372.5, 270}, kWindow, 10), (ScenePoint{0, 0}));
    // Up and left: the top edge (y) is met first.
    const auto corner = offscreenOffset({300, 20}, kWindow, 0);
    EXPECT_NEAR(20 + corner.y, 0, 1e-9);
    // From the centre to (300, 20) the direction is (-72.5, -250). The top edge is 20 points away,
    // which takes 0.08 of that vector and moves x by just 5.8, to 294.2.
    EXPECT_GT(300 + corner.x, 0);
}

// Near emojis move more than far ones: 14 of 100 points against 5 of 50.
TEST(OnboardingEmojiSceneMotion, GatherMovesTowardsTheCentreByDepth) {
    const auto near = gatherOffset({372.5 + 100, 270}, kWindow, OnboardingEmojiDepth::near);
    EXPECT_NEAR(near.x, -14, kTolerance);
    const auto far = gatherOffset({372.5, 270 - 50}, kWindow, OnboardingEmojiDepth::far);
    EXPECT_NEAR(far.y, 5, kTolerance);
}

TEST(OnboardingEmojiSceneMotion, ExitArcIsPerpendicularAndSpreadGrowsOutward) {
    const auto &fire = onboardingEmojiTable()[0]; // sin(1.9·2.17) < 0: side −1
    const ScenePoint centre{372.5 + 100, 270};
    // The emoji is straight to the right of the centre, so its way out is horizontal and the arc
    // purely vertical; side −1 makes it negative.
    const auto arc = exitArcOffset(fire, centre, kWindow);
    EXPECT_NEAR(arc.x, 0, kTolerance);
    EXPECT_NEAR(arc.y, -17, kTolerance);
    EXPECT_EQ(phaseSpreadSeconds({372.5, 270}, kWindow), 0);
    // A corner is as far out as the window goes and gets the full spread of 0.18 s.
    EXPECT_NEAR(phaseSpreadSeconds({745, 540}, kWindow), 0.18, kTolerance);
}

// The arguments are progress, way out and arc. Halfway along, the offset has half the way and the
// full arc; at the end the arc is back to zero, so the emoji still arrives at its target.
TEST(OnboardingEmojiSceneMotion, ExitFrameGrowsBlursFadesAndBows) {
    const auto start = emojiExitFrame(0, {100, 0}, {0, 10});
    EXPECT_EQ(start.scale, 1);
    EXPECT_EQ(start.opacity, 1);
    const auto half = emojiExitFrame(0.5, {100, 0}, {0, 10});
    EXPECT_NEAR(half.offset.x, 50, kTolerance);
    EXPECT_NEAR(half.offset.y, 10, kTolerance);
    const auto end = emojiExitFrame(1, {100, 0}, {0, 10});
    EXPECT_NEAR(end.scale, 1.16, kTolerance);
    EXPECT_NEAR(end.blurRadius, 24, kTolerance);
    EXPECT_NEAR(end.opacity, 0, kTolerance);
    EXPECT_NEAR(end.offset.y, 0, 1e-9);
}

// The clock does not read the time itself but is given it on each call. Of 2 s running, 5 s paused
// and 1 s running, 3 s count.
TEST(OnboardingEmojiSceneMotion, FieldClockCountsOnlyRunningTime) {
    ManualClock clock;
    SceneFieldClock field(clock.uptime());
    clock.advance(2s);
    field.setPaused(true, clock.uptime());
    clock.advance(5s);
    EXPECT_NEAR(field.elapsedSeconds(clock.uptime()), 2, kTolerance);
    field.setPaused(false, clock.uptime());
    clock.advance(1s);
    EXPECT_NEAR(field.elapsedSeconds(clock.uptime()), 3, kTolerance);
}

} // namespace
} // namespace tavlo
