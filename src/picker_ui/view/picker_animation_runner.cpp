/*
 * Uses a QVariantAnimation as a clock: each tick turns the elapsed time into curve progress, and
 * the end reports exactly 1 before the finish handler runs. Both signal connections read the curve
 * and handlers from members, which stop() clears, so a stopped run reports nothing more.
 */
#include "picker_ui/view/picker_animation_runner.h"

#include <cmath>

namespace tavlo {

PickerAnimationRunner::PickerAnimationRunner(QObject *parent) : QObject(parent) {}

PickerAnimationRunner::~PickerAnimationRunner() { stop(); }

void PickerAnimationRunner::start(const PickerAnimation &animation, ProgressHandler onProgress,
                                  FinishHandler onFinished) {
    stop();
    curve_ = animation;
    onProgress_ = std::move(onProgress);
    onFinished_ = std::move(onFinished);
    const auto total = animation.totalSeconds();
    if (animation.kind == PickerAnimation::Kind::instant || total <= 0) {
        // Moved into locals first, because a callback may call start() again and replace the
        // members.
        auto progress = std::move(onProgress_);
        auto finished = std::move(onFinished_);
        if (progress) {
            progress(1.0);
        }
        if (finished) {
            finished();
        }
        return;
    }
    auto *running = new QVariantAnimation(this);
    running->setStartValue(0.0);
    running->setEndValue(1.0);
    // Rounded up so the clock never ends before the curve: 0.1005 s becomes 101 ms.
    running->setDuration(static_cast<int>(std::ceil(total * 1000)));
    connect(running, &QVariantAnimation::valueChanged, this, [this, running](const QVariant &) {
        if (onProgress_) {
            onProgress_(curve_.progress(running->currentTime() / 1000.0));
        }
    });
    connect(running, &QVariantAnimation::finished, this, [this, running]() {
        running->deleteLater();
        auto progress = std::move(onProgress_);
        auto finished = std::move(onFinished_);
        if (progress) {
            progress(1.0);
        }
        if (finished) {
            finished();
        }
    });
    animation_ = running;
    running->start();
}

void PickerAnimationRunner::stop() {
    if (animation_) {
        auto *running = animation_.data();
        animation_.clear();
        // Disconnected before stopping, so nothing emitted on the way reaches the handlers.
        // Deletion is deferred because stop() may be called from the animation's own signal.
        running->disconnect(this);
        running->stop();
        running->deleteLater();
    }
    onProgress_ = nullptr;
    onFinished_ = nullptr;
}

bool PickerAnimationRunner::isRunning() const {
    return animation_ && animation_->state() == QAbstractAnimation::Running;
}

} // namespace tavlo
