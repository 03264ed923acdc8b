#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include <QObject>

#include "foundation/main_queue.h"

class QTimerEvent;

namespace tavlo {

// MainQueue on the Qt event loop of the thread that creates it (the main thread). post() may be
// called from any thread: the task travels as a queued call to an object living on the main thread,
// so tasks run in posting order. postAfter() uses precise timers of one object, so the one-second
// quit bound and the flush interval are not stretched by timer coalescing, and a delayed task costs
// no object of its own and no deferred deletion (the focus poll makes one twice a second). Tasks
// still queued when the queue is destroyed never run. A delayed task posted or cancelled off the
// main thread ends the program with a message, in every build.
class QtMainQueue final : public MainQueue {
public:
    QtMainQueue();
    ~QtMainQueue() override;
    QtMainQueue(const QtMainQueue &) = delete;
    QtMainQueue &operator=(const QtMainQueue &) = delete;

    void post(std::function<void()> task) override;
    [[nodiscard]] ScheduledTask postAfter(std::chrono::nanoseconds delay,
                                          std::function<void()> task) override;

    // The delayed tasks' timers. Main thread.
    class Timers final : public QObject {
    public:
        // The number that names the task to cancel(); timer ids are reused at once, these never.
        std::uint64_t add(int milliseconds, std::function<void()> task);
        void cancel(std::uint64_t number);

    protected:
        void timerEvent(QTimerEvent *event) override;

    private:
        struct Entry {
            int timerId;
            std::function<void()> task;
        };
        std::map<std::uint64_t, Entry> entries_;
        std::map<int, std::uint64_t> numberByTimer_;
        std::uint64_t nextNumber_ = 0;
    };

private:
    QObject context_;
    Timers timers_;
};

} // namespace tavlo
