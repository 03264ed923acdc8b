/*
 * Runs a callback at a fixed interval on a thread of its own until the handle is destroyed. The
 * handle and the thread share a stop flag with its mutex and condition variable; the destructor
 * sets the flag, wakes the thread and, unless it runs on that very thread, waits for it to end.
 */
#include "accessibility/repeating_timer.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "foundation/thread_start.h"

namespace tavlo {

namespace {

class ThreadRepeatingTimer final : public RepeatingTimer {
public:
    ThreadRepeatingTimer(std::chrono::milliseconds interval, std::function<void()> tick)
        : shared_(std::make_shared<Shared>()),
          thread_(startThread([shared = shared_, interval, tick = std::move(tick)] {
              run(*shared, interval, tick);
          })) {}

    ~ThreadRepeatingTimer() override {
        {
            const std::lock_guard lock(shared_->mutex);
            // Set under the mutex, so the change cannot fall between the thread's check of the
            // flag and its wait and go unnoticed.
            shared_->stopping = true;
        }
        shared_->wake.notify_all();
        // A tick may drop its own timer; the thread then cannot join itself, and the shared state
        // keeps what it still reads alive.
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        bool stopping = false; // guarded by mutex
    };

    static void run(Shared &shared, std::chrono::milliseconds interval, const std::function<void()> &tick) {
        auto next = std::chrono::steady_clock::now() + interval;
        for (;;) {
            {
                std::unique_lock lock(shared.mutex);
                // A set flag wins even when the deadline has passed, so no further tick starts
                // after a stop.
                if (shared.wake.wait_until(lock, next, [&shared] { return shared.stopping; })) {
                    return;
                }
            }
            // Called with the mutex released, since a tick that drops its own timer locks it in
            // the destructor.
            tick();
            // Counted from the last deadline, not from now, so ticks do not drift; after a slow
            // tick the overdue ones follow without a wait.
            next += interval;
        }
    }

    // Declared before `thread_`, because members are initialised in this order and the thread's
    // function copies it.
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

} // namespace

std::unique_ptr<RepeatingTimer> ThreadRepeatingTimerFactory::start(std::chrono::milliseconds interval,
                                                                   std::function<void()> tick) {
    return std::make_unique<ThreadRepeatingTimer>(interval, std::move(tick));
}

} // namespace tavlo
