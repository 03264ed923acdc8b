/*
 * Asks the X server which process stands behind a window and which top-level window has the
 * keyboard focus. windowProcess tries clientProcess, a one-window call of clientProcesses, before
 * it reads a property through cardinalProperty; focusedTopLevelWindow climbs the window tree with
 * nearestAncestor. Nothing is kept between calls, so each answer comes from fresh requests on the
 * caller's Display. A failed lookup comes back as an empty result or 0.
 */
#include "platform/linux/x11/x11_window_properties.h"

#include <X11/Xatom.h>
#include <X11/extensions/XRes.h>

namespace tavlo::x11 {

namespace {

// Client ids came with version 1.2 of the extension.
bool hasClientIds(Display *display) {
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    // The version is asked only once the extension is known to be there. Versions 1.2 and 2.0
    // pass, 1.1 does not.
    return XResQueryExtension(display, &event, &error) != 0 &&
           XResQueryVersion(display, &major, &minor) != 0 &&
           (major > 1 || (major == 1 && minor >= 2));
}

} // namespace

std::optional<unsigned long> cardinalProperty(Display *display, Window window, Atom property, Atom type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    // Reads at most one item from offset 0. A property of another type still returns Success but
    // with no items, so the count test below turns it away.
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType, &format, &count, &after,
                           &data) != Success ||
        data == nullptr) {
        return std::nullopt;
    }
    std::optional<unsigned long> value;
    // Xlib delivers format 32 items as unsigned long, 8 bytes each on 64-bit Linux, hence the cast
    // to that type and not to a 32-bit one.
    if (format == 32 && count == 1) {
        value = *reinterpret_cast<unsigned long *>(data);
    }
    XFree(data);
    return value;
}

Window nearestAncestor(Display *display, Window start, const std::function<bool(Window)> &accepts) {
    const Window root = DefaultRootWindow(display);
    // 0 and PointerRoot are focus values rather than windows, so they must not reach `accepts` or
    // XQueryTree.
    for (Window current = start; current != 0 && current != PointerRoot && current != root;) {
        if (accepts(current)) {
            return current;
        }
        Window rootReturn = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, current, &rootReturn, &parent, &children, &count) == 0) {
            break;
        }
        // Only the parent is wanted, but Xlib allocates the child list at every step.
        if (children != nullptr) {
            XFree(children);
        }
        current = parent;
    }
    return 0;
}

std::vector<std::int32_t> clientProcesses(Display *display, std::span<const Window> windows) {
    std::vector<std::int32_t> processes;
    if (windows.empty() || !hasClientIds(display)) {
        return processes;
    }
    std::vector<XResClientIdSpec> specs;
    specs.reserve(windows.size());
    for (const auto window : windows) {
        specs.push_back({static_cast<XID>(window), XRES_CLIENT_ID_PID_MASK});
    }
    long count = 0;
    XResClientIdValue *values = nullptr;
    if (XResQueryClientIds(display, static_cast<long>(specs.size()), specs.data(), &count, &values) !=
        Success) {
        return processes;
    }
    for (long i = 0; i < count; ++i) {
        // Entries without a positive process number are dropped, so the result can be shorter than
        // `windows` and its positions do not match theirs.
        if (XResGetClientIdType(&values[i]) == XRES_CLIENT_ID_PID) {
            if (const auto pid = XResGetClientPid(&values[i]); pid > 0) {
                processes.push_back(static_cast<std::int32_t>(pid));
            }
        }
    }
    XResClientIdsDestroy(count, values);
    return processes;
}

std::optional<std::int32_t> clientProcess(Display *display, Window window) {
    const auto processes = clientProcesses(display, std::span<const Window>(&window, 1));
    if (processes.empty()) {
        return std::nullopt;
    }
    return processes.front();
}

std::optional<std::int32_t> windowProcess(Display *display, Window window) {
    if (const auto process = clientProcess(display, window)) {
        return process;
    }
    const Atom wmPid = XInternAtom(display, "_NET_WM_PID", False);
    // A declared 0 counts as no answer.
    if (const auto declared = cardinalProperty(display, window, wmPid, XA_CARDINAL); declared && *declared > 0) {
        return static_cast<std::int32_t>(*declared);
    }
    return std::nullopt;
}

Window focusedTopLevelWindow(Display *display) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const Window root = DefaultRootWindow(display);
    if (focus == None || focus == PointerRoot || focus == root) {
        return 0;
    }
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    Window belowRoot = 0;
    const Window managed = nearestAncestor(display, focus, [&](Window window) {
        // Noted before the test, so a walk without a match leaves the last window visited: from C
        // inside B inside A, with A right below the root, it ends as A.
        belowRoot = window;
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        // A length of 0 fetches no data: the actual type alone tells whether the property exists,
        // being None when it does not.
        const bool has = XGetWindowProperty(display, window, wmState, 0, 0, False, AnyPropertyType,
                                            &actualType, &format, &count, &after, &data) == Success &&
                         actualType != None;
        if (data != nullptr) {
            XFree(data);
        }
        return has;
    });
    // Without a window manager no window carries WM_STATE: the last one walked is below the root.
    return managed != 0 ? managed : belowRoot;
}

} // namespace tavlo::x11
