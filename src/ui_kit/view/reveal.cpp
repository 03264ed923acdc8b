/*
 * Uncovers or covers one child widget by changing the height of the container around it.
 * setRevealed switches the child's input state at once and starts an animation that feeds
 * applyProgress, which sets the child's opacity and the container's fixed height from the same
 * number. Resizes and layout changes inside the content recompute the height for the current
 * progress, so they also work halfway through.
 */
#include "ui_kit/view/reveal.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>

#include <algorithm>
#include <cmath>

#include "picker_ui/motion_preference.h"
#include "picker_ui/view/picker_animation_runner.h"

namespace tavlo {

Reveal::Reveal(QWidget *content, bool isVisible, MotionPreference *motion, QWidget *parent)
    : QWidget(parent), content_(content), motion_(motion),
      runner_(new PickerAnimationRunner(this)), isVisible_(isVisible), isPresented_(isVisible),
      progress_(isVisible ? 1 : 0) {
    content_->setParent(this);
    content_->installEventFilter(this);
    auto *effect = new QGraphicsOpacityEffect(content_);
    content_->setGraphicsEffect(effect);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    content_->setEnabled(isVisible);
    content_->setVisible(isVisible);
    applyProgress(progress_);
}

int Reveal::contentHeight(int width) const {
    // A width of zero or less cannot be used to wrap the content, so the plain size hint answers
    // then.
    if (content_->hasHeightForWidth() && width > 0) {
        return content_->heightForWidth(width);
    }
    return content_->sizeHint().height();
}

QSize Reveal::sizeHint() const {
    const auto hint = content_->sizeHint();
    // Rounded to whole pixels: content 85 high at progress 0.5 gives 42.5, so 43.
    return {hint.width(), static_cast<int>(std::round(contentHeight(width()) * progress_))};
}

QSize Reveal::minimumSizeHint() const { return {0, sizeHint().height()}; }

int Reveal::heightForWidth(int width) const {
    return static_cast<int>(std::round(contentHeight(width) * progress_));
}

void Reveal::setRevealed(bool isVisible) {
    if (isVisible == isVisible_) {
        return;
    }
    isVisible_ = isVisible;
    // Disabled, closed to clicks and hidden from assistive technologies at once; the wipe follows.
    content_->setEnabled(isVisible);
    content_->setAttribute(Qt::WA_TransparentForMouseEvents, !isVisible);
    // The content must be visible before the wipe starts, or there would be nothing to uncover.
    if (isVisible) {
        isPresented_ = true;
        content_->setVisible(true);
    }
    // A reversal continues from the current progress: from 0.6 back to 1, t = 0.5 gives 0.8.
    const auto from = progress_;
    const auto to = isVisible ? 1.0 : 0.0;
    const bool reduces = motion_ && motion_->reducesMotion();
    const auto animation = reduces ? PickerAnimation::instant()
                                   : PickerAnimation{PickerAnimation::Kind::timed,
                                                     {},
                                                     TimingCurve::easeInOut(),
                                                     kDurationSeconds,
                                                     0};
    runner_->start(
        animation, [this, from, to](double t) { applyProgress(from + (to - from) * t); },
        [this]() {
            // Reads the flag as it stands when the animation ends, so content that has been
            // revealed again by then stays visible.
            if (!isVisible_) {
                isPresented_ = false;
                content_->setVisible(false);
            }
        });
}

void Reveal::applyProgress(qreal progress) {
    progress_ = std::clamp<qreal>(progress, 0, 1);
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(content_->graphicsEffect())) {
        effect->setOpacity(progress_);
        // A full opacity effect would still render through an offscreen buffer.
        effect->setEnabled(progress_ < 1);
    }
    const auto height = heightForWidth(width());
    setFixedHeight(height);
    updateGeometry();
}

void Reveal::resizeEvent(QResizeEvent *event) {
    // The content keeps its full height at the top; the reveal's own height masks it from below.
    content_->setGeometry(0, 0, width(), contentHeight(width()));
    const auto height = heightForWidth(width());
    // setFixedHeight can resize the widget and lead back into this handler; the comparison ends
    // that once the height fits.
    if (height != this->height()) {
        setFixedHeight(height);
    }
    QWidget::resizeEvent(event);
}

// The content sits in no layout, so this filter has to react when the content's own layout asks
// for a new size. The event still goes on to the content.
bool Reveal::eventFilter(QObject *watched, QEvent *event) {
    if (watched == content_ && event->type() == QEvent::LayoutRequest) {
        content_->setGeometry(0, 0, width(), contentHeight(width()));
        applyProgress(progress_);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tavlo
