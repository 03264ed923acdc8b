#pragma once

#include <cstdint>

namespace tavlo {

// Keeps one of the program's own top-level windows, one the window manager does not manage, above
// every other window of the desktop while it shows: above a fullscreen window, which window
// managers stack over their "always on top" layer, and above an application's own popups and menus
// that map or raise themselves after it. Other windows of the program (its tooltips) may stand
// above it. Windows are named by their native id. Main thread.
class WindowStackKeeping {
public:
    virtual ~WindowStackKeeping() = default;
    // Raises `window` now and again whenever another client's window comes above it, until
    // `release`. A later call for another window hands the watch over to that one. Each call also
    // renews a small number of raises: a window that keeps raising itself over `window` (another
    // program doing the same) wins after those, rather than both raising forever.
    virtual void keepOnTop(std::uint64_t window) = 0;
    // Ends the watch over `window`; a call for a window no longer watched does nothing.
    virtual void release(std::uint64_t window) = 0;
};

} // namespace tavlo
