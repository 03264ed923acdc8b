/*
 * Converts usage signals and their payloads to the JSON kept in storage and back again. Encoding
 * adds keys one at a time and skips absent fields; decoding reads the same keys through a strict
 * reader that collects failures, so one bad field rejects the record. Keys and types therefore
 * have to change in both directions together. The payload encoder and the number conversion also
 * serve the network client, which flattens the nested parts itself.
 */
#include "analytics/telemetry_deck_signal.h"

#include <cmath>
#include <limits>

#include "analytics/stored_json_reader.h"

namespace tavlo {
namespace {

using detail::decodeCounts;
using detail::encodeCounts;
using detail::StrictJsonReader;

// Turns a raw-value parser into a reader that the strict reader can call. JSON that is not text
// and text the parser does not know both come back as nothing, so the two cases fail alike.
template <class Parse> auto enumReader(Parse parse) {
    return [parse](const Json &v) -> decltype(parse(std::string_view{})) {
        const auto text = jsonAsString(v);
        return text ? parse(*text) : std::nullopt;
    };
}

} // namespace

// 2.0 becomes the integer 2, 2.5 stays a double, and 1e16 stays a double because it passes the
// limit. Negative zero counts as whole and becomes plain 0.
std::optional<OrderedJson> jsonNumberValue(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    // The limit lies just under 2^53 (about 9.007e15), up to which a double holds every integer
    // exactly, so the cast below neither overflows nor loses a digit.
    constexpr auto kLimit = 9.0e15; // whole doubles beyond this are written as doubles
    if (std::trunc(value) == value && std::fabs(value) < kLimit) {
        return OrderedJson(static_cast<std::int64_t>(value));
    }
    return OrderedJson(value);
}

// The output also feeds wirePayload, so a key added here reaches the service as well as the stored
// queue.
OrderedJson encodeUsagePayload(const UsagePayload &p) {
    OrderedJson json = OrderedJson::object();
    json["Tavlo.version"] = p.version;
    json["Tavlo.build"] = p.build;
    json["Tavlo.channel"] = p.channel;
    if (p.systemVersion)
        json["Tavlo.systemVersion"] = *p.systemVersion;
    if (p.day)
        json["Tavlo.day"] = *p.day;
    if (p.insertions)
        json["Tavlo.insertions"] = *p.insertions;
    if (p.pickerOpens)
        json["Tavlo.pickerOpens"] = *p.pickerOpens;
    if (p.schemaVersion)
        json["Tavlo.schemaVersion"] = *p.schemaVersion;
    // These three are nested values with unprefixed keys; wirePayload clears them in its copy
    // first, so they appear only in the stored form.
    if (p.features)
        json["features"] = encodeCounts(*p.features);
    if (p.pickerMetrics)
        json["pickerMetrics"] = encodeCounts(*p.pickerMetrics);
    if (p.configuration)
        json["configuration"] = encodeAnalyticsConfiguration(*p.configuration);
    if (p.customization)
        json["Tavlo.customization"] = rawValue(*p.customization);
    if (p.action)
        json["Tavlo.action"] = rawValue(*p.action);
    if (p.source)
        json["Tavlo.source"] = rawValue(*p.source);
    if (p.pane)
        json["Tavlo.pane"] = rawValue(*p.pane);
    if (p.step)
        json["Tavlo.step"] = rawValue(*p.step);
    if (p.tutorialTask)
        json["Tavlo.tutorialTask"] = rawValue(*p.tutorialTask);
    if (p.flowVersion)
        json["Tavlo.flowVersion"] = *p.flowVersion;
    if (p.isReplay)
        json["Tavlo.isReplay"] = *p.isReplay;
    if (p.count)
        json["Tavlo.count"] = *p.count;
    return json;
}

// Nests the payload as it is, unlike requestBody, which flattens it; this is the form
// decodeTelemetryDeckSignal reads back in full.
OrderedJson encodeTelemetryDeckSignal(const TelemetryDeckSignal &signal) {
    OrderedJson json = OrderedJson::object();
    json["appID"] = signal.appID;
    json["clientUser"] = signal.clientUser;
    json["type"] = rawValue(signal.type);
    json["isTestMode"] = signal.isTestMode;
    json["payload"] = encodeUsagePayload(signal.payload);
    if (signal.floatValue) {
        // A non-finite value has no JSON form; it is left out rather than written as null.
        if (auto number = jsonNumberValue(*signal.floatValue)) {
            json["floatValue"] = std::move(*number);
        }
    }
    return json;
}

std::optional<UsagePayload> decodeUsagePayload(const Json &json) {
    StrictJsonReader r(json);
    if (r.failed) {
        return std::nullopt;
    }
    UsagePayload p;
    auto version = r.required<std::string>("Tavlo.version", StrictJsonReader::string);
    auto build = r.required<std::int64_t>("Tavlo.build", StrictJsonReader::integer);
    auto channel = r.required<std::string>("Tavlo.channel", StrictJsonReader::string);
    p.systemVersion = r.optional<std::string>("Tavlo.systemVersion", StrictJsonReader::string);
    p.day = r.optional<std::string>("Tavlo.day", StrictJsonReader::string);
    p.insertions = r.optional<std::int64_t>("Tavlo.insertions", StrictJsonReader::integer);
    p.pickerOpens = r.optional<std::int64_t>("Tavlo.pickerOpens", StrictJsonReader::integer);
    p.schemaVersion = r.optional<std::int64_t>("Tavlo.schemaVersion", StrictJsonReader::integer);
    p.features =
        r.optional<std::map<AnalyticsFeature, std::int64_t>>("features", [](const Json &v) {
            return decodeCounts<AnalyticsFeature>(v, parseAnalyticsFeature);
        });
    p.pickerMetrics = r.optional<std::map<AnalyticsPickerMetric, std::int64_t>>(
        "pickerMetrics", [](const Json &v) {
            return decodeCounts<AnalyticsPickerMetric>(v, parseAnalyticsPickerMetric);
        });
    p.configuration =
        r.optional<AnalyticsConfiguration>("configuration", decodeAnalyticsConfiguration);
    // A raw value the parser does not know rejects the payload, so removing or renaming one makes
    // signals stored earlier unreadable.
    p.customization = r.optional<AnalyticsCustomization>("Tavlo.customization",
                                                         enumReader(parseAnalyticsCustomization));
    p.action = r.optional<AnalyticsChange>("Tavlo.action", enumReader(parseAnalyticsChange));
    p.source = r.optional<AnalyticsSource>("Tavlo.source", enumReader(parseAnalyticsSource));
    p.pane = r.optional<AnalyticsPane>("Tavlo.pane", enumReader(parseAnalyticsPane));
    p.step =
        r.optional<AnalyticsOnboardingStep>("Tavlo.step", enumReader(parseAnalyticsOnboardingStep));
    p.tutorialTask = r.optional<AnalyticsTutorialTask>("Tavlo.tutorialTask",
                                                       enumReader(parseAnalyticsTutorialTask));
    p.flowVersion = r.optional<std::int64_t>("Tavlo.flowVersion", StrictJsonReader::integer);
    p.isReplay = r.optional<bool>("Tavlo.isReplay", StrictJsonReader::boolean);
    p.count = r.optional<std::int64_t>("Tavlo.count", StrictJsonReader::integer);
    // One check covers all the reads above. The required values stay in optionals until here,
    // because a failed read leaves nothing to dereference.
    if (r.failed) {
        return std::nullopt;
    }
    p.version = std::move(*version);
    p.build = *build;
    p.channel = std::move(*channel);
    return p;
}

// decodeUsagePayload acts as the reader for the nested payload, so a fault inside it rejects the
// whole signal, while a missing floatValue is accepted.
std::optional<TelemetryDeckSignal> decodeTelemetryDeckSignal(const Json &json) {
    StrictJsonReader r(json);
    if (r.failed) {
        return std::nullopt;
    }
    auto appID = r.required<std::string>("appID", StrictJsonReader::string);
    auto clientUser = r.required<std::string>("clientUser", StrictJsonReader::string);
    const auto type = r.required<UsageEvent>("type", enumReader(parseUsageEvent));
    const auto isTestMode = r.required<bool>("isTestMode", StrictJsonReader::boolean);
    auto payload = r.required<UsagePayload>("payload", decodeUsagePayload);
    const auto floatValue = r.optional<double>("floatValue", StrictJsonReader::number);
    if (r.failed) {
        return std::nullopt;
    }
    // The values follow the member order of TelemetryDeckSignal. The first two are both strings,
    // so swapping them would still compile and mix up the app with the user.
    return TelemetryDeckSignal{std::move(*appID), std::move(*clientUser), *type,
                               *isTestMode,       std::move(*payload),    floatValue};
}

} // namespace tavlo
