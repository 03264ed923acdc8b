#pragma once

namespace tavlo {

// Where the browser's scroll view is in a scroll. X11 reports no phases of its own: a wheel event
// counts as `interacting` until the wheel has been quiet for a moment, a scroll the program runs is
// `animating`, and `tracking` and `decelerating` never occur here; the rules still name them so
// that they hold for any source of phases.
enum class ScrollPhase { idle, tracking, interacting, decelerating, animating };

[[nodiscard]] constexpr bool isScrolling(ScrollPhase phase) { return phase != ScrollPhase::idle; }

} // namespace tavlo
