#pragma once

#include <chrono>
#include <optional>

#include "foundation/clock.h"

namespace tavlo {

// Decides when the main thread counts as hung: a ping sent and not answered for the threshold.
// One hang per episode: after a report, the next one needs an answer first. Plain logic over the
// times it is given; the watchdog thread drives it.
class HangDetector {
public:
    explicit HangDetector(std::chrono::milliseconds threshold) : threshold_(threshold) {}

    // A ping was posted to the main thread at `now` (ignored while one is outstanding).
    void pingSent(MonotonicTime now);
    // The main thread ran the ping.
    void answered();
    // True exactly once per episode, when the outstanding ping is older than the threshold.
    [[nodiscard]] bool shouldReportHang(MonotonicTime now);
    [[nodiscard]] bool isWaiting() const { return outstandingSince_.has_value(); }

private:
    std::chrono::milliseconds threshold_;
    std::optional<MonotonicTime> outstandingSince_;
    bool reported_ = false;
};

} // namespace tavlo
