#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

namespace tavlo {

// How the insertion worker waits and reaches the main thread. The pipeline runs on the worker with its
// waits; every accessibility read or write runs on the main thread (the bus is main-thread only), and
// the worker waits for it. The main thread never waits on the worker. Worker thread.
class InsertionPacing {
public:
    virtual ~InsertionPacing() = default;
    // Waits `delay`; false when a stop was requested before or during the wait.
    virtual bool sleep(std::chrono::milliseconds delay, const std::stop_token &stop) = 0;
    // Runs `work` on the main thread and waits until it has run; false, with `work` not run, when a
    // stop was requested first or the main thread no longer takes work.
    virtual bool onMain(const std::function<void()> &work, const std::stop_token &stop) = 0;
};

} // namespace tavlo
