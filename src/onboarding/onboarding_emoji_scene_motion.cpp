/*
 * Computes where the decorative emoji sit and how they move, as pure functions over a fixed table
 * plus a clock that can be paused. emojiCentre() scales a table entry to the field, and the other
 * functions return offsets from that centre for drift, pointer repulsion, gathering and leaving.
 * The depth of an emoji picks the row of parameters that sets how strongly several of these act.
 * exitArcOffset() and offscreenOffset() yield vectors of the kind emojiExitFrame() blends over the
 * exit.
 */
#include "onboarding/onboarding_emoji_scene_motion.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

namespace tavlo {

namespace {

using D = OnboardingEmojiDepth;

// Indexed by the numeric value of the depth, so the rows must stay in the order of the
// enumerators.
constexpr std::array<OnboardingEmojiDepthParameters, 3> kDepths{{
    {0.96, 0, 1.0, 0.1, 14, 235, 58, 20, 17},
    {0.55, 1.6, 0.64, 0.05, 9, 205, 48, 12, 12.68},
    {0.28, 4.5, 0.36, 0, 5, 175, 38, 6, 9.32},
}};

// The first two numbers are fractions of the field's width and height: 0.39 and 0.06 in a 1000 by
// 800 field put the centre at (390, 48). They are also part of identity(), so moving an emoji
// changes its identity.
constexpr std::array<OnboardingEmoji, 29> kTable{{
    {"\U0001F525", 0.39, 0.06, 72, 8, D::near, 1.9, 8.15},
    {"\U0001F438", 0.76, 0.06, 50, 7, D::near, 4.4, 6.65},
    {"\U0001F600", 0.28, 0.27, 61, -7, D::near, 0.9, 7.15},
    {"\U0001F60E", 0.70, 0.22, 48, 8, D::near, 3.8, 10.05},
    {"\U0001F308", 0.91, 0.31, 56, 9, D::near, 2.1, 8.35},
    {"\U0001F680", 0.14, 0.36, 67, -14, D::near, 4.9, 7.15},
    {"\U0001F60D", 0.23, 0.57, 58, 10, D::near, 5.9, 8.15},
    {"\U0001F973", 0.84, 0.52, 64, 10, D::near, 0.1, 6.35},
    {"\U0001F916", 0.37, 0.84, 47, -11, D::near, 4.7, 6.95},
    {"\U0001F3A7", 0.75, 0.80, 62, 8, D::near, 3.3, 9.55},
    {"\u2B50\uFE0F", 0.86, 0.75, 31, -9, D::near, 5.4, 7.65},
    {"\U0001F4A1", 0.08, 0.17, 44, -5, D::near, 2.3, 8.55},
    {"\U0001F602", 0.11, 0.88, 70, 8, D::near, 1.1, 7.35},
    {"\U0001F92F", 0.69, 0.94, 39, 9, D::near, 1.5, 7.75},
    {"\U0001F951", 0.96, 0.92, 65, 9, D::near, 4.5, 6.75},
    {"\U0001F353", 0.60, 0.06, 43, -8, D::middle, 3.1, 9.35},
    {"\u2615\uFE0F", 0.96, 0.09, 34, 8, D::middle, 5.6, 7.85},
    {"\u26BD\uFE0F", 0.76, 0.39, 36, 5, D::middle, 1.3, 7.55},
    {"\U0001F47B", 0.02, 0.53, 45, -8, D::middle, 3.6, 9.85},
    {"\U0001F419", 0.99, 0.64, 54, -7, D::middle, 5.0, 7.25},
    {"\U0001F984", 0.25, 0.77, 33, -10, D::middle, 2.9, 9.15},
    {"\U0001F388", 0.64, 0.82, 35, -8, D::middle, 0.7, 6.95},
    {"\U0001F4A5", 0.30, 0.91, 42, -7, D::middle, 3.9, 10.15},
    {"\U0001F4F8", 0.52, 0.93, 57, -5, D::middle, 5.8, 8.05},
    {"\U0001F369", 0.18, 0.08, 58, -10, D::far, 0.3, 6.55},
    {"\U0001F354", 0.01, 0.24, 68, -10, D::far, 2.5, 8.75},
    {"\U0001F33B", 0.83, 0.18, 32, 9, D::far, 5.2, 7.45},
    {"\U0001F355", 0.12, 0.64, 38, -8, D::far, 4.1, 6.35},
    {"\U0001F381", 0.75, 0.64, 61, 8, D::far, 1.7, 7.95},
}};

std::string shortest(double value) {
    std::array<char, 32> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return error == std::errc{} ? std::string(buffer.data(), end) : std::string{};
}

double fractionalPart(double value) { return value - std::trunc(value); }

// Distance along a unit direction to where the centre is `margin` beyond the edges 0 and `extent`.
double travel(double position, double direction, double extent, double margin) {
    if (direction > 0) {
        return (extent + margin - position) / direction;
    }
    if (direction < 0) {
        // Both parts are negative here, so the distance comes out positive.
        return (-margin - position) / direction;
    }
    // No movement on this axis means its edges are never reached; the huge value lets the other
    // axis win the minimum in offscreenOffset().
    return std::numeric_limits<double>::max();
}

} // namespace

double length(ScenePoint v) { return std::hypot(v.x, v.y); }

const OnboardingEmojiDepthParameters &depthParameters(OnboardingEmojiDepth depth) {
    return kDepths[static_cast<std::size_t>(depth)];
}

std::string OnboardingEmoji::identity() const {
    return std::string(glyph) + "-" + shortest(x) + "-" + shortest(y);
}

std::span<const OnboardingEmoji> onboardingEmojiTable() { return kTable; }

ScenePoint emojiCentre(const OnboardingEmoji &emoji, SceneSize field) {
    return {emoji.x * field.width, emoji.y * field.height};
}

// The divisors are the sums of the wave amplitudes (1 + 0.35 and 1 + 0.3), which keeps x within
// `distance` and y within 0.88 of it. Theta enters only in whole multiples, so the path closes
// after 2 pi without a jump.
ScenePoint driftOffset(double theta, double offsetPhase, double distance) {
    return {
        distance *
            (std::sin(theta + offsetPhase) + 0.35 * std::sin(2 * theta + 2.1 * offsetPhase)) / 1.35,
        0.88 * distance *
            (std::cos(theta + 1.7 * offsetPhase) + 0.3 * std::sin(3 * theta + 0.8 * offsetPhase)) /
            1.3};
}

ScenePoint emojiDrift(const OnboardingEmoji &emoji, double elapsed, bool reduceMotion) {
    if (reduceMotion) {
        return driftOffset(0, emoji.phase, 0);
    }
    const double theta = 2 * std::numbers::pi * elapsed / emoji.driftDuration();
    return driftOffset(theta, emoji.phase,
                       emoji.driftDistance * depthParameters(emoji.depth).driftFactor);
}

// Drift time stays at 0 until the entrance delays have passed. A phase of 1.9 gives a stagger of
// 0.9 * 0.08 = 0.072 s on top of the 0.72 s and the delay of the depth.
double driftElapsed(const OnboardingEmoji &emoji, double elapsedTime) {
    const double stagger = fractionalPart(emoji.phase) * 0.08;
    return std::max(0.0, elapsedTime - 0.72 - stagger -
                             depthParameters(emoji.depth).entranceDelaySeconds);
}

ScenePoint offscreenOffset(ScenePoint centre, SceneSize field, double margin) {
    const ScenePoint v = centre - ScenePoint{field.width / 2, field.height / 2};
    const ScenePoint u = v * (1.0 / std::max(1.0, length(v)));
    // An emoji exactly in the middle has no outward direction and stays where it is.
    if (u.x == 0 && u.y == 0) {
        return {};
    }
    // Passing the nearer edge is enough. In a 1000 by 800 field with margin 50, a centre at (900,
    // 400) moves straight right by 150.
    const double reach = std::min(travel(centre.x, u.x, field.width, margin),
                                  travel(centre.y, u.y, field.height, margin));
    return u * reach;
}

ScenePoint pointerRepulsion(ScenePoint centre, ScenePoint pointer, OnboardingEmojiDepth depth) {
    const auto &parameters = depthParameters(depth);
    const ScenePoint d = pointer - centre;
    // Kept at 1 or more because it divides below.
    const double distance = std::max(1.0, length(d));
    double fall = std::max(0.0, 1 - distance / parameters.repulsionOuterRadius);
    if (!std::isfinite(fall)) {
        fall = 0;
    }
    // The push fades to nothing at the outer radius and also eases to nothing under the pointer,
    // so it does not flip abruptly as the pointer crosses the centre. With radii 50 and 200, a
    // distance of 100 gives fall 0.5 and ease 1, a quarter of the full strength.
    const double s = std::clamp(distance / parameters.repulsionInnerRadius, 0.0, 1.0);
    const double ease = s * s * (3 - 2 * s);
    const double magnitude = parameters.repulsionStrength * fall * fall * ease;
    // `d` points at the pointer; the minus sign pushes the emoji away from it.
    return d * (-magnitude / distance);
}

ScenePoint gatherOffset(ScenePoint centre, SceneSize field, OnboardingEmojiDepth depth) {
    const ScenePoint towards = ScenePoint{field.width / 2, field.height / 2} - centre;
    // The shift has the same length wherever the emoji is, except within one unit of the middle,
    // where it shrinks to zero.
    return towards * (depthParameters(depth).gatherDistance / std::max(1.0, length(towards)));
}

ScenePoint exitArcOffset(const OnboardingEmoji &emoji, ScenePoint centre, SceneSize field) {
    const ScenePoint v = centre - ScenePoint{field.width / 2, field.height / 2};
    const double distance = std::max(1.0, length(v));
    // The side depends only on the phase, so an emoji bends the same way each time: phase 1.9
    // gives sin(4.123), which is negative, hence -1.
    const double side = std::sin(emoji.phase * 2.17) >= 0 ? 1.0 : -1.0;
    // Swapping the coordinates and negating one turns the outward vector by a right angle.
    return ScenePoint{-v.y, v.x} *
           (side * depthParameters(emoji.depth).exitArcAmplitude / distance);
}

double phaseSpreadSeconds(ScenePoint centre, SceneSize field) {
    const ScenePoint v = centre - ScenePoint{field.width / 2, field.height / 2};
    const double halfDiagonal = length({field.width / 2, field.height / 2});
    // Grows from 0 in the middle to 1 at the corners. In a 600 by 800 field the half diagonal is
    // 500, so an emoji 250 from the middle gets 0.09 s. A tiny field skips the division.
    const double ratio = halfDiagonal <= 1 ? length(v) : length(v) / halfDiagonal;
    return 0.18 * std::min(1.0, ratio);
}

EmojiExitFrame emojiExitFrame(double progress, ScenePoint exitOffset, ScenePoint arcOffset) {
    const double t = std::clamp(progress, 0.0, 1.0);
    // The power holds the first three values back early on: halfway, q is about 0.19, while the
    // offset already has half the exit and the whole arc. The arc's sine is zero at both ends, so
    // the path still starts at rest position and finishes at exitOffset.
    const double q = std::pow(t, 2.4);
    return {1 + 0.16 * q, 24 * q, 1 - q,
            arcOffset * std::sin(std::numbers::pi * t) + exitOffset * t};
}

void SceneFieldClock::setPaused(bool paused, Time now) {
    // Repeating the current state changes nothing, so a second pause keeps the first pause's
    // start.
    if (paused && !pausedAt_) {
        pausedAt_ = now;
    } else if (!paused && pausedAt_) {
        accumulatedPause_ += now - *pausedAt_;
        pausedAt_.reset();
    }
}

double SceneFieldClock::elapsedSeconds(Time now) const {
    // While paused, time stands still at pausedAt_. Started at 0 s, paused at 5, resumed at 8 and
    // read at 10, the clock gives 7 s.
    const auto at = pausedAt_.value_or(now);
    return std::max(0.0, std::chrono::duration<double>((at - start_) - accumulatedPause_).count());
}

} // namespace tavlo
