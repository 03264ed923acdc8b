/*
 * Turns a snapshot of the program's state into the rows of the tray menu, and tracks which
 * application is frontmost. The row builder is a pure function of its arguments, so a changed
 * state shows only when the menu is built again. The monitor publishes the application through a
 * property, from which a caller can fill the snapshot.
 */
#include "app/menu_bar_menu.h"

#include <utility>

namespace tavlo {

std::optional<std::string> MenuBarMenuState::applicationToggleTitle() const {
    if (phase != AppPhase::ready || !isAccessibilityTrusted || !currentApplication ||
        currentApplication->isCurrentProcess || !currentApplication->bundleIdentifier) {
        return std::nullopt;
    }
    return std::string(isCurrentApplicationDisabled ? "Enable" : "Disable") + " in " +
           currentApplication->displayName;
}

std::vector<MenuBarMenuItem> menuBarMenuItems(const MenuBarMenuState &state,
                                              bool canCheckForUpdates, bool hasFeedbackClient,
                                              const std::string &displayName) {
    std::vector<MenuBarMenuItem> items;
    // A default item has no action, and that absence is what marks a separator.
    const MenuBarMenuItem separator{};
    if (state.sessionNotice) {
        items.push_back({MenuBarAction::sessionNotice, *state.sessionNotice, false});
        items.push_back(separator);
    }
    // During setup the missing accessibility trust gets no row of its own. Once ready and trusted,
    // with no notice, application or update, the result is five rows: settings, separator,
    // feedback, updates, quit.
    if (state.phase == AppPhase::settingUp) {
        items.push_back({MenuBarAction::continueSetup, "Continue Setup…"});
    } else {
        if (!state.isAccessibilityTrusted) {
            items.push_back({MenuBarAction::enableAccessibility, "Enable Accessibility…"});
            items.push_back(separator);
        }
        items.push_back({MenuBarAction::settings, "Settings…"});
        if (const auto title = state.applicationToggleTitle()) {
            items.push_back({MenuBarAction::toggleApplication, *title});
        }
    }
    items.push_back(separator);
    items.push_back({MenuBarAction::sendFeedback, "Send Feedback…", hasFeedbackClient});
    // A known release keeps this row enabled even when no check can start now.
    if (state.availableUpdateVersion) {
        items.push_back({MenuBarAction::updates, "Update to " + *state.availableUpdateVersion + "…",
                         true, true});
    } else {
        items.push_back({MenuBarAction::updates, "Check for Updates…", canCheckForUpdates});
    }
    items.push_back({MenuBarAction::quit, "Quit " + displayName});
    return items;
}

MenuBarApplicationMonitor::MenuBarApplicationMonitor(ActivationSubscription observeActivation,
                                                     Provider provider)
    : provider_(std::move(provider)) {
    // Reads the application once up front, since the subscription reports only later activations;
    // without a subscription this is the sole automatic refresh.
    refresh();
    if (observeActivation) {
        activationObserver_ = observeActivation([this] { refresh(); });
    }
}

void MenuBarApplicationMonitor::refresh() {
    auto application = provider_ ? provider_() : std::nullopt;
    // This program in front counts as no application, so the previous one is not kept.
    if (application && application->isCurrentProcess) {
        application.reset();
    }
    currentApplication_.set(std::move(application));
}

} // namespace tavlo
