#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analytics/telemetry_deck_signal.h"
#include "foundation/clock.h"
#include "foundation/json.h"

namespace tavlo {

// The counters of one UTC day bucket, with the build and system they were counted under.
struct UsageDailyCounts {
    std::string day;
    std::string version;
    std::int64_t build = 0;
    std::string channel;
    std::optional<std::string> systemVersion;
    std::int64_t insertions = 0;
    std::int64_t pickerOpens = 0;
    std::optional<std::map<AnalyticsFeature, std::int64_t>> features;
    std::optional<std::map<AnalyticsPickerMetric, std::int64_t>> pickerMetrics;

    friend bool operator==(const UsageDailyCounts &, const UsageDailyCounts &) = default;
};

// One queue entry; `id` (an upper-case UUID) removes exactly the entries a delivery carried.
struct UsageQueuedSignal {
    std::string id;
    TelemetryDeckSignal signal;

    friend bool operator==(const UsageQueuedSignal &, const UsageQueuedSignal &) = default;
};

// What usage analytics keeps between runs. Plain value.
struct UsageAnalyticsState {
    std::string installationID;
    bool hasStarted = false;
    std::set<UsageEvent> milestones;
    std::vector<UsageQueuedSignal> pending;
    std::optional<UsageDailyCounts> daily;
    std::optional<std::string> lastActiveDay;
    std::optional<std::vector<UsageQueuedSignal>> routine;
    std::optional<WallTime> routineDue;
    std::optional<WallTime> promptDue;
    std::optional<WallTime> retryAfter;
    std::optional<std::int64_t> deliveryFailures;
    std::optional<std::string> lastConfigurationDay;
    std::optional<std::string> viewedPanesDay;
    std::optional<std::set<AnalyticsPane>> viewedPanes;

    friend bool operator==(const UsageAnalyticsState &, const UsageAnalyticsState &) = default;

    // A new installation: a fresh random identity, nothing reached, nothing queued.
    [[nodiscard]] static UsageAnalyticsState fresh();
};

// Counters read back from storage may hold anything; a sum stops at the largest count instead of
// overflowing.
[[nodiscard]] inline std::int64_t saturatingSum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

// The stored form: one object keyed by field name, absent fields left out, dates as seconds since
// 2001-01-01 UTC, sets and maps as arrays of raw values (maps alternating raw value and count).
[[nodiscard]] OrderedJson encodeUsageAnalyticsState(const UsageAnalyticsState &state);
// Strict: a missing required key, a wrong type or a value this build does not know fails the whole
// state; unknown keys are ignored and null reads as absent.
[[nodiscard]] std::optional<UsageAnalyticsState> decodeUsageAnalyticsState(const Json &json);

} // namespace tavlo
