/*
 * Alternates between draining the display's events into a handler and sleeping in poll() on the X
 * socket and an eventfd. Other threads touch only the atomic stop flag and the eventfd; Xlib calls
 * stay on the thread in run(). A loss noticed by Xlib or by poll() ends up in the same trap flag.
 */
#include "platform/linux/x11/x11_event_loop.h"

#include <array>
#include <cerrno>
#include <cstdint>

#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tavlo::x11 {

// Non-blocking, so neither a write to a full counter nor a read of an empty one can stall a
// thread.
EventLoop::EventLoop(Display *display)
    : display_(display), wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), errors_(display) {}

EventLoop::~EventLoop() {
    if (wakeFd_ >= 0) {
        close(wakeFd_);
    }
}

void EventLoop::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto ignored = write(wakeFd_, &one, sizeof one);
}

void EventLoop::stop() {
    // Set before waking: the other way round, the loop could wake, find no stop request and sleep
    // again.
    stopRequested_ = true;
    wake();
}

EventLoop::Outcome EventLoop::run(const std::function<void(XEvent &)> &handle,
                                  const std::function<void()> &beforeWait,
                                  const std::function<int()> &waitLimit) {
    while (!stopRequested_) {
        if (beforeWait) {
            beforeWait();
        }
        // Both flags are tested again for each event, since handle() may stop the loop or lose the
        // connection.
        while (!stopRequested_ && !errors_.connectionLost() && XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            handle(event);
        }
        if (errors_.connectionLost()) {
            return Outcome::connectionLost;
        }
        if (stopRequested_) {
            break;
        }
        // Work handed over while the events were read is done before sleeping.
        if (beforeWait) {
            beforeWait();
        }
        // A round trip in beforeWait may have moved events from the socket into Xlib's queue,
        // where poll() would not notice them. XPending also flushes requests still buffered.
        if (XPending(display_) > 0) {
            continue;
        }
        std::array<pollfd, 2> fds{pollfd{ConnectionNumber(display_), POLLIN, 0},
                                  pollfd{wakeFd_, POLLIN, 0}};
        if (poll(fds.data(), fds.size(), waitLimit ? waitLimit() : -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            errors_.markConnectionLost();
            return Outcome::connectionLost;
        }
        if (fds[1].revents & POLLIN) {
            // One read resets the counter, so three wakes before it cost a single turn.
            std::uint64_t count = 0;
            [[maybe_unused]] const auto ignored = read(wakeFd_, &count, sizeof count);
        }
        if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Acted on in the next turn, after beforeWait has run once more.
            errors_.markConnectionLost();
        }
    }
    return Outcome::stopped;
}

} // namespace tavlo::x11
