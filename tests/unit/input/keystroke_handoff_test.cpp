#include "input/keystroke_handoff.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "support/manual_clock.h"
#include "support/stepping_clock.h"

namespace tavlo {
namespace {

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

// A key that arrived while the hook was busy with the one before it waits only what is left of its
// own limit, counted from its arrival: the limit is never started again.
TEST(KeystrokeHandoff, TheLimitCountsFromTheKeysArrival) {
    ManualClock clock; // never moves on its own
    KeystrokeHandoff handoff(clock);
    const auto arrivedAt = clock.uptime();
    (void)handoff.keyPosted();
    clock.advance(KeystrokeHandoff::kHoldLimit); // decided only now
    EXPECT_FALSE(handoff.awaitKeysHandledUntil(arrivedAt + KeystrokeHandoff::kHoldLimit));
}

} // namespace
} // namespace tavlo
