#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "onboarding/onboarding_emoji_scene_motion.h"

class QTimer;

namespace tavlo {

// The floating emoji behind the welcome and success pages, with `content` centred above them. The
// emoji slide in once the window has been active for 0.2 s, drift, shy away from the pointer,
// gather towards the centre in the gathered phase and fly out in the exiting phase. Each glyph is
// drawn once per depth into a pixmap, blurred for its depth, so a frame only places pixmaps. Frames
// run only while something moves. Main thread.
class OnboardingEmojiScene final : public QWidget {
    Q_OBJECT
public:
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    OnboardingEmojiScene(QWidget *content, bool reduceMotion, QWidget *parent = nullptr,
                         Now now = {});
    ~OnboardingEmojiScene() override;

    [[nodiscard]] OnboardingEmojiScenePhase phase() const { return phase_; }
    // `done` runs once the exit has finished (exiting only).
    void setPhase(OnboardingEmojiScenePhase phase, std::function<void()> done = {});
    // Starts the entrance now, without waiting for the window to be active (screenshots, tests).
    void startEntrance();
    [[nodiscard]] bool hasStartedEntrance() const { return entranceStartedAt_.has_value(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    [[nodiscard]] double
    secondsSince(std::optional<std::chrono::steady_clock::time_point> start) const;
    [[nodiscard]] std::optional<ScenePoint> pointer() const;
    void frame();
    void renderGlyphs();
    void updateTimer();

    QPointer<QWidget> content_;
    bool reduceMotion_;
    Now now_;
    QTimer *timer_;
    QTimer *entranceDelay_;
    OnboardingEmojiScenePhase phase_ = OnboardingEmojiScenePhase::interactive;
    SceneFieldClock fieldClock_;
    std::optional<std::chrono::steady_clock::time_point> entranceStartedAt_;
    std::optional<std::chrono::steady_clock::time_point> phaseChangedAt_;
    // Gathering eases from `gatherFrom_` towards its phase's target since `phaseChangedAt_`.
    double gatherFrom_ = 0;
    std::function<void()> exitDone_;
    std::vector<QPixmap> glyphs_;
    qreal renderedScale_ = 0;
};

} // namespace tavlo
