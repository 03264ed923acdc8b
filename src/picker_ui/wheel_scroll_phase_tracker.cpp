#include "picker_ui/wheel_scroll_phase_tracker.h"

#include <utility>

namespace tavlo {

WheelScrollPhaseTracker::WheelScrollPhaseTracker(MainQueue &mainQueue, PhaseHandler onPhaseChange)
    : mainQueue_(mainQueue), onPhaseChange_(std::move(onPhaseChange)) {}

void WheelScrollPhaseTracker::wheelMoved() {
    setPhase(ScrollPhase::interacting);
    // The task handle is a member: a tracker that goes away cancels it.
    wheelIdleTask_ = mainQueue_.postAfter(kWheelIdle, [this] { setPhase(ScrollPhase::idle); });
}

void WheelScrollPhaseTracker::animatedScrollStarted() {
    if (phase_ == ScrollPhase::interacting) {
        return;
    }
    setPhase(ScrollPhase::animating);
}

void WheelScrollPhaseTracker::animatedScrollEnded() {
    if (phase_ == ScrollPhase::animating) {
        setPhase(ScrollPhase::idle);
    }
}

void WheelScrollPhaseTracker::setPhase(ScrollPhase phase) {
    if (phase_ == phase) {
        return;
    }
    phase_ = phase;
    if (onPhaseChange_) {
        onPhaseChange_(phase);
    }
}

} // namespace tavlo
