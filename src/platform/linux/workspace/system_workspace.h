#pragma once

#include "accessibility/accessible_application_match.h"
#include "accessibility/application_identity.h"
#include "accessibility/logical_pixels.h"
#include "accessibility/workspace.h"
#include "foundation/main_queue.h"

#include <chrono>
#include <memory>
#include <vector>

namespace tavlo {

// The X11 desktop through the window manager's hints: the active window (_NET_ACTIVE_WINDOW, watched
// with PropertyNotify on the root window by a thread with its own display connection), its process
// (its client's as the server sees it, else _NET_WM_PID: see x11::windowProcess), its application's
// identity (application_identity.h over the installed .desktop files) and the monitors (XRandR).
// Window frames and monitors are converted with `pixels` when given (X counts device pixels). Main
// thread; activations are posted to the main queue.
class SystemWorkspace final : public Workspace {
public:
    explicit SystemWorkspace(MainQueue &mainQueue, const LogicalPixelMapping *pixels = nullptr);
    ~SystemWorkspace() override;
    SystemWorkspace(const SystemWorkspace &) = delete;
    SystemWorkspace &operator=(const SystemWorkspace &) = delete;

    // False without a display; every query then answers nothing.
    [[nodiscard]] bool isAvailable() const;

    [[nodiscard]] std::optional<FocusedApplication> frontmostApplication() override;
    [[nodiscard]] Connection observeActivation(std::function<void()> handler) override;
    [[nodiscard]] std::optional<std::uint64_t> keyboardFocusWindow() override;
    [[nodiscard]] std::optional<ScreenRect> focusedWindowFrame(std::int32_t processIdentifier) override;
    [[nodiscard]] std::vector<ScreenRect> displayBounds() override;
    [[nodiscard]] std::optional<std::string> shortVersion(std::int32_t processIdentifier) override;
    [[nodiscard]] std::optional<std::string> bundlePath(const FocusedApplication &application) override;
    [[nodiscard]] std::optional<std::string> installationDirectory(std::int32_t processIdentifier) override;

    // The frontmost window's place and borders when its process is `processIdentifier`: what an
    // application's own pixels are measured against. Device pixels.
    [[nodiscard]] std::optional<WindowGeometry> frontmostWindowGeometry(std::int32_t processIdentifier);
    // What the accessibility adapter matches the frontmost window's accessible application by, when
    // that window's process is `processIdentifier` (as frontmostApplication() reports it). Device
    // pixels.
    [[nodiscard]] std::optional<FrontmostWindowFacts> frontmostWindowFacts(std::int32_t processIdentifier);

    // The installed .desktop files, read in the background at start and again after a change of the
    // applications folders (checked every 2 s); the first call waits for the first reading.
    [[nodiscard]] const std::vector<DesktopEntry> &desktopEntries();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Reads the .desktop files below each folder's applications/ (first folder wins for an id); files are
// parsed, never executed, and larger ones than 64 KiB are skipped.
[[nodiscard]] std::vector<DesktopEntry> readDesktopEntries(const std::vector<std::string> &dataFolders);
// $XDG_DATA_HOME then $XDG_DATA_DIRS, with their defaults.
[[nodiscard]] std::vector<std::string> desktopDataFolders();

} // namespace tavlo
