#include "settings/settings_selection.h"

#include <string>
#include <utility>

#include "foundation/notification_hub.h"
#include "ports/usage_analytics_action.h"
#include "settings/settings_navigation.h"

namespace tavlo {

SettingsSelection::SettingsSelection(SettingsNavigation &navigation, NotificationHub &hub,
                                     SelectionChanged onSelectionChange)
    : navigation_(navigation), hub_(hub), onSelectionChange_(std::move(onSelectionChange)) {
    requestConnection_ = navigation_.requestedDestination.observe(
        [this](const std::optional<SettingsDestination> &) {
            // A request made while the window is hidden waits for the next appearance.
            if (isShown_) {
                consumeRequest();
            }
        });
    selectionConnection_ = selectedTab_.observe([this](const SettingsDestination &) {
        if (isShown_) {
            report();
        }
    });
}

void SettingsSelection::select(SettingsDestination destination) { selectedTab_.set(destination); }

void SettingsSelection::appear() {
    if (isShown_) {
        return;
    }
    // The request is taken before the window counts as shown, so the pane it selects is
    // reported once, below.
    consumeRequest();
    isShown_ = true;
    report();
}

void SettingsSelection::disappear() {
    if (!isShown_) {
        return;
    }
    isShown_ = false;
    selectedTab_.set(SettingsDestination::general);
}

void SettingsSelection::consumeRequest() {
    const auto requested = navigation_.requestedDestination.value();
    if (!requested) {
        return;
    }
    navigation_.requestedDestination.set(std::nullopt);
    selectedTab_.set(*requested);
}

void SettingsSelection::report() {
    if (onSelectionChange_) {
        onSelectionChange_(title(selectedTab_.value()));
    }
    // Destinations and analytics panes share raw values; every destination has its pane.
    const auto pane = parseAnalyticsPane(rawValue(selectedTab_.value()));
    if (pane) {
        hub_.usageAnalyticsAction.notify(UsageAnalyticsAction{UsageAnalyticsAction::Settings{*pane}});
    }
}

} // namespace tavlo
