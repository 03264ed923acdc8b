#pragma once

#include <optional>

#include "catalog/emoji.h"
#include "foundation/property.h"
#include "settings/settings_destination.h"

namespace tavlo {

// The one shared request box through which the rest of the program steers the settings window: a
// pane to show, and an emoji for which the Search pane starts a new alias. Writers set a value;
// each consumer empties it as its first step, so every request is acted on once. A request made
// while the window is hidden waits until the window shows again. Made once by the composition root
// and kept for the life of the process. Main thread.
class SettingsNavigation {
public:
    SettingsNavigation() = default;
    SettingsNavigation(const SettingsNavigation &) = delete;
    SettingsNavigation &operator=(const SettingsNavigation &) = delete;

    // Notifies only on a real change; two emoji are the same when their ids are.
    Property<std::optional<SettingsDestination>> requestedDestination;
    Property<std::optional<Emoji>> pendingAliasEmoji;
};

} // namespace tavlo
