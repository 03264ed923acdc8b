/*
 * Ties each analytics enumeration to fixed strings through one compile-time table, which both
 * rawValue and the matching parse function consult, so writing and reading cannot drift apart. Two
 * further functions choose a value: analyticsCountBucket coarsens a collection's size, and
 * endMetric turns a picker session's end into its counter. The configuration snapshot runs through
 * these pieces in turn: sizes become buckets, rawValue writes them, and the parse functions read
 * them back. A new enumerator needs a table entry and a larger array size as well.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "ports/usage_analytics_action.h"

namespace tavlo {

// The words usage analytics uses beyond the posted actions: the per-day picker counters and the
// values of the daily configuration snapshot. Their raw values reach the analytics service and key
// the stored counters, so they never change. Plain values, any thread.

// Per-day picker counters. The five end metrics stand last, in the order of `AnalyticsPickerEnd`.
enum class AnalyticsPickerMetric {
    // Declaration order matters beyond this list: a std::map keyed by these values iterates in it,
    // so encodeCounts would write its pairs in the same order.
    closed,
    closedWithoutUse,
    insertions,
    copies,
    failedAttempts,
    finalSearchEmpty,
    finalSearchResults,
    finalSearchNoResults,
    finalSearchNotEvaluated,
    firstSuccessUnder1s,
    firstSuccess1to3s,
    firstSuccess3to10s,
    firstSuccess10to30s,
    firstSuccess30sPlus,
    endSelectionFinished,
    endDismissed,
    endTypingContinued,
    endFocusChanged,
    endOther,
};

// The size is written out by hand. An entry too many fails to compile, but a size larger than the
// list leaves value-initialised pairs at the end, each holding `closed` with an empty name.
inline constexpr std::array<std::pair<AnalyticsPickerMetric, std::string_view>, 19>
    kAnalyticsPickerMetricNames{{
        {AnalyticsPickerMetric::closed, "closed"},
        {AnalyticsPickerMetric::closedWithoutUse, "closedWithoutUse"},
        {AnalyticsPickerMetric::insertions, "insertions"},
        {AnalyticsPickerMetric::copies, "copies"},
        {AnalyticsPickerMetric::failedAttempts, "failedAttempts"},
        {AnalyticsPickerMetric::finalSearchEmpty, "finalSearchEmpty"},
        {AnalyticsPickerMetric::finalSearchResults, "finalSearchResults"},
        {AnalyticsPickerMetric::finalSearchNoResults, "finalSearchNoResults"},
        {AnalyticsPickerMetric::finalSearchNotEvaluated, "finalSearchNotEvaluated"},
        {AnalyticsPickerMetric::firstSuccessUnder1s, "firstSuccessUnder1s"},
        {AnalyticsPickerMetric::firstSuccess1to3s, "firstSuccess1to3s"},
        {AnalyticsPickerMetric::firstSuccess3to10s, "firstSuccess3to10s"},
        {AnalyticsPickerMetric::firstSuccess10to30s, "firstSuccess10to30s"},
        {AnalyticsPickerMetric::firstSuccess30sPlus, "firstSuccess30sPlus"},
        {AnalyticsPickerMetric::endSelectionFinished, "endSelectionFinished"},
        {AnalyticsPickerMetric::endDismissed, "endDismissed"},
        {AnalyticsPickerMetric::endTypingContinued, "endTypingContinued"},
        {AnalyticsPickerMetric::endFocusChanged, "endFocusChanged"},
        {AnalyticsPickerMetric::endOther, "endOther"},
    }};

// A collection's size, coarsened; the only values whose raw values differ from their names.
enum class AnalyticsCountBucket { zero, one, twoToFive, sixToTwenty, twentyOnePlus };

// These texts state the limits that analyticsCountBucket applies, so the two must change together.
inline constexpr std::array<std::pair<AnalyticsCountBucket, std::string_view>, 5>
    kAnalyticsCountBucketNames{{
        {AnalyticsCountBucket::zero, "0"},
        {AnalyticsCountBucket::one, "1"},
        {AnalyticsCountBucket::twoToFive, "2-5"},
        {AnalyticsCountBucket::sixToTwenty, "6-20"},
        {AnalyticsCountBucket::twentyOnePlus, "21+"},
    }};

// `unknown` is the initial value in both the snapshot and its counts, so a caller that never fills
// in the state reports "unknown" rather than "disabled".
enum class AnalyticsLoginState { enabled, disabled, requiresApproval, unknown };

inline constexpr std::array<std::pair<AnalyticsLoginState, std::string_view>, 4>
    kAnalyticsLoginStateNames{{
        {AnalyticsLoginState::enabled, "enabled"},
        {AnalyticsLoginState::disabled, "disabled"},
        {AnalyticsLoginState::requiresApproval, "requiresApproval"},
        {AnalyticsLoginState::unknown, "unknown"},
    }};

// The names must equal the raw values of the program's own theme type, because
// makeAnalyticsConfiguration converts through the text and reports system for one it cannot match.
enum class AnalyticsTheme { system, light, dark };

inline constexpr std::array<std::pair<AnalyticsTheme, std::string_view>, 3> kAnalyticsThemeNames{{
    {AnalyticsTheme::system, "system"},
    {AnalyticsTheme::light, "light"},
    {AnalyticsTheme::dark, "dark"},
}};

// Matched by text with the stored empty-search preference in the same way; there the fallback is
// favorites.
enum class AnalyticsEmptySearch { favorites, frequentlyUsed, popular, hidePicker };

inline constexpr std::array<std::pair<AnalyticsEmptySearch, std::string_view>, 4>
    kAnalyticsEmptySearchNames{{
        {AnalyticsEmptySearch::favorites, "favorites"},
        {AnalyticsEmptySearch::frequentlyUsed, "frequentlyUsed"},
        {AnalyticsEmptySearch::popular, "popular"},
        {AnalyticsEmptySearch::hidePicker, "hidePicker"},
    }};

// Overloading on the enumeration lets generic code such as encodeCounts write rawValue(key)
// without knowing which table applies.
[[nodiscard]] constexpr std::string_view rawValue(AnalyticsPickerMetric v) {
    return detail::analyticsRawValue(kAnalyticsPickerMetricNames, v);
}
[[nodiscard]] constexpr std::string_view rawValue(AnalyticsCountBucket v) {
    return detail::analyticsRawValue(kAnalyticsCountBucketNames, v);
}
[[nodiscard]] constexpr std::string_view rawValue(AnalyticsLoginState v) {
    return detail::analyticsRawValue(kAnalyticsLoginStateNames, v);
}
[[nodiscard]] constexpr std::string_view rawValue(AnalyticsTheme v) {
    return detail::analyticsRawValue(kAnalyticsThemeNames, v);
}
[[nodiscard]] constexpr std::string_view rawValue(AnalyticsEmptySearch v) {
    return detail::analyticsRawValue(kAnalyticsEmptySearchNames, v);
}

// The parse functions carry separate names because all take a string_view and differ only in their
// result, which cannot select an overload. The separate names also let decodeEnum receive one as
// an argument. An unknown text gives no value, and the caller decides whether that is an error or
// calls for a default.
[[nodiscard]] constexpr std::optional<AnalyticsPickerMetric>
parseAnalyticsPickerMetric(std::string_view raw) {
    return detail::parseAnalyticsValue(kAnalyticsPickerMetricNames, raw);
}
[[nodiscard]] constexpr std::optional<AnalyticsCountBucket>
parseAnalyticsCountBucket(std::string_view raw) {
    return detail::parseAnalyticsValue(kAnalyticsCountBucketNames, raw);
}
[[nodiscard]] constexpr std::optional<AnalyticsLoginState>
parseAnalyticsLoginState(std::string_view raw) {
    return detail::parseAnalyticsValue(kAnalyticsLoginStateNames, raw);
}
[[nodiscard]] constexpr std::optional<AnalyticsTheme> parseAnalyticsTheme(std::string_view raw) {
    return detail::parseAnalyticsValue(kAnalyticsThemeNames, raw);
}
[[nodiscard]] constexpr std::optional<AnalyticsEmptySearch>
parseAnalyticsEmptySearch(std::string_view raw) {
    return detail::parseAnalyticsValue(kAnalyticsEmptySearchNames, raw);
}

// At most 0: "0"; 1: "1"; 2 to 5: "2-5"; 6 to 20: "6-20"; 21 and more: "21+".
[[nodiscard]] constexpr AnalyticsCountBucket analyticsCountBucket(std::int64_t count) {
    // Negative counts land here too, so no later test has to consider them.
    if (count <= 0) {
        return AnalyticsCountBucket::zero;
    }
    if (count == 1) {
        return AnalyticsCountBucket::one;
    }
    // The tests run upwards and each relies on the earlier ones having returned: 5 stops here as
    // twoToFive, 6 goes on to sixToTwenty, and 21 passes every test and becomes twentyOnePlus.
    if (count <= 5) {
        return AnalyticsCountBucket::twoToFive;
    }
    if (count <= 20) {
        return AnalyticsCountBucket::sixToTwenty;
    }
    return AnalyticsCountBucket::twentyOnePlus;
}

// The counter of a picker session's end kind.
[[nodiscard]] constexpr AnalyticsPickerMetric endMetric(AnalyticsPickerEnd end) {
    // There is no default label, so a compiler that checks switches over enumerations can point
    // out a new end kind that lacks a case.
    switch (end) {
    case AnalyticsPickerEnd::selectionFinished:
        return AnalyticsPickerMetric::endSelectionFinished;
    case AnalyticsPickerEnd::dismissed:
        return AnalyticsPickerMetric::endDismissed;
    case AnalyticsPickerEnd::typingContinued:
        return AnalyticsPickerMetric::endTypingContinued;
    case AnalyticsPickerEnd::focusChanged:
        return AnalyticsPickerMetric::endFocusChanged;
    case AnalyticsPickerEnd::other:
        return AnalyticsPickerMetric::endOther;
    }
    // Reached only by a value outside the listed cases; it is counted as `other`, so every path
    // returns a metric.
    return AnalyticsPickerMetric::endOther;
}

} // namespace tavlo
