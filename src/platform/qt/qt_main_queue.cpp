#include "platform/qt/qt_main_queue.h"

#include <algorithm>
#include <limits>

#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>

namespace tavlo {

namespace {

// The timers and their tables are the main thread's: used from another thread they would race
// unseen (Qt only warns and leaves the timer running), so that ends the program at once, in
// every build. The check costs a thread-local read per delayed task.
void requireThread(const QThread *owner, const char *what) {
    if (QThread::currentThread() != owner) {
        qFatal("QtMainQueue: %s off the main thread", what);
    }
}

class TimerCanceller final : public ScheduledTask::Canceller {
public:
    TimerCanceller(QtMainQueue::Timers *timers, std::uint64_t number)
        : timers_(timers), thread_(timers->thread()), number_(number) {}
    void cancel() override {
        requireThread(thread_, "a delayed task cancelled");
        if (timers_) {
            timers_->cancel(number_);
        }
    }

private:
    QPointer<QtMainQueue::Timers> timers_;
    const QThread *thread_;
    std::uint64_t number_;
};

} // namespace

std::uint64_t QtMainQueue::Timers::add(int milliseconds, std::function<void()> task) {
    requireThread(thread(), "a delayed task posted");
    const auto number = ++nextNumber_;
    const int timerId = startTimer(milliseconds, Qt::PreciseTimer);
    if (timerId == 0) {
        return number; // no timer to be had: the task never runs, as if cancelled
    }
    entries_.emplace(number, Entry{timerId, std::move(task)});
    numberByTimer_[timerId] = number;
    return number;
}

void QtMainQueue::Timers::cancel(std::uint64_t number) {
    const auto found = entries_.find(number);
    if (found == entries_.end()) {
        return; // ran or cancelled already; its timer id may name another task by now
    }
    killTimer(found->second.timerId);
    numberByTimer_.erase(found->second.timerId);
    entries_.erase(found);
}

void QtMainQueue::Timers::timerEvent(QTimerEvent *event) {
    const auto byTimer = numberByTimer_.find(event->timerId());
    if (byTimer == numberByTimer_.end()) {
        return;
    }
    const auto found = entries_.find(byTimer->second);
    killTimer(byTimer->first);
    numberByTimer_.erase(byTimer);
    // Out of the table before it runs: the task may post, cancel or run the loop again.
    auto task = std::move(found->second.task);
    entries_.erase(found);
    task();
}

QtMainQueue::QtMainQueue() = default;
QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::post(std::function<void()> task) {
    QMetaObject::invokeMethod(
        &context_, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

ScheduledTask QtMainQueue::postAfter(std::chrono::nanoseconds delay, std::function<void()> task) {
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
    const auto number = timers_.add(
        static_cast<int>(std::clamp<long long>(milliseconds, 0, std::numeric_limits<int>::max())),
        std::move(task));
    return ScheduledTask(std::make_unique<TimerCanceller>(&timers_, number));
}

} // namespace tavlo
