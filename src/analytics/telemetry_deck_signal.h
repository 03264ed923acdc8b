#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "analytics/analytics_configuration.h"
#include "analytics/analytics_values.h"
#include "foundation/json.h"

namespace tavlo {

// The signal types; the raw value is the name the service receives as the signal's "type".
enum class UsageEvent {
    firstRun,
    onboardingCompleted,
    firstInsertion,
    dailyUsage,
    configuration,
    customizationChanged,
    settingsViewed,
    onboardingStepViewed,
    tutorialTaskCompleted,
};

inline constexpr std::array<std::pair<UsageEvent, std::string_view>, 9> kUsageEventNames{{
    {UsageEvent::firstRun, "App.firstRun"},
    {UsageEvent::onboardingCompleted, "Onboarding.completed"},
    {UsageEvent::firstInsertion, "Usage.firstInsertion"},
    {UsageEvent::dailyUsage, "Usage.daily"},
    {UsageEvent::configuration, "Configuration.daily"},
    {UsageEvent::customizationChanged, "Customization.changed"},
    {UsageEvent::settingsViewed, "Settings.viewed"},
    {UsageEvent::onboardingStepViewed, "Onboarding.stepViewed"},
    {UsageEvent::tutorialTaskCompleted, "Onboarding.tutorialTaskCompleted"},
}};

[[nodiscard]] constexpr std::string_view rawValue(UsageEvent v) {
    return detail::analyticsRawValue(kUsageEventNames, v);
}
[[nodiscard]] constexpr std::optional<UsageEvent> parseUsageEvent(std::string_view raw) {
    return detail::parseAnalyticsValue(kUsageEventNames, raw);
}

// Milestones: sent as soon as possible, and kept first in every batch.
[[nodiscard]] constexpr bool isPrioritySignal(UsageEvent event) {
    return event == UsageEvent::firstRun || event == UsageEvent::onboardingCompleted ||
           event == UsageEvent::firstInsertion;
}

// Everything a signal may say. `version`, `build` and `channel` are always there; every other
// field is written only when present. Nothing in it is free text from the user: the strings are
// the build's own, a dotted system version and a day key. Plain value, any thread.
struct UsagePayload {
    std::string version;
    std::int64_t build = 0;
    std::string channel;
    std::optional<std::string> systemVersion;
    std::optional<std::string> day;
    std::optional<std::int64_t> insertions;
    std::optional<std::int64_t> pickerOpens;
    std::optional<std::int64_t> schemaVersion;
    std::optional<std::map<AnalyticsFeature, std::int64_t>> features;
    std::optional<std::map<AnalyticsPickerMetric, std::int64_t>> pickerMetrics;
    std::optional<AnalyticsConfiguration> configuration;
    std::optional<AnalyticsCustomization> customization;
    std::optional<AnalyticsChange> action;
    std::optional<AnalyticsSource> source;
    std::optional<AnalyticsPane> pane;
    std::optional<AnalyticsOnboardingStep> step;
    std::optional<AnalyticsTutorialTask> tutorialTask;
    std::optional<std::int64_t> flowVersion;
    std::optional<bool> isReplay;
    std::optional<std::int64_t> count;

    friend bool operator==(const UsagePayload &, const UsagePayload &) = default;
};

// One analytics signal as queued, stored and handed to the sender.
struct TelemetryDeckSignal {
    std::string appID;
    std::string clientUser;
    UsageEvent type = UsageEvent::firstRun;
    bool isTestMode = false;
    UsagePayload payload;
    std::optional<double> floatValue;

    friend bool operator==(const TelemetryDeckSignal &, const TelemetryDeckSignal &) = default;
};

// The stored form: keys in field order, absent fields left out, enumerations as raw values, the
// two maps as arrays alternating raw value and count.
[[nodiscard]] OrderedJson encodeUsagePayload(const UsagePayload &payload);
[[nodiscard]] OrderedJson encodeTelemetryDeckSignal(const TelemetryDeckSignal &signal);
// Unknown keys are ignored and null reads as absent; a wrong type, an unknown raw value or an
// odd-length map array fails the whole record.
[[nodiscard]] std::optional<UsagePayload> decodeUsagePayload(const Json &json);
[[nodiscard]] std::optional<TelemetryDeckSignal> decodeTelemetryDeckSignal(const Json &json);

// A JSON number for a double: whole values within range as integers ("2", not "2.0"), others as
// doubles. Non-finite values have no JSON form: nothing.
[[nodiscard]] std::optional<OrderedJson> jsonNumberValue(double value);

} // namespace tavlo
