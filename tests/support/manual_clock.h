#pragma once

#include "foundation/clock.h"

#include <atomic>

namespace tavlo {

// A clock that moves only when told. Wall and monotonic time advance together.
class ManualClock final : public Clock {
public:
    // 2026-01-01T00:00:00Z by default, so dates in tests are readable.
    explicit ManualClock(WallTime start = WallTime(std::chrono::seconds{1767225600}))
        : wall_(start), monotonic_(MonotonicTime(std::chrono::hours{1})) {}

    [[nodiscard]] WallTime now() const override { return wall_; }
    [[nodiscard]] MonotonicTime uptime() const override { return monotonic_; }

    void advance(std::chrono::nanoseconds delta) {
        wall_ += std::chrono::duration_cast<WallClock::duration>(delta);
        monotonic_ += std::chrono::duration_cast<MonotonicClock::duration>(delta);
    }
    // Moves only the wall clock (the user changed the date); monotonic time is untouched.
    void setWallTime(WallTime time) { wall_ = time; }

private:
    WallTime wall_;
    MonotonicTime monotonic_;
};

} // namespace tavlo
