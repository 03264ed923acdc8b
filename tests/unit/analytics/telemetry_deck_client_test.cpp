/*
 * Checks how the client turns usage signals into an HTTP POST and how the outcome becomes a
 * yes-or-no answer. The client tests go through sendAndKeep, which hands a batch to the client
 * over a fake transport; a test can then play the service by responding, failing or answering
 * after a cancel, and read the stored answer. Unusable input answers false during the send and
 * leaves no request. The static helpers for endpoint, payload and body are tested without a
 * transport, the body against the hand-written key lists.
 */
#include "analytics/telemetry_deck_client.h"

#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/user_defaults.h"
#include "support/fake_http_transport.h"
#include "unit/analytics/allowed_wire_keys.h"

namespace tavlo {
namespace {

constexpr auto kAppID = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
constexpr auto kClientUser = "5e0c8b2a0cc8f1d2e8a2a37b5f4d1a09f7a1f6b3c1a5a2e6a5f2b0a3c9d8e7f6";

// Without a system version the payload yields no device keys; passing one adds the operating
// system, the full version and its split forms.
UsagePayload payload(std::optional<std::string> systemVersion = std::nullopt) {
    UsagePayload p;
    p.version = "2.1";
    p.build = 345;
    p.channel = "release";
    p.systemVersion = std::move(systemVersion);
    return p;
}

// An omitted value leaves floatValue out of the JSON, as in the first-run signal.
TelemetryDeckSignal signal(UsageEvent type, UsagePayload p, std::optional<double> value = {}) {
    return {kAppID, kClientUser, type, false, std::move(p), value};
}

// A batch as a recorded session leaves it: the first run, a day of use and the day's snapshot.
std::vector<TelemetryDeckSignal> recordedSession() {
    // Optionals left unset here must be missing from kRecordedSessionBody, so the two have to be
    // edited together.
    auto daily = payload("12.0.0");
    daily.day = "2026-01-01";
    daily.insertions = 2;
    daily.pickerOpens = 3;
    daily.schemaVersion = 2;
    daily.features = std::map<AnalyticsFeature, std::int64_t>{
        {AnalyticsFeature::search, 3}, {AnalyticsFeature::keyboardSelection, 2}};
    daily.pickerMetrics = std::map<AnalyticsPickerMetric, std::int64_t>{
        {AnalyticsPickerMetric::closed, 3}, {AnalyticsPickerMetric::endDismissed, 1}};
    // Starting from a new payload keeps the daily counts out of the configuration signal.
    auto configuration = payload("12.0.0");
    configuration.day = "2026-01-01";
    configuration.schemaVersion = 2;
    configuration.configuration = AnalyticsConfiguration{};
    configuration.count = 1;
    return {signal(UsageEvent::firstRun, payload()), signal(UsageEvent::dailyUsage, daily, 2.0),
            signal(UsageEvent::configuration, configuration, 1.0)};
}

// The text fixes the encoder's choices byte for byte, key order included. Tavlo.build is a number
// while the service's buildNumber is a string, the doubles 2.0 and 1.0 print as 2 and 1, features
// and metrics are flattened into the payload, and an empty language text is sent as "none".
constexpr std::string_view kRecordedSessionBody =
    R"([{"appID":"3f2504e0-4f89-11d3-9a0c-0305e82c3301",)"
    R"("clientUser":"5e0c8b2a0cc8f1d2e8a2a37b5f4d1a09f7a1f6b3c1a5a2e6a5f2b0a3c9d8e7f6",)"
    R"("type":"App.firstRun","isTestMode":false,)"
    R"("payload":{"Tavlo.version":"2.1","Tavlo.build":345,"Tavlo.channel":"release",)"
    R"("TelemetryDeck.AppInfo.version":"2.1","TelemetryDeck.AppInfo.buildNumber":"345",)"
    R"("TelemetryDeck.AppInfo.versionAndBuildNumber":"2.1 345"}},)"
    R"({"appID":"3f2504e0-4f89-11d3-9a0c-0305e82c3301",)"
    R"("clientUser":"5e0c8b2a0cc8f1d2e8a2a37b5f4d1a09f7a1f6b3c1a5a2e6a5f2b0a3c9d8e7f6",)"
    R"("type":"Usage.daily","isTestMode":false,)"
    R"("payload":{"Tavlo.version":"2.1","Tavlo.build":345,"Tavlo.channel":"release",)"
    R"("Tavlo.systemVersion":"12.0.0","Tavlo.day":"2026-01-01","Tavlo.insertions":2,)"
    R"("Tavlo.pickerOpens":3,"Tavlo.schemaVersion":2,)"
    R"("Tavlo.feature.search":3,"Tavlo.feature.keyboardSelection":2,)"
    R"("Tavlo.picker.closed":3,"Tavlo.picker.endDismissed":1,)"
    R"("TelemetryDeck.AppInfo.version":"2.1","TelemetryDeck.AppInfo.buildNumber":"345",)"
    R"("TelemetryDeck.AppInfo.versionAndBuildNumber":"2.1 345",)"
    R"("TelemetryDeck.Device.operatingSystem":"Linux","TelemetryDeck.Device.systemVersion":"12.0.0",)"
    R"("TelemetryDeck.Device.systemMajorVersion":"12",)"
    R"("TelemetryDeck.Device.systemMajorMinorVersion":"12.0"},"floatValue":2},)"
    R"({"appID":"3f2504e0-4f89-11d3-9a0c-0305e82c3301",)"
    R"("clientUser":"5e0c8b2a0cc8f1d2e8a2a37b5f4d1a09f7a1f6b3c1a5a2e6a5f2b0a3c9d8e7f6",)"
    R"("type":"Configuration.daily","isTestMode":false,)"
    R"("payload":{"Tavlo.version":"2.1","Tavlo.build":345,"Tavlo.channel":"release",)"
    R"("Tavlo.systemVersion":"12.0.0","Tavlo.day":"2026-01-01","Tavlo.schemaVersion":2,)"
    R"("Tavlo.count":1,)"
    R"("Tavlo.favoritesCountBucket":"0","Tavlo.aliasesCountBucket":"0",)"
    R"("Tavlo.hiddenEmojiCountBucket":"0","Tavlo.excludedAppsCountBucket":"0",)"
    R"("Tavlo.customTriggerEnabled":false,"Tavlo.customSkinToneEnabled":false,)"
    R"("Tavlo.searchLanguages":"none","Tavlo.emptySearchBehavior":"favorites",)"
    R"("Tavlo.theme":"system","Tavlo.launchAtLoginState":"unknown","Tavlo.menuBarVisible":true,)"
    R"("TelemetryDeck.AppInfo.version":"2.1","TelemetryDeck.AppInfo.buildNumber":"345",)"
    R"("TelemetryDeck.AppInfo.versionAndBuildNumber":"2.1 345",)"
    R"("TelemetryDeck.Device.operatingSystem":"Linux","TelemetryDeck.Device.systemVersion":"12.0.0",)"
    R"("TelemetryDeck.Device.systemMajorVersion":"12",)"
    R"("TelemetryDeck.Device.systemMajorMinorVersion":"12.0"},"floatValue":1}])";

class TelemetryDeckClientTest : public testing::Test {
protected:
    // Sends `batch` and returns the answer, if one came.
    std::optional<bool> sendAndKeep(std::vector<TelemetryDeckSignal> batch) {
        // Cleared first so that the result of an earlier send cannot pass for this one.
        answer.reset();
        // The delivery is kept in the fixture because dropping it cancels the request. The return
        // value below shows just an answer given during send; a later one has to be read from the
        // member.
        delivery = client.send(std::move(batch), [this](bool accepted) { answer = accepted; });
        return answer;
    }

    InMemoryUserDefaults defaults;
    FakeHttpTransport transport;
    // Members are destroyed in reverse order: the delivery goes before the client, and both go
    // before the transport and defaults the client was built from.
    TelemetryDeckClient client{transport, defaults};
    std::unique_ptr<UsageAnalyticsSending::Delivery> delivery;
    std::optional<bool> answer;
};

TEST_F(TelemetryDeckClientTest, PostsARecordedSessionAsTheExactBody) {
    sendAndKeep(recordedSession());

    ASSERT_EQ(transport.requestCount(), 1u);
    const auto &request = transport.lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://nom.telemetrydeck.com/v2/");
    EXPECT_EQ(request.headers,
              (std::vector<std::pair<std::string, std::string>>{
                  {"Content-Type", "application/json; charset=utf-8"}, {"User-Agent", "Tavlo"}}));
    EXPECT_EQ(request.timeout, std::chrono::seconds{15});
    EXPECT_EQ(request.body, kRecordedSessionBody);
    EXPECT_FALSE(answer.has_value()) << "no answer before the service answers";
}

TEST_F(TelemetryDeckClientTest, TheHostSettingChoosesTheEndpoint) {
    // The client already exists when the setting is stored, so the host has to be looked up at
    // sending time and not at construction. This loopback address also gets plain http.
    defaults.set(TelemetryDeckClient::kIngestionHostKey, std::string("127.0.0.1:8123"));
    sendAndKeep(recordedSession());
    EXPECT_EQ(transport.lastRequest().url, "http://127.0.0.1:8123/v2/");
}

struct HostCase {
    std::string_view name;
    std::string_view host;
    std::optional<std::string_view> url;
};
class TelemetryDeckEndpointTest : public testing::TestWithParam<HostCase> {};
TEST_P(TelemetryDeckEndpointTest, BuildsOnlyFromAPlainHost) {
    const auto url = TelemetryDeckClient::endpointURL(GetParam().host);
    if (GetParam().url) {
        EXPECT_EQ(url, std::string(*GetParam().url));
    } else {
        EXPECT_EQ(url, std::nullopt);
    }
}
// The loopback hosts localhost and [::1] give http, the other accepted hosts https, and a port is
// kept. A path, credentials, a query, a scheme, a space or a port that is not a number makes the
// whole host unusable, as does an empty one.
INSTANTIATE_TEST_SUITE_P(
    Rows, TelemetryDeckEndpointTest,
    testing::Values(HostCase{"published", "nom.telemetrydeck.com",
                             "https://nom.telemetrydeck.com/v2/"},
                    HostCase{"withPort", "example.org:8443", "https://example.org:8443/v2/"},
                    HostCase{"localhost", "localhost:9000", "http://localhost:9000/v2/"},
                    HostCase{"loopbackSix", "[::1]:9000", "http://[::1]:9000/v2/"},
                    HostCase{"empty", "", std::nullopt},
                    HostCase{"withPath", "example.org/evil", std::nullopt},
                    HostCase{"withCredentials", "user:pw@example.org", std::nullopt},
                    HostCase{"withQuery", "example.org?x=1", std::nullopt},
                    HostCase{"withScheme", "https://example.org", std::nullopt},
                    HostCase{"badPort", "example.org:http", std::nullopt},
                    HostCase{"space", "example .org", std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(TelemetryDeckClientTest, AnInvalidHostSettingSendsNothingAndAnswersFalse) {
    // The client does not fall back to the default endpoint when the setting is unusable; the
    // batch is answered false during send.
    defaults.set(TelemetryDeckClient::kIngestionHostKey, std::string("example.org/v3?"));
    EXPECT_EQ(sendAndKeep(recordedSession()), false);
    EXPECT_EQ(transport.requestCount(), 0u);
}

TEST_F(TelemetryDeckClientTest, AnEmptyBatchSendsNothingAndAnswersFalse) {
    EXPECT_EQ(sendAndKeep({}), false);
    EXPECT_EQ(transport.requestCount(), 0u);
}

TEST_F(TelemetryDeckClientTest, ANonFiniteValueFailsTheWholeBatchWithoutARequest) {
    auto batch = recordedSession();
    // JSON has no form for NaN. One such signal out of three fails the batch, and the other two
    // are not sent on their own.
    batch[1].floatValue = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(sendAndKeep(batch), false);
    EXPECT_EQ(transport.requestCount(), 0u);
}

struct StatusCase {
    std::string_view name;
    int status;
    bool accepted;
};
// WithParamInterface adds the parameter alone; TestWithParam would bring in testing::Test a second
// time beside the fixture's own.
class TelemetryDeckStatusTest : public TelemetryDeckClientTest,
                                public testing::WithParamInterface<StatusCase> {};
TEST_P(TelemetryDeckStatusTest, AcceptsOnlyTwoHundredToTwoNinetyNine) {
    sendAndKeep(recordedSession());
    // Index 0 is the first request of this fixture, which is built anew for each row.
    transport.respond(0, GetParam().status, "ignored");
    EXPECT_EQ(answer, GetParam().accepted);
}
// The rows stand on both edges, 199 with 200 and 299 with 300. A 304 counts as a refusal like the
// error codes.
INSTANTIATE_TEST_SUITE_P(
    Rows, TelemetryDeckStatusTest,
    testing::Values(StatusCase{"s199", 199, false}, StatusCase{"s200", 200, true},
                    StatusCase{"s204", 204, true}, StatusCase{"s299", 299, true},
                    StatusCase{"s300", 300, false}, StatusCase{"s304", 304, false},
                    StatusCase{"s400", 400, false}, StatusCase{"s429", 429, false},
                    StatusCase{"s500", 500, false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(TelemetryDeckClientTest, ATimeoutOrNetworkFailureAnswersFalse) {
    sendAndKeep(recordedSession());
    transport.fail(0, HttpFailure::timedOut, "timed out");
    EXPECT_EQ(answer, false);
    // sendAndKeep clears the first false, so the second check shows that the network failure was
    // answered in its own right. The transport keeps counting, hence index 1.
    sendAndKeep(recordedSession());
    transport.fail(1, HttpFailure::network, "refused");
    EXPECT_EQ(answer, false);
}

TEST_F(TelemetryDeckClientTest, ACancelledSendNeverAnswersEvenWhenTheServiceSaidOk) {
    sendAndKeep(recordedSession());
    delivery->cancel();
    EXPECT_TRUE(transport.isCancelled(0));
    // The fake delivers a 200 although the request was cancelled, as a response already under way
    // might arrive. The client must drop it, so the answer stays empty.
    transport.answerDespiteCancel(0, 200);
    EXPECT_FALSE(answer.has_value());
}

TEST_F(TelemetryDeckClientTest, DroppingTheDeliveryCancelsTheRequest) {
    sendAndKeep(recordedSession());
    delivery.reset();
    EXPECT_TRUE(transport.isCancelled(0));
}

struct SystemVersionCase {
    std::string_view name;
    std::string_view systemVersion;
    std::string_view major;
    std::string_view majorMinor;
};
class TelemetryDeckSystemVersionTest : public testing::TestWithParam<SystemVersionCase> {};
TEST_P(TelemetryDeckSystemVersionTest, SplitsTheDottedVersion) {
    const auto json =
        TelemetryDeckClient::wirePayload(payload(std::string(GetParam().systemVersion)));
    EXPECT_EQ(json["TelemetryDeck.Device.operatingSystem"], "Linux");
    EXPECT_EQ(json["TelemetryDeck.Device.systemVersion"], GetParam().systemVersion);
    EXPECT_EQ(json["TelemetryDeck.Device.systemMajorVersion"], GetParam().major);
    EXPECT_EQ(json["TelemetryDeck.Device.systemMajorMinorVersion"], GetParam().majorMinor);
}
// A version of one piece gets no invented minor: "15" gives "15" twice. Empty pieces are skipped,
// so "15..4" gives "15.4" while systemVersion keeps the original text. An empty string still
// produces the keys, with empty values.
INSTANTIATE_TEST_SUITE_P(Rows, TelemetryDeckSystemVersionTest,
                         testing::Values(SystemVersionCase{"three", "15.4.1", "15", "15.4"},
                                         SystemVersionCase{"one", "15", "15", "15"},
                                         SystemVersionCase{"emptyPiece", "15..4", "15", "15.4"},
                                         SystemVersionCase{"empty", "", "", ""}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(TelemetryDeckWirePayload, WithoutSystemVersionNoDeviceKeys) {
    const auto json = TelemetryDeckClient::wirePayload(payload());
    for (const auto &[key, value] : json.items()) {
        // The device keys come and go as a group: operatingSystem is left out too, although it
        // does not depend on the version's text.
        EXPECT_FALSE(key.starts_with("TelemetryDeck.Device.")) << key;
        EXPECT_NE(key, "Tavlo.systemVersion");
    }
    EXPECT_EQ(json["Tavlo.build"], 345);
    EXPECT_EQ(json["TelemetryDeck.AppInfo.buildNumber"], "345");
    EXPECT_EQ(json["TelemetryDeck.AppInfo.versionAndBuildNumber"], "2.1 345");
}

TEST(TelemetryDeckWirePayload, EmptyMapsGiveNoKeysAndLanguagesKeepTheirText) {
    auto p = payload();
    p.features = std::map<AnalyticsFeature, std::int64_t>{};
    AnalyticsConfiguration configuration;
    configuration.searchLanguages = "de,fr";
    p.configuration = configuration;
    const auto json = TelemetryDeckClient::wirePayload(p);
    for (const auto &[key, value] : json.items()) {
        EXPECT_FALSE(key.starts_with("Tavlo.feature.")) << key;
    }
    // Maps and configuration are flattened into prefixed keys and leave no object under their own
    // name.
    EXPECT_FALSE(json.contains("features"));
    EXPECT_FALSE(json.contains("configuration"));
    EXPECT_EQ(json["Tavlo.searchLanguages"], "de,fr");
}

TEST(TelemetryDeckWirePayload, NoKeyOutsideTheListCanAppear) {
    // Every optional field present, every feature and metric counted.
    auto p = payload("12.3.4");
    p.day = "2026-01-01";
    p.insertions = 1;
    p.pickerOpens = 1;
    p.schemaVersion = 2;
    // emplace creates an empty map for the loop to fill. Looping over the name table means that a
    // feature added there enters this payload by itself and fails the test until its key is
    // listed.
    p.features.emplace();
    for (const auto &[feature, name] : kAnalyticsFeatureNames) {
        (*p.features)[feature] = 1;
    }
    p.pickerMetrics.emplace();
    for (const auto &[metric, name] : kAnalyticsPickerMetricNames) {
        (*p.pickerMetrics)[metric] = 1;
    }
    // A default configuration is enough, since its eleven fields are encoded even at their default
    // values.
    p.configuration = AnalyticsConfiguration{};
    p.customization = AnalyticsCustomization::favorites;
    p.action = AnalyticsChange::add;
    p.source = AnalyticsSource::settings;
    p.pane = AnalyticsPane::general;
    p.step = AnalyticsOnboardingStep::welcome;
    p.tutorialTask = AnalyticsTutorialTask::summon;
    p.flowVersion = 1;
    p.isReplay = true;
    p.count = 1;
    const auto body = TelemetryDeckClient::requestBody(
        std::vector<TelemetryDeckSignal>{signal(UsageEvent::dailyUsage, p, 1.0)});
    // The body is dereferenced next, so a failed encoding has to stop the test here.
    ASSERT_TRUE(body);
    const auto parsed = Json::parse(*body);
    EXPECT_EQ(testing_keys::unexpectedKeys(parsed), std::set<std::string>{});
    // No stray keys and equal counts together mean that the two key sets match. A field listed but
    // not set above fails here; one set but not listed fails on the line before.
    EXPECT_EQ(parsed[0]["payload"].size(), testing_keys::kPayloadKeys.size())
        << "and every listed key is reachable";
}

} // namespace
} // namespace tavlo
