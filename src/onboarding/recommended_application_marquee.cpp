/*
 * Chooses between a still row and a moving strip of recommended applications, and computes the
 * strip's offset from the time since the marquee was created. The offset is worked out afresh on
 * each call, so skipped frames cause no drift.
 */
#include "onboarding/recommended_application_marquee.h"

#include <algorithm>
#include <cmath>

namespace tavlo {

RecommendedApplicationLayout recommendedApplicationLayout(std::size_t count, bool reduceMotion) {
    if (reduceMotion || count < RecommendedApplicationMarquee::kMinimumCount) {
        return RecommendedApplicationLayout::row;
    }
    return RecommendedApplicationLayout::marquee;
}

double recommendedApplicationMarqueeOffset(std::chrono::nanoseconds elapsed, std::size_t count) {
    const double period = static_cast<double>(count) * RecommendedApplicationMarquee::kSlotWidth;
    // A count of 0 gives a period of 0, for which fmod would return NaN.
    if (period <= 0) {
        return 0;
    }
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // A clock stepping backwards reads as the start, never as a jump the other way.
    const double moved = std::max(0.0, seconds) * RecommendedApplicationMarquee::kSpeed;
    // Wraps after one full set of slots, keeping the offset from 0 up to, but not including, the
    // period.
    const double offset = std::fmod(moved, period);
    return offset < period ? offset : 0;
}

RecommendedApplicationMarquee::RecommendedApplicationMarquee(const Clock &clock, std::size_t count)
    : clock_(clock), count_(count), startedAt_(clock.uptime()) {}

double RecommendedApplicationMarquee::offset() const {
    return recommendedApplicationMarqueeOffset(clock_.uptime() - startedAt_, count_);
}

} // namespace tavlo
