#pragma once

#include <functional>
#include <optional>

#include <X11/Xlib.h>

namespace tavlo::x11 {

// One 32-bit value of a window property (a CARDINAL or a WINDOW); none when the window has no
// such property or it holds something else.
std::optional<unsigned long> cardinalProperty(Display *display, Window window, Atom property, Atom type);

// The first window from `start` up its parents, `start` included, for which `accepts` holds; 0
// when none does before the root.
Window nearestAncestor(Display *display, Window start, const std::function<bool(Window)> &accepts);

// The top-level window that holds the keyboard focus: the focus window or its nearest ancestor the
// window manager manages (one carrying WM_STATE), else, without a window manager, its ancestor right
// below the root. 0 when the focus is on no window (None, PointerRoot, the root).
Window focusedTopLevelWindow(Display *display);

} // namespace tavlo::x11
