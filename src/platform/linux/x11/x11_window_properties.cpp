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

} // namespace tavlo::x11
