#pragma once

#include <chrono>

namespace tavlo {

// A damped spring that moves from 0 to 1, described the way designers tune it: `response` is the
// period of the undamped oscillation in seconds, `dampingFraction` 1 is critically damped (no
// overshoot), below 1 overshoots. Views drive their animations with `value(t)`; the logic only needs
// `settlingDuration()` to know when a spring has come to rest. Pure values; any thread.
struct SpringCurve {
    double response = 0.5;
    double dampingFraction = 1.0;

    // Position at `seconds` after the start: 0 at t <= 0, tends to 1.
    [[nodiscard]] double value(double seconds) const;
    // The first time after which the spring stays within 0.1 % of its target.
    [[nodiscard]] double settlingSeconds() const;
    [[nodiscard]] std::chrono::milliseconds settlingDuration() const;

    friend bool operator==(const SpringCurve &, const SpringCurve &) = default;
};

// The cubic Bézier timing curves of the picker (ease-in, ease-out and the entry curve), from 0 to
// 1 over a fraction of the duration. Pure values; any thread.
struct TimingCurve {
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;

    [[nodiscard]] static constexpr TimingCurve linear() { return {0, 0, 1, 1}; }
    [[nodiscard]] static constexpr TimingCurve easeIn() { return {0.42, 0, 1, 1}; }
    [[nodiscard]] static constexpr TimingCurve easeOut() { return {0, 0, 0.58, 1}; }
    [[nodiscard]] static constexpr TimingCurve easeInOut() { return {0.42, 0, 0.58, 1}; }

    // Progress at `fraction` (0..1) of the duration.
    [[nodiscard]] double value(double fraction) const;

    friend bool operator==(const TimingCurve &, const TimingCurve &) = default;
};

// One animation as the views run it: a spring, or a timing curve over a duration, with an
// optional delay. `instant` means the change is applied without animation.
struct PickerAnimation {
    enum class Kind { instant, spring, timed };
    Kind kind = Kind::instant;
    SpringCurve spring;
    TimingCurve curve = TimingCurve::linear();
    double durationSeconds = 0; // timed only
    double delaySeconds = 0;

    [[nodiscard]] static PickerAnimation instant() { return {}; }
    [[nodiscard]] static PickerAnimation springOf(double response, double dampingFraction) {
        return {Kind::spring, {response, dampingFraction}, TimingCurve::linear(), 0, 0};
    }
    [[nodiscard]] static PickerAnimation easeOut(double seconds, double delay = 0) {
        return {Kind::timed, {}, TimingCurve::easeOut(), seconds, delay};
    }
    [[nodiscard]] static PickerAnimation easeIn(double seconds, double delay = 0) {
        return {Kind::timed, {}, TimingCurve::easeIn(), seconds, delay};
    }

    // Progress (0..1, a spring may overshoot) at `seconds` after the animation was started,
    // delay included.
    [[nodiscard]] double progress(double seconds) const;
    // Delay plus the time until the animation is at rest.
    [[nodiscard]] double totalSeconds() const;

    friend bool operator==(const PickerAnimation &, const PickerAnimation &) = default;
};

} // namespace tavlo
