#pragma once

#include "insertion/insertion_pacing.h"

#include <atomic>
#include <memory>

namespace tavlo {

class MainQueue;

// The program's pacing: real waits on the worker that a stop request cuts short, and trips to the main
// thread through the main queue. A trip that has not started when the worker is stopped is withdrawn
// (it will not run); one already running is waited for, which is short because the main thread never
// waits on the worker. After `shutDown()` no trip is taken, so the worker can be joined from the main
// thread. Worker thread, except `shutDown()` (main thread).
class ThreadedInsertionPacing final : public InsertionPacing {
public:
    explicit ThreadedInsertionPacing(MainQueue &mainQueue);

    bool sleep(std::chrono::milliseconds delay, const std::stop_token &stop) override;
    bool onMain(const std::function<void()> &work, const std::stop_token &stop) override;

    // Withdraws every waiting trip and refuses new ones; sleeps end at once.
    void shutDown();

private:
    struct Shared;
    MainQueue &mainQueue_;
    std::shared_ptr<Shared> shared_;
};

} // namespace tavlo
