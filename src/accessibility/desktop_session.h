#pragma once

#include <optional>
#include <string_view>

namespace tavlo {

// The kind of graphical session the program was started in. On a Wayland session the program runs
// on XWayland: the accessibility bus still reads every application, but the X server sees keys only
// while one of its own (X11) windows has the focus, so native Wayland applications are not served.
enum class DesktopSessionType { x11, wayland };

// Wayland when XDG_SESSION_TYPE says "wayland"; X11 when it says "x11"; otherwise (absent, empty,
// "tty", "unspecified") Wayland exactly when WAYLAND_DISPLAY is set and not empty.
[[nodiscard]] DesktopSessionType desktopSessionType(std::optional<std::string_view> sessionType,
                                                    std::optional<std::string_view> waylandDisplay);
// The same from this process's environment. Any thread.
[[nodiscard]] DesktopSessionType currentDesktopSessionType();

// What the tray menu, the permission guide and the debug report say, once each, on a Wayland
// session.
inline constexpr std::string_view kWaylandSessionNotice =
    "Wayland session: only applications running under XWayland are served";

} // namespace tavlo
