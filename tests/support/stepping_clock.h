#pragma once

#include <atomic>
#include <chrono>

#include "foundation/clock.h"

namespace tavlo {

// A clock that moves on by itself each time it is read, so a wait reaches its limit without any
// real time having to pass. Any thread.
class SteppingClock final : public Clock {
public:
    explicit SteppingClock(std::chrono::milliseconds step) : step_(step) {}
    [[nodiscard]] WallTime now() const override { return WallTime{}; }
    [[nodiscard]] MonotonicTime uptime() const override {
        return MonotonicTime{} + step_ * reads_.fetch_add(1);
    }

private:
    std::chrono::milliseconds step_;
    mutable std::atomic<int> reads_{0};
};

} // namespace tavlo
