/*
 * Decides whether the tray icon shows: a completed version of 1 with the preference false hides
 * it, while version 0 shows it regardless.
 */
#include "app/menu_bar_item.h"

#include "foundation/user_defaults.h"

namespace tavlo {

bool isMenuBarItemInserted(const UserDefaults &defaults) {
    const bool onboardingCompleted =
        defaults.integer(kOnboardingCompletedVersionKey).value_or(0) > 0;
    return !onboardingCompleted || defaults.boolValue(kShowMenuBarItemKey).value_or(true);
}

} // namespace tavlo
