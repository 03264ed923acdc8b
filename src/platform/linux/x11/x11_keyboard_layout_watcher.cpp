/*
 * Turns XKB events into `layoutChanged` on the main thread. The constructor opens a display,
 * selects the events and starts a thread that runs the event loop; if the display or the extension
 * fails, no thread starts. That thread filters the events and posts a call to the main queue,
 * which clears the pending flag and notifies. The Impl ends the thread first, then the loop, then
 * the display.
 */
#include "platform/linux/x11/x11_keyboard_layout_watcher.h"

#include <atomic>
#include <optional>
#include <thread>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include "foundation/main_queue.h"
#include "foundation/thread_start.h"
#include "platform/linux/x11/x11_error_trap.h"
#include "platform/linux/x11/x11_event_loop.h"

namespace tavlo {

struct X11KeyboardLayoutWatcher::Impl {
    Display *display = nullptr;
    int xkbEventBase = -1;
    std::optional<x11::EventLoop> loop;
    std::thread thread;
    std::atomic<bool> notificationPending{false};

    ~Impl() {
        if (thread.joinable()) {
            loop->stop();
            thread.join();
        }
        loop.reset();
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
};

X11KeyboardLayoutWatcher::X11KeyboardLayoutWatcher(MainQueue &mainQueue)
    : impl_(std::make_shared<Impl>()) {
    x11::installErrorHandlers();
    impl_->display = XOpenDisplay(nullptr);
    if (impl_->display == nullptr) {
        return;
    }
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(impl_->display, &opcode, &impl_->xkbEventBase, &error, &major, &minor)) {
        return;
    }
    XkbSelectEvents(impl_->display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
    // Of the state only the active group matters: modifier changes come with every key.
    XkbSelectEventDetails(impl_->display, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask,
                          XkbGroupStateMask);
    XSync(impl_->display, False);
    impl_->loop.emplace(impl_->display);
    const std::weak_ptr<Impl> weakImpl = impl_;
    auto *impl = impl_.get();
    // The thread ends before the Impl goes (its destructor joins), so the raw pointer stays valid
    // there; work posted to the main thread checks the weak one.
    impl_->thread = startThread([impl, weakImpl, &mainQueue, this] {
        impl->loop->run([impl, weakImpl, &mainQueue, this](XEvent &event) {
            // XKB events share one core event type, the base the extension query returned;
            // `xkb_type` tells them apart.
            if (event.type != impl->xkbEventBase) {
                return;
            }
            const auto &xkb = reinterpret_cast<const XkbEvent &>(event);
            const bool changed = xkb.any.xkb_type == XkbNewKeyboardNotify ||
                                 xkb.any.xkb_type == XkbMapNotify ||
                                 (xkb.any.xkb_type == XkbStateNotify &&
                                  (xkb.state.changed & XkbGroupStateMask) != 0);
            // Of three changes before the main thread runs, the first finds the flag false and
            // posts; the other two find it true and are dropped.
            if (!changed || impl->notificationPending.exchange(true)) {
                return;
            }
            mainQueue.post([weakImpl, this] {
                const auto alive = weakImpl.lock();
                if (!alive) {
                    return;
                }
                // Cleared before notifying, so a change that arrives while listeners re-read the
                // layout posts another call.
                alive->notificationPending = false;
                layoutChanged.notify();
            });
        });
    });
}

// A call still queued now finds the weak pointer expired and never touches its raw `this`.
X11KeyboardLayoutWatcher::~X11KeyboardLayoutWatcher() { impl_.reset(); }

bool X11KeyboardLayoutWatcher::isWatching() const { return impl_ && impl_->thread.joinable(); }

} // namespace tavlo
