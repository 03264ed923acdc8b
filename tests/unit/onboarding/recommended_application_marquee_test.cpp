/*
 * Checks when recommended applications stay in a still row and when they scroll, and how far the
 * scroll has moved. The offset depends on the time since the marquee was made, so these tests
 * drive a ManualClock and compare the result with exact points.
 */
#include "onboarding/recommended_application_marquee.h"

#include <gtest/gtest.h>

#include "support/manual_clock.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

// The count limit lies between 4, which still fits a row, and 5. Reduced motion wins over the
// count: even 20 applications stay in a row.
TEST(RecommendedApplicationMarquee, FewApplicationsOrReducedMotionStayInARow) {
    struct Case {
        std::size_t count;
        bool reduceMotion;
        RecommendedApplicationLayout layout;
    };
    const Case cases[] = {
        {0, false, RecommendedApplicationLayout::row},
        {4, false, RecommendedApplicationLayout::row},
        {5, false, RecommendedApplicationLayout::marquee},
        {20, false, RecommendedApplicationLayout::marquee},
        {5, true, RecommendedApplicationLayout::row},
        {20, true, RecommendedApplicationLayout::row},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(recommendedApplicationLayout(c.count, c.reduceMotion), c.layout)
            << c.count << " applications, reduced motion " << c.reduceMotion;
    }
}

// The expected values come from 24 points a second and a 78-point slot per application. With 6
// applications the list is 6 × 78 = 468 points wide, so 20 s gives 480 − 468 = 12. With 5 it is
// 390 wide, so 17 s gives 408 − 390 = 18. A count of zero must give 0, as there is no width to
// wrap by.
TEST(RecommendedApplicationMarquee, OffsetFollowsTheClockAndWraps) {
    struct Case {
        std::size_t count;
        std::chrono::milliseconds elapsed;
        double offset;
    };
    const Case cases[] = {
        {6, 0ms, 0},
        {6, 500ms, 12},
        {6, 10s, 240},
        {6, 19500ms, 0}, // 468 points: one list's width, back to the start
        {6, 20s, 12},    // 480 − 468
        {5, 16250ms, 0}, // 390 points
        {5, 17s, 18},
        {0, 10s, 0},
    };
    for (const auto &c : cases) {
        ManualClock clock;
        const RecommendedApplicationMarquee marquee(clock, c.count);
        clock.advance(c.elapsed);
        EXPECT_NEAR(marquee.offset(), c.offset, 1e-9)
            << c.count << " applications after " << c.elapsed.count() << " ms";
    }
}

TEST(RecommendedApplicationMarquee, StartsFromZeroWhenMadeAgainAndStaysInRange) {
    ManualClock clock;
    clock.advance(1h);
    // Made an hour into the clock's life, so 168 (7 s × 24) shows that the offset counts from
    // construction.
    RecommendedApplicationMarquee first(clock, 6);
    clock.advance(7s);
    EXPECT_NEAR(first.offset(), 168, 1e-9);
    const RecommendedApplicationMarquee again(clock, 6);
    EXPECT_EQ(again.offset(), 0) << "a marquee shown anew starts at its beginning";
    for (int frame = 0; frame < 2000; ++frame) {
        clock.advance(RecommendedApplicationMarquee::kFrameInterval);
        const double offset = first.offset();
        ASSERT_GE(offset, 0);
        ASSERT_LT(offset, 6 * RecommendedApplicationMarquee::kSlotWidth);
    }
    EXPECT_EQ(recommendedApplicationMarqueeOffset(-3s, 6), 0) << "a clock stepping back";
    EXPECT_LE(1000.0 / static_cast<double>(RecommendedApplicationMarquee::kFrameInterval.count()),
              30.0);
}

} // namespace
} // namespace tavlo
