#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/analytics_configuration.h"
#include "analytics/usage_analytics_sending.h"
#include "analytics/usage_analytics_state.h"
#include "foundation/clock.h"
#include "foundation/main_queue.h"
#include "foundation/signal.h"
#include "personal/stored_value_backup.h"
#include "ports/usage_analytics_action.h"

namespace tavlo {

class DebugLog;
class HttpTransport;
class NotificationHub;
class TelemetryConsentStore;
class UserDefaults;

// The running system's version as three numbers ("12.0.0" for a distribution whose version is 12).
struct OperatingSystemVersion {
    int majorVersion = 0;
    int minorVersion = 0;
    int patchVersion = 0;
};

// What usage analytics needs of the release metadata; the composition root copies it over.
struct UsageAnalyticsRelease {
    std::string version;
    std::int64_t build = 1;
    std::string channel; // "debug", "beta" or "release"
    // From the build environment; without a valid UUID there is no usage analytics at all.
    std::optional<std::string> telemetryDeckAppID;
    bool telemetryDeckTestMode = false;
};

// The usage-analytics engine. It counts picker sessions, insertions, customisations and views per
// UTC day, marks one-time milestones, takes a daily configuration snapshot, and sends the resulting
// signals in batches of at most 50 to the ingestion service, with back-off after a failure. What is
// counted and kept depends on the user's usage-analytics consent, read at every decision; a
// withdrawal purges everything gathered except the first-run signal. Only the values listed in
// `UsagePayload` ever leave the machine: no typed text, no emoji, no application names.
//
// Told, never asked: it hears the posted actions itself (the hub's "usageAnalyticsAction"), and is
// called at start, after each insertion into another application, when the onboarding completes and
// at quit. It sends from its own timer on the main queue; one delivery runs at a time.
// Main thread.
class UsageAnalytics {
public:
    static constexpr std::string_view kStorageKeyPrefix = "usageAnalytics.state.v1.";
    static constexpr std::size_t kQueueCapacity = 200;
    static constexpr std::size_t kBatchSize = 50;
    static constexpr auto kPromptDelay = std::chrono::seconds{5};
    static constexpr auto kRoutineDelay = std::chrono::seconds{3600};
    static constexpr auto kFollowUpDelay = std::chrono::seconds{5};
    static constexpr auto kFirstBackOff = std::chrono::seconds{60};
    static constexpr auto kLongestBackOff = std::chrono::seconds{3600};
    static constexpr std::int64_t kMaxFailures = 6;
    static constexpr std::int64_t kSchemaVersion = 2;
    static constexpr std::int64_t kFlowVersion = 1;

    struct Dependencies {
        UserDefaults &defaults;
        const Clock &clock;
        MainQueue &mainQueue;
        NotificationHub &notifications;
        TelemetryConsentStore &consent;
        HttpTransport &transport;
        DebugLog &debugLog;
    };
    struct Configuration {
        UsageAnalyticsRelease release;
        OperatingSystemVersion operatingSystem;
        // Off only in tests that drive delivery by hand.
        bool automaticallyFlush = true;
    };
    using ConfigurationProvider = std::function<AnalyticsConfiguration()>;
    // One picker session, in memory only.
    struct PickerSession {
        WallTime started;
        std::set<AnalyticsFeature> features;
        std::int64_t insertions = 0;
        std::int64_t copies = 0;
        std::int64_t failedAttempts = 0;
        std::optional<double> firstSuccess; // seconds after `started`
        std::optional<bool> hasQuery;       // absent until a search was reported
        bool hasResults = false;
    };

    // No engine without a valid analytics app ID. Loads the stored state; with consent off it
    // purges and stores it at once. Starts nothing and sends nothing.
    [[nodiscard]] static std::unique_ptr<UsageAnalytics> make(Dependencies dependencies,
                                                              Configuration configuration);
    // The same over another sender (tests).
    [[nodiscard]] static std::unique_ptr<UsageAnalytics>
    make(Dependencies dependencies, Configuration configuration,
         std::unique_ptr<UsageAnalyticsSending> sender);
    UsageAnalytics(const UsageAnalytics &) = delete;
    UsageAnalytics &operator=(const UsageAnalytics &) = delete;
    ~UsageAnalytics();

    // The source of the daily configuration snapshot; without one no snapshot is taken.
    void setConfigurationProvider(ConfigurationProvider provider);

    // Once per process, whatever the consent: queues "App.firstRun" on the first start of a new
    // installation and sets due dates for what is queued.
    void start(bool isExistingInstallation, bool hasInsertions);
    // One completed insertion into another application.
    void recordInsertion();
    void recordAction(const UsageAnalyticsAction &action);
    // Marks a one-time milestone; with consent, its signal is queued the first time.
    void recordMilestone(UsageEvent event);
    // At quit: rolls the day bucket, stores the state and starts a last delivery unless backing
    // off. Returns at once.
    void flushNow();

    // The state and engine values, for the composition root's checks and for tests.
    [[nodiscard]] const UsageAnalyticsState &state() const { return state_; }
    [[nodiscard]] const std::string &appID() const { return appID_; }
    [[nodiscard]] const std::string &storageKey() const { return storageKey_; }
    [[nodiscard]] const std::string &systemVersion() const { return systemVersion_; }
    [[nodiscard]] bool isRunning() const { return isRunning_; }
    [[nodiscard]] bool isSending() const { return sending_; }
    [[nodiscard]] bool hasFlushTimer() const { return timerTask_.isScheduled(); }
    [[nodiscard]] std::int64_t failures() const { return failures_; }
    [[nodiscard]] std::int64_t generation() const { return generation_; }
    [[nodiscard]] const std::map<std::string, PickerSession, std::less<>> &sessions() const {
        return sessions_;
    }
    [[nodiscard]] std::optional<WallTime> nextDueDate() const;
    // The SHA-256 of the installation ID followed by the app ID, in lower-case hexadecimal.
    [[nodiscard]] std::string clientUser() const;

    // "YYYY-MM-DD" of the UTC calendar.
    [[nodiscard]] static std::string dayKey(WallTime time);
    // The queue entry for `event`; without a payload, the base payload (no system version for the
    // first-run signal).
    [[nodiscard]] UsageQueuedSignal makeQueuedSignal(UsageEvent event,
                                                     std::optional<UsagePayload> payload,
                                                     std::optional<double> floatValue) const;
    [[nodiscard]] UsagePayload basePayload(bool includesSystemVersion) const;

    // Delivery steps, public so tests can drive them with `automaticallyFlush` off.
    void flush();
    void enqueueSignal(UsageQueuedSignal entry);
    void enqueueRoutine(UsageEvent event, UsagePayload payload, std::int64_t count);

private:
    UsageAnalytics(Dependencies dependencies, Configuration configuration, std::string appID,
                   std::unique_ptr<UsageAnalyticsSending> sender);

    // State and consent.
    void loadState();
    void persistState();
    void applyUsageAnalyticsConsent(bool enabled);
    void purgeForWithdrawnConsent();
    [[nodiscard]] bool hasConsent() const;

    // Recording.
    [[nodiscard]] UsagePayload actionPayload() const;
    void ensureDailyBucket();
    void rollDaily();
    void recordPickerOpen();
    void recordFeature(AnalyticsFeature feature, std::string_view session);
    void closePickerSession(std::string_view session, AnalyticsPickerEnd end);
    void recordSettingsPane(AnalyticsPane pane);

    // Delivery.
    void ensurePromptDue();
    void ensureRoutineDue();
    void scheduleFlushTimer();
    void flushIfDue();
    void handleDeliveryResult(bool accepted, const std::vector<std::string> &batchIDs,
                              std::int64_t generation);

    Dependencies dependencies_;
    UsageAnalyticsRelease release_;
    std::string systemVersion_;
    std::string appID_;
    std::string storageKey_;
    bool automaticallyFlush_ = true;
    std::unique_ptr<UsageAnalyticsSending> sender_;
    UsageAnalyticsState state_;
    StoredValueBackup backup_; // an unreadable stored state, kept before it is overwritten
    bool isRunning_ = false;
    std::int64_t generation_ = 0;
    std::int64_t failures_ = 0;
    ConfigurationProvider configuration_;
    std::map<std::string, PickerSession, std::less<>> sessions_;
    bool sending_ = false;
    std::unique_ptr<UsageAnalyticsSending::Delivery> delivery_;
    ScheduledTask timerTask_;
    Connection actionConnection_;
    // Timer, delivery and consent callbacks hold this weakly and do nothing once the engine is
    // gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tavlo
