/*
 * Turns the engine's state into JSON for storage and back. Optional values that are absent are
 * left out when encoding, and enum values are written by their raw names. When decoding, the
 * nested decoders answer nullopt for input they cannot read, and the reader collects failures in
 * `failed`, which is tested before a required value is used. One bad required value therefore
 * costs the whole state, not just that field. Both directions spell out the same keys, so a key
 * changed in one must be changed in the other.
 */
#include "analytics/usage_analytics_state.h"

#include <cmath>

#include "analytics/stored_json_reader.h"
#include "foundation/uuid.h"

namespace tavlo {
namespace {

using detail::decodeCounts;
using detail::encodeCounts;
using detail::StrictJsonReader;

// The set iterates in the order of the enum and not of insertion, so equal sets are written as
// equal arrays.
template <class E> OrderedJson encodeSet(const std::set<E> &values) {
    OrderedJson array = OrderedJson::array();
    for (const auto value : values) {
        array.push_back(rawValue(value));
    }
    return array;
}

// One element that is not a string, or a name that `parse` does not know, rejects the whole set.
// Duplicate names collapse into one value.
template <class E, class Parse>
std::optional<std::set<E>> decodeSet(const Json &json, Parse parse) {
    if (!json.is_array()) {
        return std::nullopt;
    }
    std::set<E> values;
    for (const auto &element : json) {
        const auto name = jsonAsString(element);
        if (!name) {
            return std::nullopt;
        }
        const auto value = parse(*name);
        if (!value) {
            return std::nullopt;
        }
        values.insert(value.value());
    }
    return values;
}

std::optional<WallTime> decodeDate(const Json &json) {
    const auto seconds = jsonAsNumber(json);
    // Dates beyond the wall clock's range cannot be ours and would overflow its nanoseconds.
    if (!seconds || !referenceSecondsFitWallClock(*seconds)) {
        return std::nullopt;
    }
    return wallTimeFromReferenceSeconds(*seconds);
}

// The counterpart of decodeDate, on the same reference date. Due dates are stored as points in
// time and not as remaining delays, so time spent with the application closed counts towards them.
OrderedJson encodeDate(WallTime time) { return secondsSinceReferenceDate(time); }

OrderedJson encodeDaily(const UsageDailyCounts &d) {
    OrderedJson json = OrderedJson::object();
    json["day"] = d.day;
    json["version"] = d.version;
    json["build"] = d.build;
    json["channel"] = d.channel;
    // A missing key stands for an absent value, which keeps "not known" apart from an empty text
    // or, for the maps below, from empty counts.
    if (d.systemVersion)
        json["systemVersion"] = *d.systemVersion;
    json["insertions"] = d.insertions;
    json["pickerOpens"] = d.pickerOpens;
    if (d.features)
        json["features"] = encodeCounts(*d.features);
    if (d.pickerMetrics)
        json["pickerMetrics"] = encodeCounts(*d.pickerMetrics);
    return json;
}

std::optional<UsageDailyCounts> decodeDaily(const Json &json) {
    StrictJsonReader r(json);
    auto day = r.required<std::string>("day", StrictJsonReader::string);
    auto version = r.required<std::string>("version", StrictJsonReader::string);
    const auto build = r.required<std::int64_t>("build", StrictJsonReader::integer);
    auto channel = r.required<std::string>("channel", StrictJsonReader::string);
    auto systemVersion = r.optional<std::string>("systemVersion", StrictJsonReader::string);
    const auto insertions = r.required<std::int64_t>("insertions", StrictJsonReader::integer);
    const auto pickerOpens = r.required<std::int64_t>("pickerOpens", StrictJsonReader::integer);
    auto features =
        r.optional<std::map<AnalyticsFeature, std::int64_t>>("features", [](const Json &v) {
            return decodeCounts<AnalyticsFeature>(v, parseAnalyticsFeature);
        });
    auto metrics = r.optional<std::map<AnalyticsPickerMetric, std::int64_t>>(
        "pickerMetrics", [](const Json &v) {
            return decodeCounts<AnalyticsPickerMetric>(v, parseAnalyticsPickerMetric);
        });
    // Has to come before the dereferences below, which rely on each required field having been
    // read.
    if (r.failed) {
        return std::nullopt;
    }
    // The values are given by position. `day`, `version` and `channel` share a type, as do the
    // three integers, so swapping two of them would still compile and mix up the counts.
    return UsageDailyCounts{std::move(*day),     std::move(*version),      *build,
                            std::move(*channel), std::move(systemVersion), *insertions,
                            *pickerOpens,        std::move(features),      std::move(metrics)};
}

// The array keeps queue order, on which eviction of the oldest entry and the order within a batch
// depend.
OrderedJson encodeQueue(const std::vector<UsageQueuedSignal> &queue) {
    OrderedJson array = OrderedJson::array();
    for (const auto &entry : queue) {
        OrderedJson json = OrderedJson::object();
        json["id"] = entry.id;
        json["signal"] = encodeTelemetryDeckSignal(entry.signal);
        array.push_back(std::move(json));
    }
    return array;
}

std::optional<std::vector<UsageQueuedSignal>> decodeQueue(const Json &json) {
    if (!json.is_array()) {
        return std::nullopt;
    }
    std::vector<UsageQueuedSignal> queue;
    for (const auto &element : json) {
        StrictJsonReader r(element);
        // The ID must have the form of a UUID. handleDeliveryResult uses it to find the accepted
        // entries, so it is stored beside the signal and comes back unchanged.
        auto id = r.required<std::string>("id", [](const Json &v) -> std::optional<std::string> {
            auto text = jsonAsString(v);
            return text && isUuidText(*text) ? text : std::nullopt;
        });
        auto signal = r.required<TelemetryDeckSignal>("signal", decodeTelemetryDeckSignal);
        // One unreadable entry rejects the queue. For `pending`, a required field, that rejects
        // the whole state.
        if (r.failed) {
            return std::nullopt;
        }
        queue.push_back({std::move(*id), std::move(*signal)});
    }
    return queue;
}

} // namespace

// Sets only a new random installation ID; the other members keep their initial values.
UsageAnalyticsState UsageAnalyticsState::fresh() {
    UsageAnalyticsState state;
    state.installationID = makeUuidV4();
    return state;
}

// The first four keys are written in every case, since decoding requires them; the others appear
// only when they hold a value.
OrderedJson encodeUsageAnalyticsState(const UsageAnalyticsState &s) {
    OrderedJson json = OrderedJson::object();
    json["installationID"] = s.installationID;
    json["hasStarted"] = s.hasStarted;
    json["milestones"] = encodeSet(s.milestones);
    json["pending"] = encodeQueue(s.pending);
    if (s.daily)
        json["daily"] = encodeDaily(*s.daily);
    if (s.lastActiveDay)
        json["lastActiveDay"] = *s.lastActiveDay;
    if (s.routine)
        json["routine"] = encodeQueue(*s.routine);
    if (s.routineDue)
        json["routineDue"] = encodeDate(*s.routineDue);
    if (s.promptDue)
        json["promptDue"] = encodeDate(*s.promptDue);
    if (s.retryAfter)
        json["retryAfter"] = encodeDate(*s.retryAfter);
    if (s.deliveryFailures)
        json["deliveryFailures"] = *s.deliveryFailures;
    if (s.lastConfigurationDay)
        json["lastConfigurationDay"] = *s.lastConfigurationDay;
    if (s.viewedPanesDay)
        json["viewedPanesDay"] = *s.viewedPanesDay;
    if (s.viewedPanes)
        json["viewedPanes"] = encodeSet(*s.viewedPanes);
    return json;
}

std::optional<UsageAnalyticsState> decodeUsageAnalyticsState(const Json &json) {
    StrictJsonReader r(json);
    // The reader can fail on construction already, so this is tested before a field is read.
    if (r.failed) {
        return std::nullopt;
    }
    UsageAnalyticsState s;
    // These four fields are required. A field added later has to be read as optional, or states
    // stored before it existed would be rejected.
    auto installationID = r.required<std::string>("installationID", StrictJsonReader::string);
    const auto hasStarted = r.required<bool>("hasStarted", StrictJsonReader::boolean);
    auto milestones = r.required<std::set<UsageEvent>>(
        "milestones", [](const Json &v) { return decodeSet<UsageEvent>(v, parseUsageEvent); });
    auto pending = r.required<std::vector<UsageQueuedSignal>>("pending", decodeQueue);
    s.daily = r.optional<UsageDailyCounts>("daily", decodeDaily);
    s.lastActiveDay = r.optional<std::string>("lastActiveDay", StrictJsonReader::string);
    s.routine = r.optional<std::vector<UsageQueuedSignal>>("routine", decodeQueue);
    s.routineDue = r.optional<WallTime>("routineDue", decodeDate);
    s.promptDue = r.optional<WallTime>("promptDue", decodeDate);
    // Kept across restarts, so quitting and starting again does not cut a back-off short.
    s.retryAfter = r.optional<WallTime>("retryAfter", decodeDate);
    s.deliveryFailures = r.optional<std::int64_t>("deliveryFailures", StrictJsonReader::integer);
    s.lastConfigurationDay =
        r.optional<std::string>("lastConfigurationDay", StrictJsonReader::string);
    s.viewedPanesDay = r.optional<std::string>("viewedPanesDay", StrictJsonReader::string);
    s.viewedPanes = r.optional<std::set<AnalyticsPane>>("viewedPanes", [](const Json &v) {
        return decodeSet<AnalyticsPane>(v, parseAnalyticsPane);
    });
    if (r.failed) {
        return std::nullopt;
    }
    // The required values are moved in only after the test above, when they are known to be
    // present.
    s.installationID = std::move(*installationID);
    s.hasStarted = *hasStarted;
    s.milestones = std::move(*milestones);
    s.pending = std::move(*pending);
    return s;
}

} // namespace tavlo
