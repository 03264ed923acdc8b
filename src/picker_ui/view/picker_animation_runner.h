#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

#include <functional>

#include "picker_ui/spring_curve.h"

namespace tavlo {

// Runs one `PickerAnimation` on the event loop and reports its progress (0 to 1; a spring may
// overshoot) every frame. Views interpolate their own geometry or opacity from that number, so a
// spring, an ease-out and an instant change share one code path. Starting again stops the running
// animation first (without its finish callback). Main thread.
class PickerAnimationRunner : public QObject {
    Q_OBJECT
public:
    using ProgressHandler = std::function<void(double progress)>;
    using FinishHandler = std::function<void()>;

    explicit PickerAnimationRunner(QObject *parent = nullptr);
    ~PickerAnimationRunner() override;

    // An instant animation reports 1 and finishes before returning.
    void start(const PickerAnimation &animation, ProgressHandler onProgress,
               FinishHandler onFinished = {});
    void stop();
    [[nodiscard]] bool isRunning() const;

private:
    QPointer<QVariantAnimation> animation_;
    PickerAnimation curve_;
    ProgressHandler onProgress_;
    FinishHandler onFinished_;
};

} // namespace tavlo
