#pragma once

#include <chrono>
#include <cstddef>

#include "foundation/clock.h"

namespace tavlo {

// How the recommended-applications step lays out its icons: a still, centred row for a few
// applications or when the desktop asks for reduced motion, else a strip scrolling left.
enum class RecommendedApplicationLayout { row, marquee };

[[nodiscard]] RecommendedApplicationLayout recommendedApplicationLayout(std::size_t count,
                                                                        bool reduceMotion);

// The scrolling strip's position, from the clock rather than the frame count, so a late or dropped
// frame never slows it down. The strip holds the list twice, each icon in a slot of
// `kSlotWidth` points, and moves left `kSpeed` points a second, wrapping after one list's width.
// Starts at offset 0 when made. Any thread.
class RecommendedApplicationMarquee {
public:
    static constexpr std::size_t kMinimumCount = 5;
    static constexpr double kSlotWidth = 78;
    static constexpr double kIconSide = 58;
    static constexpr double kRowSpacing = 22;
    static constexpr double kSpeed = 24;
    // Redraws at most 30 times a second (1/30 s, rounded up to whole milliseconds).
    static constexpr std::chrono::milliseconds kFrameInterval{34};
    // Share of the width over which icons fade in and out at each end.
    static constexpr double kEdgeFade = 0.09;

    RecommendedApplicationMarquee(const Clock &clock, std::size_t count);

    // Points the strip is moved left now, in [0, count × kSlotWidth).
    [[nodiscard]] double offset() const;
    [[nodiscard]] std::size_t count() const { return count_; }

private:
    const Clock &clock_;
    std::size_t count_;
    MonotonicTime startedAt_;
};

// Points moved left after `elapsed` for `count` applications; 0 without applications.
[[nodiscard]] double recommendedApplicationMarqueeOffset(std::chrono::nanoseconds elapsed,
                                                         std::size_t count);

} // namespace tavlo
