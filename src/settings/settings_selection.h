#pragma once

#include <functional>
#include <string_view>

#include "foundation/property.h"
#include "foundation/signal.h"
#include "settings/settings_destination.h"

namespace tavlo {

class NotificationHub;
class SettingsNavigation;

// Which pane the settings window shows, and the rules around it: a navigation request is consumed
// (emptied first, then selected) when the window appears and whenever one arrives while it shows;
// every pane shown is reported once as a settings analytics action and to `onSelectionChange` (the
// window's accessible title); closing the window returns it to General. Main thread.
class SettingsSelection {
public:
    using SelectionChanged = std::function<void(std::string_view title)>;

    SettingsSelection(SettingsNavigation &navigation, NotificationHub &hub,
                      SelectionChanged onSelectionChange);
    SettingsSelection(const SettingsSelection &) = delete;
    SettingsSelection &operator=(const SettingsSelection &) = delete;

    [[nodiscard]] const Property<SettingsDestination> &selectedTab() const { return selectedTab_; }
    [[nodiscard]] bool isShown() const { return isShown_; }
    // The sidebar's writes (click or arrow key).
    void select(SettingsDestination destination);
    void appear();
    void disappear();

private:
    void consumeRequest();
    void report();

    SettingsNavigation &navigation_;
    NotificationHub &hub_;
    SelectionChanged onSelectionChange_;
    Property<SettingsDestination> selectedTab_{SettingsDestination::general};
    bool isShown_ = false;
    Connection requestConnection_;
    Connection selectionConnection_;
};

} // namespace tavlo
