#pragma once

#include <cstdint>
#include <optional>

#include "accessibility/accessibility_geometry.h"

namespace tavlo {

// Widths of a window's border on each side, in device pixels.
struct WindowInsets {
    double left = 0, right = 0, top = 0, bottom = 0;
    friend bool operator==(const WindowInsets &, const WindowInsets &) = default;
};

// A top-level window as the X server and the window manager describe it, in device pixels.
struct WindowGeometry {
    std::uint64_t window = 0; // the server's number for it
    // The window's own area on the screen.
    std::optional<ScreenRect> area;
    // The window manager's decorations around the area (_NET_FRAME_EXTENTS), and the shadow a
    // toolkit that draws its own decorations leaves inside it (_GTK_FRAME_EXTENTS).
    WindowInsets decorations;
    WindowInsets shadow;
    friend bool operator==(const WindowGeometry &, const WindowGeometry &) = default;
};

// What the toolkit's name tells where the geometry cannot: GTK 4 reports positions relative to its
// window (and has no screen coordinates for text at all); Chromium reports its pages in device
// pixels while its window is in its own.
struct ToolkitUnits {
    bool windowRelative = false;
    bool pagesInDevicePixels = false;
};

// How the positions an application reports map onto the screen's device pixels: applications count
// their own logical pixels (GTK at GDK_SCALE=2, Qt at QT_SCALE_FACTOR=2 and Firefox report half
// the device numbers), so a reported position p is at deviceOrigin + scale x (p - reportedOrigin),
// anchored at the application's window (Qt scales about each monitor's corner, GTK about the
// screen's; within one window both are this). An application that reports positions relative to its
// window (`windowRelative`: GTK 4) reports its window at (0, 0), and its text only in window
// coordinates.
struct ApplicationPixels {
    double scale = 1;
    ScreenPoint reportedOrigin;
    ScreenPoint deviceOrigin;
    bool windowRelative = false;

    // The null rectangle and rectangles that are not finite stay as they are.
    [[nodiscard]] ScreenRect toDevice(const ScreenRect &reported) const;
    friend bool operator==(const ApplicationPixels &, const ApplicationPixels &) = default;
};

// Scales a toolkit is set to (GDK_SCALE is whole, QT_SCALE_FACTOR and the desktops' settings go by
// quarters); a ratio outside them is taken as measured when width and height agree on it.
inline constexpr double kSmallestScale = 0.5;
inline constexpr double kLargestScale = 4;
// An invisible border a toolkit may keep around what it reports as its window, logical pixels
// (GTK 4 keeps 5 where the window manager does not take its frame extents).
inline constexpr double kLargestWindowBorder = 12;

// The application's units from the extents it reports for the top-level element that shows
// `window`: the element is the window's area (less any shadow), or the area with the window
// manager's decorations (GTK 3), or the area less an even border (GTK 4), at one scale. None when
// no scale makes it so (another window, or no area). A reported (0, 0) for a window away from the
// screen's corner means positions relative to the window; at the corner `hint` decides.
[[nodiscard]] std::optional<ApplicationPixels> applicationPixels(const WindowGeometry &window,
                                                                 const ScreenRect &reported,
                                                                 const ToolkitUnits &hint);

// Whether the element at `reported` also stands where the window is, beyond having its size: at
// its position relative to the window, scaled about the screen's corner, or as reported.
[[nodiscard]] bool standsAtWindow(const ApplicationPixels &pixels, const ScreenRect &reported);

// Whether a page's elements report device pixels although their application's window is in
// `pixels`: of the page's extents (`page`, as reported) read either way, only one lies within the
// window, or only one spans its width as a browser's page does; where both readings fit alike,
// `hint` decides.
[[nodiscard]] bool pageInDevicePixels(const WindowGeometry &window, const ApplicationPixels &pixels,
                                      const ScreenRect &page, const ToolkitUnits &hint);

} // namespace tavlo
