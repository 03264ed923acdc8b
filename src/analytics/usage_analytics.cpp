/*
 * Keeps a persistent queue of usage signals for one app ID and strips it when the user withdraws
 * consent. Construction fixes the app ID, derives the storage key, loads the state under that key
 * and only then listens for consent changes and recorded actions. Stored state that cannot be read
 * gives way to a fresh one, with its bytes set aside for backup. Withdrawal cancels the send in
 * flight, drops what needs consent and saves the result, so that a restart does not bring it back.
 */
#include "analytics/usage_analytics.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "analytics/telemetry_consent_store.h"
#include "analytics/telemetry_deck_client.h"
#include "debug_log/debug_log.h"
#include "foundation/notification_hub.h"
#include "foundation/sha256.h"
#include "foundation/user_defaults.h"
#include "foundation/uuid.h"
#include "personal/stored_json.h"

namespace tavlo {
namespace {

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian), exact for every representable day.
void civilFromDays(std::int64_t days, std::int64_t &year, unsigned &month, unsigned &day) {
    // Moves day zero to 1 March of year 0, so that a leap day falls at the end of its counted
    // year. Day 0 becomes 719468: era 4, day of era 135080, year of era 369, day of year 306,
    // month index 10, and so 1970-01-01.
    days += 719468;
    // Division truncates toward zero, so negative days are shifted to round down: -1 gives era -1,
    // where plain division would give 0 and make dayOfEra wrap.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

} // namespace

std::unique_ptr<UsageAnalytics> UsageAnalytics::make(Dependencies dependencies,
                                                     Configuration configuration) {
    auto sender =
        std::make_unique<TelemetryDeckClient>(dependencies.transport, dependencies.defaults);
    return make(dependencies, std::move(configuration), std::move(sender));
}

// Returns null without a valid UUID as app ID, so callers must check the result; the sender is
// then destroyed unused.
std::unique_ptr<UsageAnalytics>
UsageAnalytics::make(Dependencies dependencies, Configuration configuration,
                     std::unique_ptr<UsageAnalyticsSending> sender) {
    const auto &given = configuration.release.telemetryDeckAppID;
    if (!given || !isUuidText(*given)) {
        return nullptr;
    }
    // Copied before the configuration is moved, since given refers into it. Lowercasing makes the
    // storage key and the client hash the same whatever letter case the ID was configured in.
    auto appID = lowercased(*given);
    return std::unique_ptr<UsageAnalytics>(new UsageAnalytics(
        dependencies, std::move(configuration), std::move(appID), std::move(sender)));
}

UsageAnalytics::UsageAnalytics(Dependencies dependencies, Configuration configuration,
                               std::string appID, std::unique_ptr<UsageAnalyticsSending> sender)
    : dependencies_(dependencies), release_(std::move(configuration.release)),
      appID_(std::move(appID)), automaticallyFlush_(configuration.automaticallyFlush),
      sender_(std::move(sender)) {
    const auto &os = configuration.operatingSystem;
    systemVersion_ = std::to_string(os.majorVersion) + "." + std::to_string(os.minorVersion) + "." +
                     std::to_string(os.patchVersion);
    // Test and production builds get separate keys, so neither reads the other's queue or
    // installation ID.
    storageKey_ = std::string(kStorageKeyPrefix) + appID_ +
                  (release_.telemetryDeckTestMode ? ".test" : ".production");
    loadState();
    failures_ = std::clamp<std::int64_t>(state_.deliveryFailures.value_or(0), 0, kMaxFailures);

    const std::weak_ptr<bool> alive = alive_;
    dependencies_.consent.setOnUsageAnalyticsChanged([this, alive](bool enabled) {
        if (!alive.expired()) {
            applyUsageAnalyticsConsent(enabled);
        }
    });
    actionConnection_ = dependencies_.notifications.usageAnalyticsAction.connect(
        [this](const UsageAnalyticsAction &action) { recordAction(action); });
    // Consent may have been withdrawn while no engine was listening, so a loaded queue is stripped
    // here too.
    if (!hasConsent()) {
        purgeForWithdrawnConsent();
    }
}

UsageAnalytics::~UsageAnalytics() {
    // The callback slot would otherwise keep a lambda that names a dead engine (it checks the
    // token, but the slot is the store's to keep clean).
    dependencies_.consent.setOnUsageAnalyticsChanged({});
    timerTask_.cancel();
    if (delivery_) {
        delivery_->cancel();
    }
}

void UsageAnalytics::setConfigurationProvider(ConfigurationProvider provider) {
    configuration_ = std::move(provider);
}

bool UsageAnalytics::hasConsent() const {
    return dependencies_.consent.isUsageAnalyticsEnabled().value();
}

// Rounding down keeps times before 1970 in their own day: one second before the epoch is day -1,
// 1969-12-31. No time zone is applied, and the zero padding makes keys for years 0 to 9999 sort by
// date.
std::string UsageAnalytics::dayKey(WallTime time) {
    const auto days = std::chrono::floor<std::chrono::days>(time.time_since_epoch()).count();
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(year), month, day);
    return text;
}

void UsageAnalytics::loadState() {
    const auto stored = detail::readStoredJson(dependencies_.defaults, storageKey_);
    if (!stored.original) {
        state_ = UsageAnalyticsState::fresh();
        return;
    }
    std::optional<UsageAnalyticsState> decoded;
    std::string error = stored.error;
    if (stored.json) {
        decoded = decodeUsageAnalyticsState(*stored.json);
        if (!decoded) {
            error = "the stored state does not decode";
        }
    }
    if (decoded) {
        state_ = std::move(*decoded);
        return;
    }
    // A decoding fault must not silently cost the installation its identity and queue: the bytes
    // are kept under the backup key before the fresh state first overwrites them.
    backup_.remember(storageKey_, *stored.original);
    state_ = UsageAnalyticsState::fresh();
    dependencies_.debugLog.record(
        "data.analyticsStateUnreadable", DebugEvent::Level::warning,
        {{"error", error}, {"keptAs", StoredValueBackup::backupKey(storageKey_)}});
}

void UsageAnalytics::persistState() {
    std::string text;
    try {
        text = encodeUsageAnalyticsState(state_).dump(-1, ' ', false,
                                                      OrderedJson::error_handler_t::strict);
    } catch (const OrderedJson::exception &) {
        return; // text that is not valid UTF-8: the stored state stays as it was
    }
    // Has to precede the write below, which replaces the old bytes.
    backup_.writeBeforeOverwrite(dependencies_.defaults, storageKey_);
    dependencies_.defaults.setDataText(storageKey_, text);
}

// Derived from the installation ID, so a new ID means a new user to the service; the signal
// carries the hash and not the ID itself.
std::string UsageAnalytics::clientUser() const { return sha256Hex(state_.installationID + appID_); }

UsagePayload UsageAnalytics::basePayload(bool includesSystemVersion) const {
    UsagePayload payload;
    payload.version = release_.version;
    payload.build = release_.build;
    payload.channel = release_.channel;
    if (includesSystemVersion && hasConsent()) {
        payload.systemVersion = systemVersion_;
    }
    return payload;
}

UsageQueuedSignal UsageAnalytics::makeQueuedSignal(UsageEvent event,
                                                   std::optional<UsagePayload> payload,
                                                   std::optional<double> floatValue) const {
    TelemetryDeckSignal signal;
    signal.appID = appID_;
    signal.clientUser = clientUser();
    signal.type = event;
    signal.isTestMode = release_.telemetryDeckTestMode;
    // First-run signals omit the system version, as they are the one kind kept without consent. A
    // payload supplied by the caller is used unchanged.
    signal.payload = payload ? std::move(*payload) : basePayload(event != UsageEvent::firstRun);
    signal.floatValue = floatValue;
    return {makeUuidV4(), std::move(signal)};
}

void UsageAnalytics::applyUsageAnalyticsConsent(bool enabled) {
    if (!enabled) {
        ++generation_;
        if (delivery_) {
            delivery_->cancel();
            delivery_.reset();
        }
        // A cancelled delivery may never answer, so the flag is cleared here instead of waiting
        // for a completion.
        sending_ = false;
        sessions_.clear();
        purgeForWithdrawnConsent();
    }
    // Consent given again restores nothing; only the timer is looked at again.
    scheduleFlushTimer();
}

// Only first-run signals survive. The daily, routine and last-day fields are reset, while the
// installation ID stays, so later signals carry the same clientUser as a kept one.
void UsageAnalytics::purgeForWithdrawnConsent() {
    std::erase_if(state_.pending, [](const UsageQueuedSignal &entry) {
        return entry.signal.type != UsageEvent::firstRun;
    });
    state_.daily.reset();
    state_.routine.reset();
    state_.routineDue.reset();
    state_.lastActiveDay.reset();
    state_.lastConfigurationDay.reset();
    if (state_.pending.empty()) {
        state_.promptDue.reset();
    } else if (!state_.promptDue) {
        // A signal left without a due time gets one; an existing time is kept, so repeated purges
        // do not postpone it.
        state_.promptDue = dependencies_.clock.now() + kPromptDelay;
    }
    persistState();
}

} // namespace tavlo
