#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavlo {

// The welcome and success pages' floating emoji: the fixed table and the pure motion of each emoji
// (drift, pointer repulsion, gathering, the curved exit), in points, with y growing downwards. The
// view samples these every frame from the field clock; nothing here keeps time itself.

struct ScenePoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const ScenePoint &, const ScenePoint &) = default;
};
[[nodiscard]] inline ScenePoint operator+(ScenePoint a, ScenePoint b) {
    return {a.x + b.x, a.y + b.y};
}
[[nodiscard]] inline ScenePoint operator-(ScenePoint a, ScenePoint b) {
    return {a.x - b.x, a.y - b.y};
}
[[nodiscard]] inline ScenePoint operator*(ScenePoint a, double s) { return {a.x * s, a.y * s}; }
[[nodiscard]] double length(ScenePoint v);

enum class OnboardingEmojiScenePhase { interactive, gathered, exiting };
enum class OnboardingEmojiDepth { near, middle, far };

struct OnboardingEmojiDepthParameters {
    double opacity;
    double blurRadius;
    double driftFactor;
    double entranceDelaySeconds;
    double gatherDistance;
    double repulsionOuterRadius;
    double repulsionInnerRadius;
    double repulsionStrength;
    double exitArcAmplitude;
};
[[nodiscard]] const OnboardingEmojiDepthParameters &depthParameters(OnboardingEmojiDepth depth);

struct OnboardingEmoji {
    std::string_view glyph;
    double x; // fractions of the field, from the top-left corner; the emoji's centre
    double y;
    double size;
    double rotation; // degrees, clockwise
    OnboardingEmojiDepth depth;
    double phase;
    double driftDistance;
    [[nodiscard]] double driftDuration() const { return 2.625 + 1.1 * driftDistance; }
    // The glyph, then x and y in shortest decimal form: "🔥-0.39-0.06".
    [[nodiscard]] std::string identity() const;
};

// The 29 rows in drawing order (later rows on top).
[[nodiscard]] std::span<const OnboardingEmoji> onboardingEmojiTable();

struct SceneSize {
    double width = 0;
    double height = 0;
};

// The emoji's centre in the field.
[[nodiscard]] ScenePoint emojiCentre(const OnboardingEmoji &emoji, SceneSize field);
// The looping drift at angle θ with phase offset φ and amplitude A.
[[nodiscard]] ScenePoint driftOffset(double theta, double offsetPhase, double distance);
// Drift of one emoji `driftElapsed` seconds into its drift clock; none with reduced motion.
[[nodiscard]] ScenePoint emojiDrift(const OnboardingEmoji &emoji, double driftElapsed,
                                    bool reduceMotion);
// Seconds of drift once the entrance has settled: elapsed − 0.72 − stagger − depth delay, at least
// 0.
[[nodiscard]] double driftElapsed(const OnboardingEmoji &emoji, double elapsedTime);
// Moves the emoji outward along its radial line until its centre is `margin` beyond the first edge.
[[nodiscard]] ScenePoint offscreenOffset(ScenePoint centre, SceneSize field, double margin);
// The push away from the pointer: nearly none on the emoji, peaking just inside r, none from R on.
[[nodiscard]] ScenePoint pointerRepulsion(ScenePoint centre, ScenePoint pointer,
                                          OnboardingEmojiDepth depth);
// Towards the field centre by the depth's gather distance.
[[nodiscard]] ScenePoint gatherOffset(ScenePoint centre, SceneSize field,
                                      OnboardingEmojiDepth depth);
// Sideways to the radial line; the side follows the emoji's phase.
[[nodiscard]] ScenePoint exitArcOffset(const OnboardingEmoji &emoji, ScenePoint centre,
                                       SceneSize field);
// How much later than the centre emoji an emoji starts gathering or leaving: up to 0.18 s.
[[nodiscard]] double phaseSpreadSeconds(ScenePoint centre, SceneSize field);

// The exit effect at progress t: scale, blur, opacity and the path offset.
struct EmojiExitFrame {
    double scale;
    double blurRadius;
    double opacity;
    ScenePoint offset;
};
[[nodiscard]] EmojiExitFrame emojiExitFrame(double progress, ScenePoint exitOffset,
                                            ScenePoint arcOffset);

// The field's clock: running time only, so motion resumes exactly where it stopped.
class SceneFieldClock {
public:
    using Time = std::chrono::steady_clock::time_point;
    explicit SceneFieldClock(Time start) : start_(start) {}
    void setPaused(bool paused, Time now);
    [[nodiscard]] double elapsedSeconds(Time now) const;

private:
    Time start_;
    std::optional<Time> pausedAt_;
    std::chrono::steady_clock::duration accumulatedPause_{};
};

} // namespace tavlo
