/*
 * Decides between X11 and Wayland from two values passed in, with a thin wrapper that takes them
 * from the process's environment.
 */
#include "accessibility/desktop_session.h"

#include <cstdlib>

namespace tavlo {

namespace {

// The view points into the environment itself, so it holds only until that variable is changed; a
// variable set to nothing gives an empty view, not nullopt.
[[nodiscard]] std::optional<std::string_view> environmentValue(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? std::optional<std::string_view>(value) : std::nullopt;
}

} // namespace

DesktopSessionType desktopSessionType(std::optional<std::string_view> sessionType,
                                      std::optional<std::string_view> waylandDisplay) {
    if (sessionType == "wayland") {
        return DesktopSessionType::wayland;
    }
    if (sessionType == "x11") {
        return DesktopSessionType::x11;
    }
    return waylandDisplay && !waylandDisplay->empty() ? DesktopSessionType::wayland
                                                      : DesktopSessionType::x11;
}

DesktopSessionType currentDesktopSessionType() {
    return desktopSessionType(environmentValue("XDG_SESSION_TYPE"),
                              environmentValue("WAYLAND_DISPLAY"));
}

} // namespace tavlo
