#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "analytics/analytics_values.h"
#include "foundation/json.h"

namespace tavlo {

class UserDefaults;

// The daily snapshot of the user's set-up: collection sizes as buckets, whether the trigger and
// skin tone differ from their defaults, the secondary search languages, the empty-search choice,
// the theme, the login item and the tray icon. No text the user typed and no emoji: only these
// coarse values. Plain value, any thread.
struct AnalyticsConfiguration {
    AnalyticsCountBucket favoritesCountBucket = AnalyticsCountBucket::zero;
    AnalyticsCountBucket aliasesCountBucket = AnalyticsCountBucket::zero;
    AnalyticsCountBucket hiddenEmojiCountBucket = AnalyticsCountBucket::zero;
    AnalyticsCountBucket excludedAppsCountBucket = AnalyticsCountBucket::zero;
    bool customTriggerEnabled = false;
    bool customSkinToneEnabled = false;
    // Language codes joined by ","; empty when secondary languages are off.
    std::string searchLanguages;
    AnalyticsEmptySearch emptySearchBehavior = AnalyticsEmptySearch::favorites;
    AnalyticsTheme theme = AnalyticsTheme::system;
    AnalyticsLoginState launchAtLoginState = AnalyticsLoginState::unknown;
    bool menuBarVisible = true;

    friend bool operator==(const AnalyticsConfiguration &,
                           const AnalyticsConfiguration &) = default;
};

// One object with exactly the eleven field names as keys, in field order.
[[nodiscard]] OrderedJson encodeAnalyticsConfiguration(const AnalyticsConfiguration &configuration);
// Needs all eleven keys with their exact types and known raw values; other keys are ignored.
[[nodiscard]] std::optional<AnalyticsConfiguration> decodeAnalyticsConfiguration(const Json &json);

// What the snapshot needs beyond the user defaults: the sizes of the personal collections and the
// login item's state, read by the caller at the moment of the snapshot.
struct AnalyticsConfigurationCounts {
    std::int64_t favorites = 0;
    std::int64_t customAliases = 0;
    std::int64_t hiddenEmoji = 0;
    std::int64_t excludedApplications = 0;
    AnalyticsLoginState launchAtLogin = AnalyticsLoginState::unknown;
};

// Builds a fresh snapshot from `counts` and the preferences in `defaults`, read afresh; a missing
// or unreadable preference takes its default. Never fails. Main thread (it reads the defaults).
[[nodiscard]] AnalyticsConfiguration
makeAnalyticsConfiguration(const UserDefaults &defaults,
                           const AnalyticsConfigurationCounts &counts);

} // namespace tavlo
