/*
 * Collects the facts about the build, the system and the user's settings into one DebugSnapshot.
 * makeSnapshot fills it from the build record, the log and the supplied functions, puts a fallback
 * where a function is absent, and finishes with the rows from settingRows. Those rows carry
 * preference values as text, but for applications, aliases, favorites and hidden emoji only how
 * many there are.
 */
#include "diagnostics/debug_snapshot_provider.h"

#include "analytics/telemetry_consent_store.h"
#include "debug_log/debug_log.h"
#include "foundation/user_defaults.h"
#include "personal/custom_alias_store.h"
#include "personal/disabled_application_store.h"
#include "personal/empty_search_behavior.h"
#include "personal/favorite_emoji_store.h"
#include "personal/hidden_emoji_store.h"
#include "personal/skin_tone_preference.h"
#include "personal/theme.h"
#include "personal/trigger_character_option.h"

namespace tavlo {

namespace {

// The switch has no default, so compilers can warn when a new status is not handled; the last
// return covers a value outside the enumeration.
std::string launchAtLoginText(LaunchAtLoginRegistrationStatus status) {
    switch (status) {
    case LaunchAtLoginRegistrationStatus::enabled:
        return "on";
    case LaunchAtLoginRegistrationStatus::requiresApproval:
        return "on (awaiting approval)";
    case LaunchAtLoginRegistrationStatus::notRegistered:
    case LaunchAtLoginRegistrationStatus::unavailable:
        return "off";
    }
    return "off";
}

} // namespace

std::string buildConfigurationName() {
#if defined(NDEBUG)
    return "Release";
#else
    return "Debug";
#endif
}

DebugSnapshot DebugSnapshotProvider::makeSnapshot(WallTime generatedAt) const {
    DebugSnapshot snapshot;
    snapshot.generatedAt = generatedAt;
    // Calling an empty std::function throws, so each supplied function is tested before its call.
    snapshot.timeZone = timeZone ? timeZone() : "UTC";
    // The braces fill Application by position, so their order must match its declaration. The
    // log's creation time serves as the launch time.
    snapshot.application = {build.bundleIdentifier.empty() ? "unknown" : build.bundleIdentifier,
                            build.version,
                            build.build,
                            build.channel,
                            build.configuration,
                            log.createdAt()};
    // This assigns the whole record, so it must come before the input source is set, or that value
    // would be lost.
    snapshot.mac = currentSystem ? currentSystem() : DebugSnapshot::Mac{};
    const auto source = inputSourceID ? inputSourceID() : std::string();
    snapshot.mac.inputSource = source.empty() ? "unknown" : source;
    snapshot.displays = currentDisplays ? currentDisplays() : std::vector<DebugSnapshot::Display>{};
    // An absent function counts as no permission.
    snapshot.isAccessibilityTrusted = isAccessibilityTrusted && isAccessibilityTrusted();
    snapshot.emojiCount = emojiCount ? emojiCount() : 0;
    snapshot.isWaylandSession = isWaylandSession && isWaylandSession();
    snapshot.settings = settingRows();
    return snapshot;
}

std::vector<DebugSnapshot::Setting> DebugSnapshotProvider::settingRows() const {
    const auto emptySearch = userDefaults.string(kEmptySearchBehaviorKey);
    // Both an unset key and a text the parser gives no value for end as nullopt, and the row then
    // shows the favorites behavior.
    const auto behavior = emptySearch ? parseEmptySearchBehavior(*emptySearch) : std::nullopt;
    // Mutable only because the consent store's constructor takes the domain; it only reads here.
    TelemetryConsentStore consent(const_cast<UserDefaults &>(userDefaults));
    // The order here is the order of the rows in the snapshot, and two snapshots compare equal
    // only if it agrees.
    return {
        {"trigger character", triggerCharacter(userDefaults)},
        {"empty search", std::string(rawValue(behavior.value_or(EmptySearchBehavior::favorites)))},
        {"skin tone", std::string(rawValue(storedSkinTonePreference(userDefaults)))},
        {"theme", std::string(rawValue(storedTheme(userDefaults)))},
        {"launch at login",
         launchAtLoginText(launchAtLoginStatus ? launchAtLoginStatus()
                                               : LaunchAtLoginRegistrationStatus::unavailable)},
        {"disabled apps", std::to_string(disabledApplicationStore.applications().value().size())},
        {"custom aliases", std::to_string(customAliasStore.aliases().value().size())},
        {"favorites", std::to_string(favoriteEmojiStore.favorites().value().size())},
        {"hidden emoji", std::to_string(hiddenEmojiStore.hiddenIDs().value().size())},
        {"usage data", consent.isUsageAnalyticsEnabled().value() ? "on" : "off"},
        {"diagnostic data", consent.isDiagnosticDataEnabled().value() ? "on" : "off"},
    };
}

} // namespace tavlo
