#pragma once

#include <chrono>
#include <cmath>

namespace tavlo {

using WallClock = std::chrono::system_clock;
using WallTime = WallClock::time_point;
using MonotonicClock = std::chrono::steady_clock;
using MonotonicTime = MonotonicClock::time_point;

// Wall time for what is stored or shown, monotonic time for intervals and retry windows. Injected
// everywhere so tests control both. Any thread.
class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual WallTime now() const = 0;
    [[nodiscard]] virtual MonotonicTime uptime() const = 0;
};

class SystemClock final : public Clock {
public:
    [[nodiscard]] WallTime now() const override { return WallClock::now(); }
    [[nodiscard]] MonotonicTime uptime() const override { return MonotonicClock::now(); }
};

// Seconds since 2001-01-01 00:00:00 UTC, the epoch of dates inside stored records.
inline constexpr auto kReferenceDateOffset = std::chrono::seconds{978307200};

[[nodiscard]] inline double secondsSinceReferenceDate(WallTime time) {
    const auto sinceUnix = std::chrono::duration<double>(time.time_since_epoch());
    return sinceUnix.count() - static_cast<double>(kReferenceDateOffset.count());
}

// The wall clock counts nanoseconds since 1970 in 64 bits, so it holds about 1677 to 2262. A date
// read from disk is checked against this before it is converted: beyond it the conversion
// overflows.
inline constexpr double kWallClockRangeSeconds = 9.2e9;
static_assert(kWallClockRangeSeconds <
              std::chrono::duration<double>(WallClock::duration::max()).count());

// Whether seconds since 1970 make a wall time; false for NaN and infinities too.
[[nodiscard]] inline bool fitsWallClock(double secondsSinceUnixEpoch) {
    return std::fabs(secondsSinceUnixEpoch) <= kWallClockRangeSeconds;
}
[[nodiscard]] inline bool referenceSecondsFitWallClock(double seconds) {
    return fitsWallClock(seconds + static_cast<double>(kReferenceDateOffset.count()));
}

// Callers check referenceSecondsFitWallClock() first for values they did not compute themselves.
[[nodiscard]] inline WallTime wallTimeFromReferenceSeconds(double seconds) {
    const auto sinceUnix = std::chrono::duration<double>(seconds + static_cast<double>(kReferenceDateOffset.count()));
    return WallTime(std::chrono::duration_cast<WallClock::duration>(sinceUnix));
}

} // namespace tavlo
