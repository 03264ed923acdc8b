#pragma once

#include <chrono>
#include <functional>

#include "foundation/main_queue.h"
#include "picker_ui/scroll_phase.h"

namespace tavlo {

// Turns wheel events and the program's own scroll animations into scroll phases. A wheel event
// makes the phase `interacting`; it falls back to `idle` once no wheel event came for `kWheelIdle`.
// An animated scroll is `animating` until it ends, unless the wheel took over meanwhile. Only real
// changes are reported. Main thread.
class WheelScrollPhaseTracker {
public:
    // X11 wheels send their notches a few tens of milliseconds apart while the user scrolls.
    static constexpr auto kWheelIdle = std::chrono::milliseconds{150};

    using PhaseHandler = std::function<void(ScrollPhase)>;

    WheelScrollPhaseTracker(MainQueue &mainQueue, PhaseHandler onPhaseChange);
    WheelScrollPhaseTracker(const WheelScrollPhaseTracker &) = delete;
    WheelScrollPhaseTracker &operator=(const WheelScrollPhaseTracker &) = delete;

    [[nodiscard]] ScrollPhase phase() const { return phase_; }

    void wheelMoved();
    void animatedScrollStarted();
    // Called when the program's animation finished or was stopped.
    void animatedScrollEnded();

private:
    void setPhase(ScrollPhase phase);

    MainQueue &mainQueue_;
    PhaseHandler onPhaseChange_;
    ScrollPhase phase_ = ScrollPhase::idle;
    ScheduledTask wheelIdleTask_;
};

} // namespace tavlo
