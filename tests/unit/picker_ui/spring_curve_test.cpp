/*
 * Checks the timing maths for animations: springs are sampled over time for their shape, timing
 * curves at chosen fractions, and a whole animation by elapsed seconds, with its delay counted in.
 */
#include "picker_ui/spring_curve.h"

#include <cmath>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

TEST(SpringCurve, CriticallyDampedSpringNeverOvershoots) {
    const SpringCurve spring{0.2, 1.0};
    EXPECT_EQ(spring.value(0), 0);
    double previous = 0;
    // Starts one step in because value(0) is already checked to be exactly 0; each sample then
    // becomes the floor for the next one.
    for (double t = 0.01; t < 1; t += 0.01) {
        const auto value = spring.value(t);
        EXPECT_GE(value, previous);
        EXPECT_LE(value, 1.0);
        previous = value;
    }
    // (1 + ωt)e^(-ωt) = 0.001 at ωt ≈ 9.23, with ω = 2π / 0.2.
    EXPECT_NEAR(spring.settlingSeconds(), 9.23 / (2 * M_PI / 0.2), 0.01);
}

TEST(SpringCurve, UnderdampedSpringOvershootsAndSettles) {
    const SpringCurve spring{0.18, 0.77};
    double peak = 0;
    for (double t = 0; t < 1; t += 0.001) {
        peak = std::max(peak, spring.value(t));
    }
    EXPECT_GT(peak, 1.0);
    EXPECT_NEAR(spring.value(2.0), 1.0, 1e-6);
    EXPECT_GT(spring.settlingDuration().count(), 0);
}

TEST(TimingCurve, EaseOutRunsAheadOfLinearAndEaseInBehind) {
    EXPECT_GT(TimingCurve::easeOut().value(0.3), 0.3);
    EXPECT_LT(TimingCurve::easeIn().value(0.3), 0.3);
    EXPECT_NEAR(TimingCurve::linear().value(0.42), 0.42, 1e-6);
    EXPECT_EQ(TimingCurve::easeInOut().value(0), 0);
    EXPECT_EQ(TimingCurve::easeInOut().value(1), 1);
    EXPECT_NEAR(TimingCurve::easeInOut().value(0.5), 0.5, 1e-6);
}

TEST(PickerAnimation, DelayHoldsTheStartAndInstantIsDoneAtOnce) {
    const auto fade = PickerAnimation::easeOut(0.13, 0.04);
    // The 0.04 s delay comes before the 0.13 s fade: 0.03 is still waiting, 0.1 is 0.06 into the
    // fade, and both add up to 0.17.
    EXPECT_EQ(fade.progress(0.03), 0);
    EXPECT_GT(fade.progress(0.1), 0);
    EXPECT_NEAR(fade.totalSeconds(), 0.17, 1e-9);
    EXPECT_EQ(PickerAnimation::instant().progress(0), 1);
}

} // namespace
} // namespace tavlo
