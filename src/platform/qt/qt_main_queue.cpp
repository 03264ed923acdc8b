#include "platform/qt/qt_main_queue.h"

#include <algorithm>
#include <limits>

#include <QMetaObject>
#include <QTimer>

namespace tavlo {

namespace {

// Cancels on the main thread only, like every other use of a delayed task.
class TimerCanceller final : public ScheduledTask::Canceller {
public:
    explicit TimerCanceller(QTimer *timer) : timer_(timer) {}
    void cancel() override {
        if (timer_) {
            timer_->stop();
            // The task may be the one running right now; delete its timer once it has returned.
            timer_->deleteLater();
        }
    }

private:
    QPointer<QTimer> timer_;
};

} // namespace

QtMainQueue::QtMainQueue() = default;
QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::post(std::function<void()> task) {
    QMetaObject::invokeMethod(
        &context_, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

ScheduledTask QtMainQueue::postAfter(std::chrono::nanoseconds delay, std::function<void()> task) {
    auto *timer = new QTimer(&context_);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
    timer->setInterval(
        static_cast<int>(std::clamp<long long>(milliseconds, 0, std::numeric_limits<int>::max())));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, task = std::move(task)] {
        timer->deleteLater();
        task();
    });
    timer->start();
    return ScheduledTask(std::make_unique<TimerCanceller>(timer));
}

} // namespace tavlo
