#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <X11/Xlib.h>

namespace tavlo::x11 {

// One 32-bit value of a window property (a CARDINAL or a WINDOW); none when the window has no
// such property or it holds something else.
std::optional<unsigned long> cardinalProperty(Display *display, Window window, Atom property, Atom type);

// The first window from `start` up its parents, `start` included, for which `accepts` holds; 0
// when none does before the root.
Window nearestAncestor(Display *display, Window start, const std::function<bool(Window)> &accepts);

// The process of the client that made `window`, as the server sees it (the X-Resource extension's
// client ids): the host's number even for a client in a process namespace of its own, where
// _NET_WM_PID holds the namespace's. None when the server cannot tell (a remote client, no
// extension).
std::optional<std::int32_t> clientProcess(Display *display, Window window);
// The same for each of `windows` that the server can tell, in one request.
std::vector<std::int32_t> clientProcesses(Display *display, std::span<const Window> windows);
// The process behind a window: its client's as the server sees it, else what the window declares
// (_NET_WM_PID).
std::optional<std::int32_t> windowProcess(Display *display, Window window);
// The top-level window that holds the keyboard focus: the focus window or its nearest ancestor the
// window manager manages (one carrying WM_STATE), else, without a window manager, its ancestor right
// below the root. 0 when the focus is on no window (None, PointerRoot, the root).
Window focusedTopLevelWindow(Display *display);

} // namespace tavlo::x11
