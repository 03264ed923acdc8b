/*
 * Paints a field of emoji around a content widget and moves them through an entrance, an
 * interactive drift, a gathering and an exit. Nothing is drawn until the window has been active
 * for a short wait and startEntrance() has noted the time. From then on paintEvent() works out
 * each position afresh from the time since the entrance and the last phase change, so late frames
 * do not slow the motion. setPhase() records those changes, updateTimer() decides whether frames
 * are needed, and frame() reports the end of the exit.
 */
#include "onboarding/view/onboarding_emoji_scene.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

#include "onboarding/view/onboarding_page_parts.h"

namespace tavlo {

namespace {

constexpr auto kFrameInterval = std::chrono::milliseconds{16};
constexpr auto kEntranceWait = std::chrono::milliseconds{200};
constexpr double kEntranceSeconds = 0.72;
constexpr double kGatherSeconds = 0.9;
// An emoji's flight lasts 0.46 s after its own spread delay, so delays up to 0.12 s fit into this
// time.
constexpr double kExitSeconds = 0.58;
constexpr double kExitFadeSeconds = 0.16;

// Fast at first, then slowing: 0.5 gives 1 - 0.5³ = 0.875. The clamp lets callers pass a negative
// time for a motion that has not begun, which gives 0, and a late one, which gives 1.
double easeOut(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return 1 - std::pow(1 - t, 3);
}
double easeIn(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t;
}

// Three box passes approximate a Gaussian of the given radius; fine for the few blurred depths.
QImage boxBlurred(QImage image, int radius) {
    if (radius < 1) {
        return image;
    }
    // With premultiplied alpha the channels can be averaged directly; otherwise the colour of
    // clear pixels would bleed into the edges.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    std::vector<QRgb> line(static_cast<std::size_t>(std::max(w, h)));
    for (int pass = 0; pass < 3; ++pass) {
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
            const int length = horizontal ? w : h;
            const int count = horizontal ? h : w;
            for (int n = 0; n < count; ++n) {
                auto pixel = [&](int i) -> QRgb & {
                    return horizontal ? reinterpret_cast<QRgb *>(image.scanLine(n))[i]
                                      : reinterpret_cast<QRgb *>(image.scanLine(i))[n];
                };
                // The line is copied first because the results are written in place, and later
                // pixels still need their neighbours' old values.
                for (int i = 0; i < length; ++i) {
                    line[static_cast<std::size_t>(i)] = pixel(i);
                }
                for (int i = 0; i < length; ++i) {
                    int a = 0, r = 0, g = 0, b = 0, taken = 0;
                    for (int k = std::max(0, i - radius); k <= std::min(length - 1, i + radius);
                         ++k) {
                        const QRgb c = line[static_cast<std::size_t>(k)];
                        a += qAlpha(c);
                        r += qRed(c);
                        g += qGreen(c);
                        b += qBlue(c);
                        ++taken;
                    }
                    // Dividing by the full span, not by the pixels taken, fades the border: with
                    // radius 2, the first pixel of an opaque line sums 3 of 5 pixels, so its alpha
                    // becomes 765 / 5 = 153.
                    const int span = 2 * radius + 1; // pixels beyond the edge count as clear
                    (void)taken;
                    pixel(i) = qRgba(r / span, g / span, b / span, a / span);
                }
            }
        }
    }
    return image;
}

} // namespace

OnboardingEmojiScene::OnboardingEmojiScene(QWidget *content, bool reduceMotion, QWidget *parent,
                                           Now now)
    : QWidget(parent), content_(content), reduceMotion_(reduceMotion),
      now_(now ? std::move(now) : Now([] { return std::chrono::steady_clock::now(); })),
      timer_(new QTimer(this)), entranceDelay_(new QTimer(this)), fieldClock_(now_()) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    if (content_) {
        content_->setParent(this);
    }
    timer_->setInterval(kFrameInterval);
    connect(timer_, &QTimer::timeout, this, [this] { frame(); });
    entranceDelay_->setSingleShot(true);
    entranceDelay_->setInterval(kEntranceWait);
    connect(entranceDelay_, &QTimer::timeout, this, [this] {
        // Checked again when the wait is over, so the entrance does not play in a window that has
        // lost activation.
        if (window()->isActiveWindow()) {
            startEntrance();
        }
    });
    // The field clock is held until updateTimer() finds the interactive phase running.
    fieldClock_.setPaused(true, now_());
}

OnboardingEmojiScene::~OnboardingEmojiScene() = default;

// Gives 0 without a start, which reads the same as "just begun"; callers that need the difference
// test the optional itself.
double OnboardingEmojiScene::secondsSince(
    std::optional<std::chrono::steady_clock::time_point> start) const {
    if (!start) {
        return 0;
    }
    return std::chrono::duration<double>(now_() - *start).count();
}

// Only the first call counts. The start time is set before updateTimer(), which reads it to decide
// whether to run.
void OnboardingEmojiScene::startEntrance() {
    if (entranceStartedAt_) {
        return;
    }
    entranceStartedAt_ = now_();
    updateTimer();
    update();
}

// Exiting is final: later calls are ignored, as is a repeat of the current phase or a gathering
// under reduced motion, and their `done` is dropped uncalled. `done` is run by frame(), and only
// for the exit.
void OnboardingEmojiScene::setPhase(OnboardingEmojiScenePhase phase, std::function<void()> done) {
    if (phase_ == OnboardingEmojiScenePhase::exiting || phase == phase_) {
        return;
    }
    if (reduceMotion_ && phase == OnboardingEmojiScenePhase::gathered) {
        return;
    }
    // The gathering in progress continues from where it is.
    const double t = secondsSince(phaseChangedAt_) / kGatherSeconds;
    const double target = phase_ == OnboardingEmojiScenePhase::gathered ? 1.0 : 0.0;
    gatherFrom_ = gatherFrom_ + (target - gatherFrom_) * easeOut(t);
    phase_ = phase;
    phaseChangedAt_ = now_();
    exitDone_ = std::move(done);
    updateTimer();
    update();
}

// The position is asked for at paint time. Both widgets are tested because the content covers part
// of the scene, and a point outside the scene's rectangle counts as no pointer.
std::optional<ScenePoint> OnboardingEmojiScene::pointer() const {
    if (!underMouse() && !(content_ && content_->underMouse())) {
        return std::nullopt;
    }
    const auto local = mapFromGlobal(QCursor::pos());
    if (!rect().contains(local)) {
        return std::nullopt;
    }
    return ScenePoint{static_cast<double>(local.x()), static_cast<double>(local.y())};
}

// Called after each change of entrance, phase or visibility, and from frame(), which is how the
// timer stops itself once nothing moves or the scene is hidden.
void OnboardingEmojiScene::updateTimer() {
    const bool running =
        entranceStartedAt_ && !reduceMotion_ && phase_ == OnboardingEmojiScenePhase::interactive;
    fieldClock_.setPaused(!running, now_());
    // After a phase change frames go on for 0.9 + 0.2 = 1.1 s, so an emoji with a spread of up to
    // 0.2 s still reaches its place. This also outlasts the 0.58 s exit, whose end frame() has to
    // notice.
    const bool animating =
        running || (phaseChangedAt_ && secondsSince(phaseChangedAt_) < kGatherSeconds + 0.2);
    if (animating && isVisible()) {
        timer_->start();
    } else {
        timer_->stop();
    }
}

void OnboardingEmojiScene::frame() {
    if (phase_ == OnboardingEmojiScenePhase::exiting && exitDone_ &&
        secondsSince(phaseChangedAt_) >= (reduceMotion_ ? kExitFadeSeconds : kExitSeconds)) {
        // Moved out and cleared before the call, so it runs at most once even if it leads back
        // here. The return right after it means no member is used once the callback has run.
        auto done = std::move(exitDone_);
        exitDone_ = {};
        done();
        return;
    }
    updateTimer();
    update();
}

// Draws each emoji once per device pixel ratio and keeps the result, as blurring in every frame
// would be costly. The pixmaps are stored in table order, which paintEvent() relies on when it
// uses one index for both.
void OnboardingEmojiScene::renderGlyphs() {
    const qreal scale = devicePixelRatioF();
    if (renderedScale_ == scale && !glyphs_.empty()) {
        return;
    }
    renderedScale_ = scale;
    glyphs_.clear();
    for (const auto &emoji : onboardingEmojiTable()) {
        const auto &depth = depthParameters(emoji.depth);
        const int blur = static_cast<int>(std::ceil(depth.blurRadius * scale));
        // The margin leaves room for the blur. With size 40, blur radius 3 and scale 2, `blur` is
        // 6 and the side 120 + 24 = 144; three passes of radius 3 spread 9 pixels, within the 12
        // on each side.
        const int side = static_cast<int>(std::ceil((emoji.size * 1.5) * scale)) + 4 * blur;
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is moved into the blur.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setFont(
                onboarding_view::emojiFont(static_cast<int>(emoji.size * scale * 0.85)));
            // With the origin in the middle, the rotation turns the glyph about its own centre.
            painter.translate(side / 2.0, side / 2.0);
            painter.rotate(emoji.rotation);
            painter.drawText(QRectF(-side / 2.0, -side / 2.0, side, side), Qt::AlignCenter,
                             onboarding_view::drawableEmoji(emoji.glyph));
        }
        auto pixmap = QPixmap::fromImage(boxBlurred(std::move(image), blur / 2));
        pixmap.setDevicePixelRatio(scale);
        glyphs_.push_back(std::move(pixmap));
    }
}

void OnboardingEmojiScene::paintEvent(QPaintEvent *) {
    if (!entranceStartedAt_) {
        return;
    }
    renderGlyphs();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const SceneSize field{static_cast<double>(width()), static_cast<double>(height())};
    const double elapsed = fieldClock_.elapsedSeconds(now_());
    const double sinceEntrance = secondsSince(entranceStartedAt_);
    const double sincePhase = secondsSince(phaseChangedAt_);
    const auto pointerAt = phase_ == OnboardingEmojiScenePhase::exiting ? std::nullopt : pointer();
    const auto table = onboardingEmojiTable();
    for (std::size_t index = 0; index < table.size(); ++index) {
        const auto &emoji = table[index];
        const auto &depth = depthParameters(emoji.depth);
        const ScenePoint centre = emojiCentre(emoji, field);
        // Only the fraction of the phase counts: 2.5 gives 0.5 × 0.08 = 0.04 s, so emoji of one
        // depth do not all start together.
        const double stagger = (emoji.phase - std::trunc(emoji.phase)) * 0.08;
        const double entrance =
            reduceMotion_ ? 1.0
                          : easeOut((sinceEntrance - stagger - depth.entranceDelaySeconds) /
                                    kEntranceSeconds);
        // Full opacity for the depth is reached halfway along the entrance: at 0.3 of the way it
        // is 0.6 of the final value.
        double opacity = depth.opacity * std::min(1.0, entrance * 2);
        ScenePoint offset = offscreenOffset(centre, field, 0.75 * emoji.size) * (1 - entrance);
        offset = offset + emojiDrift(emoji, driftElapsed(emoji, elapsed), reduceMotion_);
        // The pointer pushes only emoji that have arrived, measured from their resting centre and
        // not from where they have drifted.
        if (pointerAt && entrance >= 1) {
            offset = offset + pointerRepulsion(centre, *pointerAt, emoji.depth);
        }
        const double spread = phaseSpreadSeconds(centre, field);
        if (!reduceMotion_ && phase_ != OnboardingEmojiScenePhase::exiting) {
            const double target = phase_ == OnboardingEmojiScenePhase::gathered ? 1.0 : 0.0;
            // Without any phase change t is 1, so the emoji sits at the target itself. Coming back
            // from 0.875, an eased t of 0.875 leaves 0.875 × 0.125, about 0.11 of the gathering
            // offset.
            const double t =
                phaseChangedAt_ ? easeOut((sincePhase - spread) / kGatherSeconds) : 1.0;
            const double gathered = gatherFrom_ + (target - gatherFrom_) * t;
            offset = offset + gatherOffset(centre, field, emoji.depth) * gathered;
        }
        double scale = 1;
        if (phase_ == OnboardingEmojiScenePhase::exiting) {
            if (reduceMotion_) {
                opacity *= 1 - std::clamp(sincePhase / kExitFadeSeconds, 0.0, 1.0);
            } else {
                const auto exitOffset = offscreenOffset(centre, field, 2 * emoji.size + 48);
                const auto exitFrame =
                    emojiExitFrame(easeIn((sincePhase - spread) / 0.46), exitOffset,
                                   exitArcOffset(emoji, centre, field));
                offset = offset + exitFrame.offset;
                opacity *= exitFrame.opacity;
                scale = exitFrame.scale;
            }
        }
        if (opacity <= 0.001) {
            continue;
        }
        const auto &pixmap = glyphs_[index];
        // Turns device pixels back into points before scaling: 144 pixels at ratio 2 are drawn 72
        // points wide.
        const QSizeF size = QSizeF(pixmap.size()) / pixmap.devicePixelRatio() * scale;
        painter.setOpacity(std::clamp(opacity, 0.0, 1.0));
        painter.drawPixmap(QRectF(QPointF(centre.x + offset.x - size.width() / 2,
                                          centre.y + offset.y - size.height() / 2),
                                  size),
                           pixmap, QRectF(pixmap.rect()));
    }
    // The content fades and shrinks to 0.96 as the page leaves.
    if (content_ && phase_ == OnboardingEmojiScenePhase::exiting) {
        const double t =
            std::clamp(sincePhase / (reduceMotion_ ? kExitFadeSeconds : kExitSeconds), 0.0, 1.0);
        content_->setVisible(t < 1);
    }
}

// Centres the content at its preferred size, never below its minimum hint. In a scene 800 wide,
// content of 500 starts at 150; content wider than the scene gets a negative start and overhangs
// on both sides.
void OnboardingEmojiScene::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (content_) {
        const auto hint = content_->sizeHint().expandedTo(content_->minimumSizeHint());
        content_->setGeometry(
            QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
    }
}

// In an inactive window the wait begins only with WindowActivate in event(). updateTimer() is
// needed here because it keeps the timer stopped while the scene is not visible.
void OnboardingEmojiScene::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!entranceStartedAt_ && window()->isActiveWindow()) {
        entranceDelay_->start();
    }
    updateTimer();
}

// Losing activation cancels a pending entrance, and the next activation starts the full wait
// again; an entrance already begun is left alone.
bool OnboardingEmojiScene::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::WindowActivate:
        if (!entranceStartedAt_) {
            entranceDelay_->start();
        }
        break;
    case QEvent::WindowDeactivate:
        entranceDelay_->stop();
        break;
    case QEvent::HoverMove:
    // The frame timer may be stopped, as under reduced motion, so pointer movement has to ask for
    // the repaint that applies or removes the push.
    case QEvent::HoverLeave:
        update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

} // namespace tavlo
