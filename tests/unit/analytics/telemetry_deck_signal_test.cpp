/*
 * Pins the JSON form of usage payloads and of the signals that wrap them. Values are built from a
 * three-field baseline, encoded, and compared either as exact text or after a round trip through
 * dump and parse, so the decoder sees what a receiver would see. Key order counts in the exact
 * comparisons, and an unset optional must leave no key behind. Decoding is strict about known keys
 * and lenient about unknown ones, and a rejected input gives an empty optional.
 */
#include "analytics/telemetry_deck_signal.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

// Fills in just the required fields. Each test adds the optional it is about, so an extra key in
// the output can be traced to that test.
UsagePayload minimalPayload() {
    UsagePayload payload;
    payload.version = "2.1";
    payload.build = 345;
    payload.channel = "beta";
    return payload;
}

// The braces fill the signal by position, so reordering the struct's fields would break this
// helper. The trailing nullopt leaves floatValue absent.
TelemetryDeckSignal signalWith(UsagePayload payload) {
    return {"3f2504e0-4f89-11d3-9a0c-0305e82c3301",
            "ab12",
            UsageEvent::settingsViewed,
            true,
            std::move(payload),
            std::nullopt};
}

TEST(UsagePayload, MinimalPayloadHasExactlyTheThreeRequiredKeys) {
    EXPECT_EQ(encodeUsagePayload(minimalPayload()).dump(),
              R"({"Tavlo.version":"2.1","Tavlo.build":345,"Tavlo.channel":"beta"})");
}

TEST(UsagePayload, MapsAreArraysAlternatingNameAndCount) {
    auto payload = minimalPayload();
    // An empty map is not the same as an absent one: it is written as [], while the unset field at
    // the end of this test produces no key.
    payload.features = std::map<AnalyticsFeature, std::int64_t>{};
    EXPECT_EQ(encodeUsagePayload(payload)["features"].dump(), "[]");
    payload.features = std::map<AnalyticsFeature, std::int64_t>{{AnalyticsFeature::copy, 2},
                                                                {AnalyticsFeature::search, 3}};
    payload.pickerMetrics =
        std::map<AnalyticsPickerMetric, std::int64_t>{{AnalyticsPickerMetric::closed, 1}};
    const auto json = encodeUsagePayload(payload);
    // The literal lists copy first, yet search comes out first. std::map forgets insertion order,
    // so the output cannot depend on how the map was filled.
    EXPECT_EQ(json["features"].dump(), R"(["search",3,"copy",2])");
    EXPECT_EQ(json["pickerMetrics"].dump(), R"(["closed",1])");
    EXPECT_EQ(decodeUsagePayload(Json::parse(json.dump())), payload);
    EXPECT_FALSE(encodeUsagePayload(minimalPayload()).contains("features"));
}

TEST(UsagePayload, EveryFieldRoundTripsInDeclarationOrder) {
    auto p = minimalPayload();
    p.systemVersion = "12.0.0";
    p.day = "2026-01-01";
    p.insertions = 4;
    p.pickerOpens = 5;
    p.schemaVersion = 2;
    p.configuration = AnalyticsConfiguration{};
    p.customization = AnalyticsCustomization::hiddenEmoji;
    p.action = AnalyticsChange::retarget;
    p.source = AnalyticsSource::emojiMenu;
    p.pane = AnalyticsPane::about;
    p.step = AnalyticsOnboardingStep::tryIt;
    p.tutorialTask = AnalyticsTutorialTask::keepOpen;
    p.flowVersion = 1;
    // False is a value like any other here: the key must still be written, or the decoded payload
    // would come back without it.
    p.isReplay = false;
    p.count = 3;
    const auto json = encodeUsagePayload(p);
    std::vector<std::string> keys;
    for (const auto &[key, value] : json.items()) {
        keys.push_back(key);
    }
    // Comparing vectors makes the order part of the check. Note that configuration carries no
    // Tavlo prefix, unlike its neighbours.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "Tavlo.version", "Tavlo.build", "Tavlo.channel", "Tavlo.systemVersion",
                        "Tavlo.day", "Tavlo.insertions", "Tavlo.pickerOpens", "Tavlo.schemaVersion",
                        "configuration", "Tavlo.customization", "Tavlo.action", "Tavlo.source",
                        "Tavlo.pane", "Tavlo.step", "Tavlo.tutorialTask", "Tavlo.flowVersion",
                        "Tavlo.isReplay", "Tavlo.count"}));
    EXPECT_EQ(decodeUsagePayload(Json::parse(json.dump())), p);
}

// The text must be well-formed JSON even in the failing rows, because parsing happens before the
// decoder is called.
struct DecodeCase {
    std::string_view name;
    std::string_view json;
    bool decodes;
};
class UsagePayloadDecodeTest : public testing::TestWithParam<DecodeCase> {};
TEST_P(UsagePayloadDecodeTest, DecodesStrictly) {
    EXPECT_EQ(decodeUsagePayload(Json::parse(GetParam().json)).has_value(), GetParam().decodes);
}
// A null optional is accepted like a missing one. A missing required key, a wrong type or an
// unknown enum name rejects the whole payload, not just that field. The features array needs
// pairs, so the single element "copy" has no count and fails. Row names become test names, so they
// must be unique and use letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, UsagePayloadDecodeTest,
    testing::Values(
        DecodeCase{"minimal", R"({"Tavlo.version":"1","Tavlo.build":1,"Tavlo.channel":"debug"})",
                   true},
        DecodeCase{
            "unknownKeyDropped",
            R"({"Tavlo.version":"1","Tavlo.build":1,"Tavlo.channel":"debug","Tavlo.new":"x"})",
            true},
        DecodeCase{
            "nullOptional",
            R"({"Tavlo.version":"1","Tavlo.build":1,"Tavlo.channel":"debug","Tavlo.day":null})",
            true},
        DecodeCase{"missingBuild", R"({"Tavlo.version":"1","Tavlo.channel":"debug"})", false},
        DecodeCase{"buildAsString",
                   R"({"Tavlo.version":"1","Tavlo.build":"1","Tavlo.channel":"d"})", false},
        DecodeCase{"unknownPane",
                   R"({"Tavlo.version":"1","Tavlo.build":1,"Tavlo.channel":"d","Tavlo.pane":"x"})",
                   false},
        DecodeCase{
            "oddFeatures",
            R"({"Tavlo.version":"1","Tavlo.build":1,"Tavlo.channel":"d","features":["copy"]})",
            false},
        DecodeCase{
            "featuresAsObject",
            R"({"Tavlo.version":"1","Tavlo.build":1,"Tavlo.channel":"d","features":{"copy":1}})",
            false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(TelemetryDeckSignal, FloatValueIsLeftOutWhenAbsentAndRoundTrips) {
    auto signal = signalWith(minimalPayload());
    auto json = encodeTelemetryDeckSignal(signal);
    EXPECT_FALSE(json.contains("floatValue"));
    EXPECT_EQ(decodeTelemetryDeckSignal(Json::parse(json.dump())), signal);

    signal.floatValue = 2.0;
    json = encodeTelemetryDeckSignal(signal);
    // A whole number is written without a fraction, so the decoder has to accept an integer here
    // and still give back 2.0.
    EXPECT_EQ(json["floatValue"].dump(), "2");
    EXPECT_EQ(decodeTelemetryDeckSignal(Json::parse(json.dump())), signal);
    signal.floatValue = 2.5;
    EXPECT_EQ(decodeTelemetryDeckSignal(Json::parse(encodeTelemetryDeckSignal(signal).dump())),
              signal);
}

TEST(TelemetryDeckSignal, AnUnknownSignalNameDoesNotDecode) {
    auto json = Json::parse(encodeTelemetryDeckSignal(signalWith(minimalPayload())).dump());
    json["type"] = "App.secondRun";
    EXPECT_FALSE(decodeTelemetryDeckSignal(json));
    // Restoring a known type first means the second rejection can come only from the missing
    // isTestMode.
    json["type"] = "Settings.viewed";
    json.erase("isTestMode");
    EXPECT_FALSE(decodeTelemetryDeckSignal(json));
}

TEST(TelemetryDeckSignal, PayloadsAreEqualWhateverTheMapOrder) {
    auto a = minimalPayload();
    auto b = minimalPayload();
    a.features = std::map<AnalyticsFeature, std::int64_t>{{AnalyticsFeature::copy, 1},
                                                          {AnalyticsFeature::search, 2}};
    b.features = std::map<AnalyticsFeature, std::int64_t>{{AnalyticsFeature::search, 2},
                                                          {AnalyticsFeature::copy, 1}};
    EXPECT_EQ(a, b);
    // Until here count was unset on both sides. Setting it on one side must make the payloads
    // differ.
    b.count = 1;
    EXPECT_NE(a, b) << "an absent field equals only an absent field";
}

} // namespace
} // namespace tavlo
