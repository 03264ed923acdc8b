/*
 * Turns left, middle and right presses anywhere on the X display into handler calls on the main
 * queue. start() opens a separate connection, selects raw presses on the root window and then
 * starts a thread that runs the event loop. A press travels from that thread through the queue
 * with only a weak reference to the handler, so presses still queued when stop() runs are dropped.
 */
#include "platform/linux/workspace/system_outside_click_monitor.h"

#include <atomic>
#include <optional>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include "foundation/thread_start.h"
#include "platform/linux/x11/x11_error_trap.h"
#include "platform/linux/x11/x11_event_loop.h"

namespace tavlo {

struct SystemOutsideClickMonitor::Watcher {
    Display *display = nullptr;
    int xiOpcode = 0;
    std::optional<x11::EventLoop> loop;
    std::atomic<bool> listening{false};
    std::thread thread;

    ~Watcher() {
        // The thread uses both the loop and the display, so it must end before either goes. After
        // a failed open() there is no thread, and each step copes with what was never set up.
        if (thread.joinable()) {
            loop->stop();
            thread.join();
        }
        loop.reset();
        if (display) {
            XCloseDisplay(display);
        }
    }

    bool open() {
        x11::installErrorHandlers();
        display = XOpenDisplay(nullptr);
        if (!display) {
            return false;
        }
        loop.emplace(display);
        int event = 0, error = 0;
        if (!XQueryExtension(display, "XInputExtension", &xiOpcode, &event, &error)) {
            return false;
        }
        int major = 2, minor = 2;
        if (XIQueryVersion(display, &major, &minor) != Success) {
            return false;
        }
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawButtonPress);
        // Master devices only: selecting all devices would report one press twice, for the
        // physical device and for its master.
        XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
        XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
        // Waits until the server has handled the selection, so it is in force when open() returns.
        XSync(display, False);
        return true;
    }

    template <class OnPress> void run(OnPress onPress) {
        listening = true;
        loop->run([&](XEvent &event) {
            XGenericEventCookie *cookie = &event.xcookie;
            // XGetEventData() comes last, so an event rejected here has no data to free.
            if (cookie->type != GenericEvent || cookie->extension != xiOpcode ||
                !XGetEventData(display, cookie)) {
                return;
            }
            if (cookie->evtype == XI_RawButtonPress) {
                const auto *raw = static_cast<const XIRawEvent *>(cookie->data);
                if (raw->detail >= 1 && raw->detail <= 3) {
                    // Raw events carry no pointer position, so the server is asked for it.
                    Window root = 0, child = 0;
                    int rootX = 0, rootY = 0, x = 0, y = 0;
                    unsigned int buttons = 0;
                    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX,
                                  &rootY, &x, &y, &buttons);
                    onPress(ScreenPoint{static_cast<double>(rootX), static_cast<double>(rootY)});
                }
            }
            XFreeEventData(display, cookie);
        });
        listening = false;
    }
};

SystemOutsideClickMonitor::SystemOutsideClickMonitor(MainQueue &mainQueue,
                                                     const LogicalPixelMapping *pixels)
    : mainQueue_(mainQueue), pixels_(pixels) {}

SystemOutsideClickMonitor::~SystemOutsideClickMonitor() { stop(); }

void SystemOutsideClickMonitor::start(Handler handler) {
    if (handler_) {
        return;
    }
    handler_ = std::make_shared<Handler>(std::move(handler));
    auto watcher = std::make_unique<Watcher>();
    if (!watcher->open()) {
        return; // no display or no XInput 2.2: clicks are simply not reported
    }
    auto *raw = watcher.get();
    const std::weak_ptr<Handler> weakHandler = handler_;
    // The plain pointer stays valid because ~Watcher() joins the thread.
    raw->thread = startThread([raw, weakHandler, &queue = mainQueue_, pixels = pixels_] {
        raw->run([weakHandler, &queue, pixels](ScreenPoint position) {
            queue.post([weakHandler, position, pixels] {
                // A click that arrives after stop() finds the handler gone.
                if (const auto handler = weakHandler.lock()) {
                    // The screens are read on the main thread only.
                    (*handler)(pixels != nullptr ? pixels->toLogical(position) : position);
                }
            });
        });
    });
    watcher_ = std::move(watcher);
}

void SystemOutsideClickMonitor::stop() {
    // Joining first means nothing more is posted once the handler is released.
    watcher_.reset();
    handler_.reset();
}

// The flag is set on the thread, so this can still be false just after start().
bool SystemOutsideClickMonitor::isRunning() const { return watcher_ && watcher_->listening; }

} // namespace tavlo
