#pragma once

#include "accessibility/accessibility_geometry.h"
#include "accessibility/focused_application.h"
#include "foundation/signal.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavlo {

// The desktop around the applications: which one is frontmost, when another one becomes active, where
// its focused window and the displays are. Main thread.
class Workspace {
public:
    virtual ~Workspace() = default;
    [[nodiscard]] virtual std::optional<FocusedApplication> frontmostApplication() = 0;
    // Called on the main thread each time another window becomes active.
    [[nodiscard]] virtual Connection observeActivation(std::function<void()> handler) = 0;
    // The top-level window holding the keyboard focus now; none when the focus is on no window.
    [[nodiscard]] virtual std::optional<std::uint64_t> keyboardFocusWindow() = 0;
    // The frame of the process's focused window, when that window is the active one.
    [[nodiscard]] virtual std::optional<ScreenRect> focusedWindowFrame(std::int32_t processIdentifier) = 0;
    [[nodiscard]] virtual std::vector<ScreenRect> displayBounds() = 0;
    // A version string the application declares about itself, when there is one.
    [[nodiscard]] virtual std::optional<std::string> shortVersion(std::int32_t processIdentifier) = 0;
    // The application's .desktop file, else its executable: what an exclusion remembers it by.
    [[nodiscard]] virtual std::optional<std::string> bundlePath(const FocusedApplication &application) = 0;
    // Where the application is installed (its executable's folder), for the toolkit tests.
    [[nodiscard]] virtual std::optional<std::string> installationDirectory(std::int32_t processIdentifier) = 0;
};

} // namespace tavlo
