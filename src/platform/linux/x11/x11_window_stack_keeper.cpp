#include "platform/linux/x11/x11_window_stack_keeper.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include "foundation/thread_start.h"
#include "platform/linux/x11/x11_error_trap.h"
#include "platform/linux/x11/x11_event_loop.h"
#include "platform/linux/x11/x11_window_properties.h"

namespace tavlo {

namespace {

// Raises granted per request to keep a window on top. The picker asks again on every key of its
// query, so a popup that shows again after each key is answered each time, while a window that
// raises itself in answer to each raise stops the exchange within these.
constexpr int kRaisesPerRequest = 8;

// The bits of a resource id that name its client: every window a client creates carries its base
// there. All bits (each window a client of its own) when the server cannot say.
XID clientBits(Display *display) {
    int event = 0, error = 0;
    if (XResQueryExtension(display, &event, &error) == 0) {
        return ~XID{0};
    }
    int count = 0;
    XResClient *clients = nullptr;
    if (XResQueryClients(display, &count, &clients) == 0 || clients == nullptr) {
        return ~XID{0};
    }
    // The server hands every client the same mask.
    const XID bits = count > 0 ? ~clients[0].resource_mask : ~XID{0};
    XFree(clients);
    return bits;
}

// The name the running window manager gives itself (_NET_WM_NAME on its check window); empty when
// none says.
std::string windowManagerName(Display *display) {
    const auto check =
        x11::cardinalProperty(display, DefaultRootWindow(display),
                              XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW);
    if (!check) {
        return {};
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::string name;
    if (XGetWindowProperty(display, static_cast<Window>(*check),
                           XInternAtom(display, "_NET_WM_NAME", False), 0, 64, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && format == 8) {
        name.assign(reinterpret_cast<const char *>(data), count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return name;
}

// GNOME's compositor (mutter, and GNOME Shell built on it) draws override-redirect windows in the
// order they were mapped and keeps that order when one is raised (measured with mutter 43: a raised
// window stays under one mapped after it on the screen while the server stacks it on top). Only
// mapping it again brings it to the front there.
bool drawsInMapOrder(Display *display) {
    const auto name = windowManagerName(display);
    return name == "Mutter" || name == "GNOME Shell";
}

} // namespace

struct SystemWindowStackKeeper::Watcher {
    Display *display = nullptr;
    Window root = 0;
    XID clientMask = ~XID{0}; // the bits naming a window's client
    std::optional<x11::EventLoop> loop;
    std::thread thread;

    std::mutex mutex;
    Window kept = 0;         // guarded by mutex
    int raisesLeft = 0;      // guarded by mutex
    bool checkAsked = false; // guarded by mutex
    std::atomic<int> raises{0};

    // Watcher thread only.
    Window watchedFor = 0;
    bool stackChanged = false;

    ~Watcher() {
        if (thread.joinable()) {
            loop->stop();
            thread.join();
        }
        loop.reset();
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }

    bool open() {
        x11::installErrorHandlers();
        display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            return false;
        }
        loop.emplace(display);
        root = DefaultRootWindow(display);
        clientMask = clientBits(display);
        return true;
    }

    void run() {
        loop->run(
            [this](XEvent &event) {
                switch (event.type) {
                case MapNotify:
                case ConfigureNotify:
                case CirculateNotify:
                case ReparentNotify:
                    stackChanged = true;
                    break;
                default:
                    break;
                }
            },
            [this] { keepStack(); });
    }

    void keepStack() {
        Window window = 0;
        bool asked = false;
        {
            const std::lock_guard lock(mutex);
            window = kept;
            asked = checkAsked;
            checkAsked = false;
        }
        if (window != watchedFor) {
            // Root events only while a window is kept: the rest of the time nothing wakes this.
            XSelectInput(display, root, window != 0 ? SubstructureNotifyMask : NoEventMask);
            watchedFor = window;
            asked = true;
        }
        const bool changed = stackChanged;
        stackChanged = false;
        if (window == 0 || !(asked || changed) || !isCovered(window)) {
            XFlush(display);
            return;
        }
        {
            const std::lock_guard lock(mutex);
            if (kept != window || raisesLeft <= 0) {
                return;
            }
            --raisesLeft;
        }
        if (drawsInMapOrder(display)) {
            // Qt takes the unmap and map for its own and draws the window again on the map.
            XUnmapWindow(display, window);
            XMapRaised(display, window);
        } else {
            XRaiseWindow(display, window);
        }
        XFlush(display);
        ++raises;
    }

    // Whether a viewable window of another client stands above `window` among the root's children.
    // A window the window manager reparented is not among them, and never counts as covered.
    bool isCovered(Window window) {
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) == 0) {
            return false;
        }
        // Bottom to top.
        unsigned int index = count;
        for (unsigned int i = 0; i < count; ++i) {
            if (children[i] == window) {
                index = i;
            }
        }
        bool covered = false;
        for (unsigned int i = index + 1; i < count && !covered; ++i) {
            if ((children[i] & clientMask) == (window & clientMask)) {
                continue; // the program's own (its tooltips)
            }
            XWindowAttributes attributes{};
            // A window gone meanwhile fails here; its error stays in this display's trap.
            covered = XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                      attributes.map_state == IsViewable && attributes.c_class == InputOutput;
        }
        if (children != nullptr) {
            XFree(children);
        }
        return covered;
    }
};

SystemWindowStackKeeper::SystemWindowStackKeeper() = default;

SystemWindowStackKeeper::~SystemWindowStackKeeper() = default;

void SystemWindowStackKeeper::keepOnTop(std::uint64_t window) {
    if (!watcher_ && !unavailable_) {
        auto watcher = std::make_unique<Watcher>();
        if (!watcher->open()) {
            unavailable_ = true;
            return;
        }
        auto *raw = watcher.get();
        raw->thread = startThread([raw] { raw->run(); });
        watcher_ = std::move(watcher);
    }
    if (!watcher_) {
        return;
    }
    {
        const std::lock_guard lock(watcher_->mutex);
        watcher_->kept = static_cast<Window>(window);
        watcher_->raisesLeft = kRaisesPerRequest;
        watcher_->checkAsked = true;
    }
    watcher_->loop->wake();
}

void SystemWindowStackKeeper::release(std::uint64_t window) {
    if (!watcher_) {
        return;
    }
    {
        const std::lock_guard lock(watcher_->mutex);
        if (watcher_->kept != static_cast<Window>(window)) {
            return;
        }
        watcher_->kept = 0;
        watcher_->raisesLeft = 0;
    }
    watcher_->loop->wake();
}

int SystemWindowStackKeeper::raiseCount() const { return watcher_ ? watcher_->raises.load() : 0; }

} // namespace tavlo
