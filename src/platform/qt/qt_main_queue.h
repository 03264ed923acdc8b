#pragma once

#include <QObject>
#include <QPointer>

#include "foundation/main_queue.h"

namespace tavlo {

// MainQueue on the Qt event loop of the thread that creates it (the main thread). post() may be
// called from any thread: the task travels as a queued call to an object living on the main thread,
// so tasks run in posting order. postAfter() uses precise single-shot timers, so the one-second
// quit bound and the flush interval are not stretched by timer coalescing. Tasks still queued when
// the queue is destroyed never run.
class QtMainQueue final : public MainQueue {
public:
    QtMainQueue();
    ~QtMainQueue() override;
    QtMainQueue(const QtMainQueue &) = delete;
    QtMainQueue &operator=(const QtMainQueue &) = delete;

    void post(std::function<void()> task) override;
    [[nodiscard]] ScheduledTask postAfter(std::chrono::nanoseconds delay,
                                          std::function<void()> task) override;

private:
    QObject context_;
};

} // namespace tavlo
