#include "platform/linux/x11/x11_window_properties.h"

namespace tavlo::x11 {

std::optional<unsigned long> cardinalProperty(Display *display, Window window, Atom property, Atom type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType, &format, &count, &after,
                           &data) != Success ||
        data == nullptr) {
        return std::nullopt;
    }
    std::optional<unsigned long> value;
    if (format == 32 && count == 1) {
        value = *reinterpret_cast<unsigned long *>(data);
    }
    XFree(data);
    return value;
}

Window nearestAncestor(Display *display, Window start, const std::function<bool(Window)> &accepts) {
    const Window root = DefaultRootWindow(display);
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
        if (children != nullptr) {
            XFree(children);
        }
        current = parent;
    }
    return 0;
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
        belowRoot = window;
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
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
