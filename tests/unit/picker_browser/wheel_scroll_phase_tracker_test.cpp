/*
 * Checks how wheel movement and animated scrolls turn into scroll phases. A manual queue supplies
 * the passing time, and a callback records the phase changes in order.
 */
#include "picker_ui/wheel_scroll_phase_tracker.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

class WheelScrollPhaseTrackerTest : public testing::Test {
protected:
    ManualClock clock;
    ManualMainQueue queue{clock};
    std::vector<ScrollPhase> phases;
    // Declared after the vector its callback writes to, so the vector outlives it.
    WheelScrollPhaseTracker tracker{queue, [this](ScrollPhase phase) { phases.push_back(phase); }};
};

TEST_F(WheelScrollPhaseTrackerTest, WheelInteractsUntilQuietFor150Milliseconds) {
    tracker.wheelMoved();
    queue.advance(100ms);
    // This move restarts the quiet period: 249 ms after the first move the phase still holds, and
    // it ends 150 ms after the second.
    tracker.wheelMoved();
    queue.advance(149ms);
    EXPECT_EQ(tracker.phase(), ScrollPhase::interacting);
    queue.advance(1ms);
    EXPECT_EQ(phases, (std::vector{ScrollPhase::interacting, ScrollPhase::idle}));
}

TEST_F(WheelScrollPhaseTrackerTest, AnimatedScrollAnimatesUntilItEnds) {
    tracker.animatedScrollStarted();
    tracker.animatedScrollEnded();
    // A repeated end reports nothing further.
    tracker.animatedScrollEnded();
    EXPECT_EQ(phases, (std::vector{ScrollPhase::animating, ScrollPhase::idle}));
}

TEST_F(WheelScrollPhaseTrackerTest, WheelDuringAnimationTakesOverAndTheAnimationEndChangesNothing) {
    tracker.animatedScrollStarted();
    tracker.wheelMoved();
    tracker.animatedScrollEnded();
    EXPECT_EQ(tracker.phase(), ScrollPhase::interacting);
    // After the takeover the wheel's quiet period decides when scrolling ends.
    queue.advance(150ms);
    EXPECT_EQ(phases,
              (std::vector{ScrollPhase::animating, ScrollPhase::interacting, ScrollPhase::idle}));
}

} // namespace
} // namespace tavlo
