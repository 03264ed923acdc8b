#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "analytics/analytics_configuration.h"
#include "analytics/telemetry_consent_store.h"
#include "analytics/usage_analytics.h"
#include "ports/launch_at_login_servicing.h"

namespace tavlo {

class Clock;
class CustomAliasStore;
class DebugLog;
class DisabledApplicationStore;
class FavoriteEmojiStore;
class HiddenEmojiStore;
class HttpTransport;
class MainQueue;
class NotificationHub;
class UserDefaults;

// The program's usage analytics as the composition root holds it: the user's consent store, always,
// and the engine when this run may send at all (a valid analytics app ID, a transport, not a
// preview run). Every call is safe without an engine and then does nothing. The engine hears the
// posted analytics actions itself; the program tells it only about start, insertions and quit.
// Main thread.
class UsageAnalyticsFlow {
public:
    // Either onboarding key stored means the installation was in use before.
    static constexpr std::string_view kOnboardingStepKey = "onboardingStep";

    struct Dependencies {
        UserDefaults &defaults;
        const Clock &clock;
        MainQueue &mainQueue;
        NotificationHub &notifications;
        DebugLog &debugLog;
        // Absent: nothing can be sent, so no engine is made.
        HttpTransport *transport = nullptr;
    };
    struct Configuration {
        UsageAnalyticsRelease release;
        OperatingSystemVersion operatingSystem;
        bool isPreviewRun = false;
    };
    // What the daily configuration snapshot counts, read when it is taken.
    struct Collections {
        const FavoriteEmojiStore &favorites;
        const CustomAliasStore &customAliases;
        const HiddenEmojiStore &hiddenEmoji;
        const DisabledApplicationStore &excludedApplications;
        // Absent: the login item reads as unknown.
        const LaunchAtLoginServicing *launchAtLogin = nullptr;
    };

    UsageAnalyticsFlow(Dependencies dependencies, Configuration configuration);
    UsageAnalyticsFlow(const UsageAnalyticsFlow &) = delete;
    UsageAnalyticsFlow &operator=(const UsageAnalyticsFlow &) = delete;
    ~UsageAnalyticsFlow();

    [[nodiscard]] TelemetryConsentStore &consent() { return consent_; }
    // Absent in a preview run, without an app ID or without a transport.
    [[nodiscard]] UsageAnalytics *analytics() { return analytics_.get(); }

    // The collections must outlive this flow.
    void observeCollections(Collections collections);
    // Once the start-up work is done. `hasInsertions`: emoji were inserted in an earlier run.
    void start(bool hasInsertions);
    // One completed insertion; those into the program's own windows are not counted.
    void recordInsertion(bool intoOwnWindow);
    // At quit: stores the state and starts a last send, without waiting for it.
    void flushNow();

    [[nodiscard]] static AnalyticsLoginState
    analyticsLoginState(LaunchAtLoginRegistrationStatus status);
    // Whether the onboarding stored any progress (either of its keys, of any type).
    [[nodiscard]] static bool hasStoredOnboardingProgress(const UserDefaults &defaults);

private:
    UserDefaults &defaults_;
    TelemetryConsentStore consent_;
    std::unique_ptr<UsageAnalytics> analytics_;
};

} // namespace tavlo
