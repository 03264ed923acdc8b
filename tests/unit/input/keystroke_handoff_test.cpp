#include "input/keystroke_handoff.h"

#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tavlo {
namespace {

// A clock that moves on by itself each time it is read, so a wait reaches its limit without any
// real time having to pass.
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

TEST(KeystrokeHandoff, DecidesAtOnceWhenTheMainThreadHasCaughtUp) {
    ManualClock clock; // never moves: a wait could only end by the main thread's hand
    KeystrokeHandoff handoff(clock);
    EXPECT_TRUE(handoff.awaitKeysHandled()) << "no key posted yet";
    (void)handoff.keyPosted();
    const auto second = handoff.keyPosted();
    handoff.keyHandled(second); // the main thread handles keys in order
    EXPECT_TRUE(handoff.awaitKeysHandled());
}

// The key waits for every key posted before it, whichever order the threads get to it in.
TEST(KeystrokeHandoff, WaitsForEveryKeyPostedBeforeIt) {
    ManualClock clock;
    KeystrokeHandoff handoff(clock);
    const auto first = handoff.keyPosted();
    const auto second = handoff.keyPosted();
    std::atomic<bool> secondHandling{false};
    std::thread mainThread([&] {
        handoff.keyHandled(first);
        secondHandling = true; // set before, so an early answer always shows
        handoff.keyHandled(second);
    });
    const bool handled = handoff.awaitKeysHandled();
    const bool answeredAfterTheSecond = secondHandling;
    mainThread.join();
    EXPECT_TRUE(handled);
    EXPECT_TRUE(answeredAfterTheSecond);
}

// A main thread that does not get to the keys (busy, or stopped) holds the key only so long; then
// the hook decides with the snapshot as it stands.
TEST(KeystrokeHandoff, GivesUpAtTheLimit) {
    SteppingClock clock(KeystrokeHandoff::kHoldLimit / 4);
    KeystrokeHandoff handoff(clock);
    (void)handoff.keyPosted();
    EXPECT_FALSE(handoff.awaitKeysHandled());
}

} // namespace
} // namespace tavlo
