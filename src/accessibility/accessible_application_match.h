#pragma once

#include "accessibility/accessibility_geometry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavlo {

// Widths of a window's border on each side, in device pixels.
struct WindowInsets {
    double left = 0, right = 0, top = 0, bottom = 0;
    friend bool operator==(const WindowInsets &, const WindowInsets &) = default;
};

// The frontmost top-level window as the X server and the window manager describe it, in device
// pixels.
struct FrontmostWindowFacts {
    // What the window names as its process (_NET_WM_PID): numbered in the application's own process
    // namespace, which a sandbox makes its own.
    std::int32_t declaredProcess = 0;
    // The process of the X client that made the window, as the server sees it; none where the server
    // cannot tell (a remote client, a server without the resource extension).
    std::optional<std::int32_t> clientProcess;
    std::string title;
    // The window's own area on the screen.
    std::optional<ScreenRect> area;
    // The window manager's decorations around the area (_NET_FRAME_EXTENTS), and the shadow a
    // toolkit that draws its own decorations leaves inside it (_GTK_FRAME_EXTENTS).
    WindowInsets decorations;
    WindowInsets shadow;
    // The processes of the clients that made the desktop's managed windows, as the server sees them.
    std::vector<std::int32_t> windowOwners;
};

// One top-level element of an accessible application (a frame, a dialog, Qt's top-level widget).
struct AccessibleWindowFacts {
    std::string name;
    std::optional<ScreenRect> extents; // on the screen, device pixels
    bool active = false;
};

// The process the accessible application of the window is looked for by: the client's process as the
// server sees it, which is what the accessibility bus sees too, else the one the window declares.
[[nodiscard]] std::int32_t accessibilityProcess(const FrontmostWindowFacts &window);

// Whether an accessible top-level element shows the window: the same title, and a rectangle that
// covers the window's area (its shadow left out) and stays within its decorations; a toolkit reports
// either, up to `kWindowEdgeSlack` pixels.
inline constexpr double kWindowEdgeSlack = 2;
[[nodiscard]] bool showsWindow(const AccessibleWindowFacts &element, const FrontmostWindowFacts &window);

// Which accessible application (by index into `processes`, the process of each application's bus
// connection) belongs to the frontmost window:
// - the first whose connection's process is `accessibilityProcess(window)`;
// - else, when the application sits behind a proxy on the accessibility bus (its connection shows
//   the proxy's process), the one application with a top-level element that shows the window
//   (`showsWindow`), or, when several have one, the one whose showing element is active. An
//   application whose connection's process made a window itself speaks for its own windows only
//   and is never taken this way; neither is anything when the choice stays open: no picker is
//   better than one over another application's field.
// `windowsOf(i)` reads application i's top-level elements; it is asked only for that second way.
[[nodiscard]] std::optional<std::size_t>
matchingAccessibleApplication(const FrontmostWindowFacts &window,
                              std::span<const std::optional<std::int32_t>> processes,
                              const std::function<std::vector<AccessibleWindowFacts>(std::size_t)> &windowsOf);

} // namespace tavlo
