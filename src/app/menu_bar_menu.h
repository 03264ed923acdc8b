#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/restart/app_phase.h"
#include "foundation/property.h"
#include "foundation/signal.h"

namespace tavlo {

// The frontmost application as the tray menu offers it.
struct MenuBarApplication {
    std::optional<std::string> bundleIdentifier;
    std::string displayName;
    bool isCurrentProcess = false;
    std::optional<std::string> bundlePath;
    friend bool operator==(const MenuBarApplication &, const MenuBarApplication &) = default;
};

// Everything the tray menu is decided from, taken afresh each time the menu is built.
struct MenuBarMenuState {
    AppPhase phase = AppPhase::settingUp;
    bool isAccessibilityTrusted = false;
    std::optional<MenuBarApplication> currentApplication;
    bool isCurrentApplicationDisabled = false;
    std::optional<std::string> availableUpdateVersion;
    // A line about the session the menu shows first, disabled (the Wayland notice).
    std::optional<std::string> sessionNotice;

    // "Enable in <app>" or "Disable in <app>"; only once set up, trusted, and with another
    // application frontmost that has a bundle identifier.
    [[nodiscard]] std::optional<std::string> applicationToggleTitle() const;
};

enum class MenuBarAction {
    sessionNotice, // a status line: never enabled, chooses nothing
    continueSetup,
    enableAccessibility,
    settings,
    toggleApplication,
    sendFeedback,
    updates,
    quit,
};

// One row of the tray menu: an action, or a separator when `action` is absent.
struct MenuBarMenuItem {
    std::optional<MenuBarAction> action;
    std::string title;
    bool isEnabled = true;
    // The update item carries the accent dot in front of "Update to …".
    bool hasUpdateDot = false;
    friend bool operator==(const MenuBarMenuItem &, const MenuBarMenuItem &) = default;
};

// The tray menu, top to bottom: the session notice and a separator when there is one, the setup or
// ready block, a separator, "Send Feedback…" (enabled
// only with a feedback client), the update item (enabled when a check can start or a release is
// known), and "Quit <name>".
[[nodiscard]] std::vector<MenuBarMenuItem> menuBarMenuItems(const MenuBarMenuState &state,
                                                            bool canCheckForUpdates,
                                                            bool hasFeedbackClient,
                                                            const std::string &displayName);

// Follows the frontmost application for the menu's exclusion item: absent when there is none or it
// is this program. Refreshes once at construction and on every activation, notifying each time.
// Main thread.
class MenuBarApplicationMonitor {
public:
    using Provider = std::function<std::optional<MenuBarApplication>()>;
    using ActivationSubscription = std::function<Connection(std::function<void()>)>;

    MenuBarApplicationMonitor(ActivationSubscription observeActivation, Provider provider);
    MenuBarApplicationMonitor(const MenuBarApplicationMonitor &) = delete;
    MenuBarApplicationMonitor &operator=(const MenuBarApplicationMonitor &) = delete;

    [[nodiscard]] const ListProperty<std::optional<MenuBarApplication>> &
    currentApplication() const {
        return currentApplication_;
    }
    void refresh();

private:
    Provider provider_;
    ListProperty<std::optional<MenuBarApplication>> currentApplication_;
    Connection activationObserver_;
};

} // namespace tavlo
