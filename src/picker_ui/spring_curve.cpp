#include "picker_ui/spring_curve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavlo {

namespace {

// Below this distance from its target a spring counts as settled: under a tenth of a pixel for
// every distance the picker animates.
constexpr double kSettleTolerance = 0.001;
constexpr double kSettleStep = 1.0 / 240.0;
constexpr double kLongestSettle = 10.0;

} // namespace

double SpringCurve::value(double seconds) const {
    if (seconds <= 0) {
        return 0;
    }
    if (response <= 0) {
        return 1;
    }
    const auto omega = 2 * std::numbers::pi / response;
    const auto zeta = std::max(0.0, dampingFraction);
    if (zeta >= 1.0) {
        // Critically (or over-) damped: treated as critical, which never overshoots.
        return 1 - (1 + omega * seconds) * std::exp(-omega * seconds);
    }
    const auto dampedOmega = omega * std::sqrt(1 - zeta * zeta);
    const auto decay = std::exp(-zeta * omega * seconds);
    return 1 - decay * (std::cos(dampedOmega * seconds) +
                        (zeta * omega / dampedOmega) * std::sin(dampedOmega * seconds));
}

double SpringCurve::settlingSeconds() const {
    if (response <= 0) {
        return 0;
    }
    // Walk backwards from a long time: the last instant outside the tolerance ends the motion.
    double settled = kLongestSettle;
    for (double t = kLongestSettle; t >= 0; t -= kSettleStep) {
        if (std::abs(1 - value(t)) > kSettleTolerance) {
            break;
        }
        settled = t;
    }
    return settled;
}

std::chrono::milliseconds SpringCurve::settlingDuration() const {
    return std::chrono::milliseconds{static_cast<long long>(std::ceil(settlingSeconds() * 1000))};
}

double TimingCurve::value(double fraction) const {
    const auto t = std::clamp(fraction, 0.0, 1.0);
    if (t == 0 || t == 1) {
        return t;
    }
    // Solve x(s) = t for the Bézier parameter s by Newton steps with a bisection fallback, then
    // read y(s).
    const auto bezier = [](double p1, double p2, double s) {
        const auto u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    const auto slope = [](double p1, double p2, double s) {
        const auto u = 1 - s;
        return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
    };
    double s = t;
    for (int step = 0; step < 8; ++step) {
        const auto error = bezier(x1, x2, s) - t;
        const auto d = slope(x1, x2, s);
        if (std::abs(error) < 1e-7) {
            return bezier(y1, y2, s);
        }
        if (std::abs(d) < 1e-6) {
            break;
        }
        s = std::clamp(s - error / d, 0.0, 1.0);
    }
    double lo = 0, hi = 1;
    s = t;
    for (int step = 0; step < 40; ++step) {
        const auto x = bezier(x1, x2, s);
        if (std::abs(x - t) < 1e-7) {
            break;
        }
        (x < t ? lo : hi) = s;
        s = (lo + hi) / 2;
    }
    return bezier(y1, y2, s);
}

double PickerAnimation::progress(double seconds) const {
    const auto t = seconds - delaySeconds;
    switch (kind) {
    case Kind::instant:
        return 1;
    case Kind::spring:
        return t <= 0 ? 0 : spring.value(t);
    case Kind::timed:
        if (t <= 0) {
            return 0;
        }
        return durationSeconds <= 0 ? 1 : curve.value(t / durationSeconds);
    }
    return 1;
}

double PickerAnimation::totalSeconds() const {
    switch (kind) {
    case Kind::instant:
        return 0;
    case Kind::spring:
        return delaySeconds + spring.settlingSeconds();
    case Kind::timed:
        return delaySeconds + std::max(0.0, durationSeconds);
    }
    return 0;
}

} // namespace tavlo
