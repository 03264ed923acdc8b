#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "accessibility/accessibility_geometry.h"
#include "accessibility/application_pixels.h"
#include "accessibility/sandbox_identity.h"
#include "accessibility/sandbox_launch.h"
#include "foundation/process_handle.h"

namespace tavlo {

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
    WindowGeometry geometry;
    // The processes of the clients that made the desktop's managed windows, as the server sees them.
    std::vector<std::int32_t> windowOwners;
    // The sandbox the window's process claims to run in; none outside one.
    std::optional<SandboxIdentity> sandbox;
    // The client's process, held while the sandbox and the lineage were read from it, and its
    // lineage: what tells which connections its sandbox launch started.
    std::shared_ptr<const ProcessHandle> client;
    ProcessLineage lineage;
};

// One top-level element of an accessible application (a frame, a dialog, Qt's top-level widget).
struct AccessibleWindowFacts {
    std::string name;
    std::optional<ScreenRect> extents; // as the application reports them: its own pixels
    bool active = false;
};

// The process the accessible application of the window is looked for by: the client's process as the
// server sees it, which is what the accessibility bus sees too, else the one the window declares.
[[nodiscard]] std::int32_t accessibilityProcess(const FrontmostWindowFacts &window);

// Whether a window's title is an element's name: the same, or the name with the application's name
// after an em dash, as Qt titles the windows of applications that name themselves (" — Kate").
[[nodiscard]] bool titlesWindow(std::string_view name, std::string_view title);

// Whether an accessible top-level element shows the window: its name titles it, and its extents are
// the window's at some scale (application_pixels.h: with the decorations, less a shadow or an even
// border) and stand where the window is (or at (0, 0), for a toolkit that reports positions
// relative to its window).
[[nodiscard]] bool showsWindow(const AccessibleWindowFacts &element, const FrontmostWindowFacts &window);

// How the frontmost window's accessible application was found, which tells how long the finding
// holds: a process or a sandbox instance stays what it is; which of several connections of one
// sandbox is active, and a window's looks, may be another's later.
enum class ApplicationMatchBasis { process, sandbox, activeInSandbox, looks };

// Whether a finding may be kept for the window's process, past the window it was made for.
[[nodiscard]] constexpr bool holdsPastTheWindow(ApplicationMatchBasis basis) {
    return basis == ApplicationMatchBasis::process || basis == ApplicationMatchBasis::sandbox;
}

struct ApplicationMatch {
    std::size_t index;
    ApplicationMatchBasis basis;
    friend bool operator==(const ApplicationMatch &, const ApplicationMatch &) = default;
};

// Which accessible application (by index into `processes`, the process of each application's bus
// connection) belongs to the frontmost window:
// - the first whose connection's process is `accessibilityProcess(window)`;
// - else, when the application sits behind a proxy on the accessibility bus (its connection shows
//   the proxy's process), the one whose connection's process runs in the window's sandbox instance
//   (`sandboxOf(i)`), or, when several do, the one of them with an active top-level element. The
//   sandbox's information file is the process's own word: it only chooses among the candidates,
//   and each connection that claims the window's instance must also come from the window's sandbox
//   launch (`launchedWithWindow(i)`, what no process can choose). One claimant that does not makes
//   the instance claimed twice: nothing is taken then;
// - else, for a proxy that tells no sandbox, the one application with an active top-level element
//   that shows the window (`showsWindow`). An application whose connection's process made a
//   window itself speaks for its own windows only, one in a sandbox for its own sandbox only, and
//   neither is taken this way; nothing is when the choice stays open: no picker is better than one
//   over another application's field.
// `sandboxOf(i)` and `windowsOf(i)` (application i's top-level elements) are asked only past the
// first way, `launchedWithWindow(i)` only of the connections claiming the window's instance.
[[nodiscard]] std::optional<ApplicationMatch> matchingAccessibleApplication(
    const FrontmostWindowFacts &window, std::span<const std::optional<std::int32_t>> processes,
    const std::function<std::optional<SandboxIdentity>(std::size_t)> &sandboxOf,
    const std::function<std::vector<AccessibleWindowFacts>(std::size_t)> &windowsOf,
    const std::function<bool(std::size_t)> &launchedWithWindow);

} // namespace tavlo
