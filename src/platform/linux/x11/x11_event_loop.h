#pragma once

#include <atomic>
#include <functional>

#include "platform/linux/x11/x11_error_trap.h"

struct _XDisplay;
union _XEvent;

namespace tavlo::x11 {

// Reads one Display's events on the calling thread until stopped or until the connection is lost,
// and sleeps in poll() on the connection and a wake-up descriptor in between, so other threads can
// stop it or hand it work at once. Protocol errors of the display go to its error trap, never to
// the process-wide default that ends the program. The one loop behind every X11 thread of the
// program.
class EventLoop {
public:
    enum class Outcome { stopped, connectionLost };

    // The display stays the caller's; the loop only reads from it.
    explicit EventLoop(_XDisplay *display);
    ~EventLoop();
    EventLoop(const EventLoop &) = delete;
    EventLoop &operator=(const EventLoop &) = delete;

    // Any thread: run() calls `beforeWait` again soon (work was handed over).
    void wake();
    // Any thread: run() returns soon.
    void stop();

    // The display's thread. `beforeWait` runs first and after each batch of events, before
    // sleeping. `waitLimit`, when given, says how many milliseconds the next sleep may last at most
    // (negative: until woken).
    Outcome run(const std::function<void(_XEvent &)> &handle,
                const std::function<void()> &beforeWait = {},
                const std::function<int()> &waitLimit = {});

    [[nodiscard]] ErrorTrap &errors() { return errors_; }

private:
    _XDisplay *display_;
    int wakeFd_;
    ErrorTrap errors_;
    std::atomic<bool> stopRequested_{false};
};

} // namespace tavlo::x11
