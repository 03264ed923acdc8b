/*
 * Derives every text and flag of the update rows from one state snapshot, so the rows cannot
 * disagree with each other. A waiting version decides the title, subtitle and button wording,
 * while the button's enabling goes through the same test that callers can ask for separately.
 */
#include "settings/about_update_rows.h"

namespace tavlo {

AboutUpdateRows AboutUpdateRows::make(const State &state) {
    AboutUpdateRows rows;
    const bool waiting = state.availableUpdateVersion.has_value();
    rows.title = waiting ? "Update available" : "Software updates";
    // A waiting version outranks the automatic-check setting, and this branch is the only one that
    // may dereference the version.
    if (waiting) {
        rows.subtitle = "Tavlo " + *state.availableUpdateVersion + " is ready to install.";
    } else if (state.automaticallyChecksForUpdates) {
        rows.subtitle = "Tavlo checks for updates automatically in the background.";
    } else {
        rows.subtitle = "Updates are unavailable for this build right now.";
    }
    rows.buttonLabel = waiting ? "Update Now\u2026" : "Check for Updates\u2026";
    rows.buttonIsProminent = waiting;
    rows.buttonIsEnabled = buttonChecks(state);
    rows.showsAutomaticInstallRow = state.allowsAutomaticUpdates;
    return rows;
}

bool AboutUpdateRows::buttonChecks(const State &state) {
    return state.canCheckForUpdates || state.availableUpdateVersion.has_value();
}

std::string AboutUpdateRows::releaseLine(std::string_view displayLabel, std::int64_t build) {
    return std::string(displayLabel) + " (Build " + std::to_string(build) + ")";
}

} // namespace tavlo
