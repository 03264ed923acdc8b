#include "platform/qt/http/qt_http_transport.h"

#include <optional>
#include <string>

#include "integration/http/qt_http_test_support.h"
#include "support/local_http_server.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

class QtHttpTransportTest : public QtEventLoopTest {
protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()); }

    HttpResult fetch(HttpRequest request) {
        std::optional<HttpResult> result;
        auto handle = transport.send(std::move(request), [&](HttpResult done) { result = std::move(done); });
        EXPECT_TRUE(processEventsUntil([&] { return result.has_value(); }));
        return result.value_or(HttpResult{});
    }
    HttpResult get(const std::string &url) {
        HttpRequest request;
        request.url = url;
        return fetch(std::move(request));
    }

    LocalHttpServer server;
    QtHttpTransport transport;
};

TEST_F(QtHttpTransportTest, ReturnsStatusHeadersAndBody) {
    server.route("/feed", {200, {{"X-Answer", "42"}}, "hello"});
    const auto result = get(server.url("/feed"));
    ASSERT_TRUE(result.response.has_value()) << result.reason;
    EXPECT_EQ(result.response->status, 200);
    EXPECT_EQ(result.response->body, "hello");
    bool sawHeader = false;
    for (const auto &[name, value] : result.response->headers) {
        sawHeader = sawHeader || (name == "X-Answer" && value == "42");
    }
    EXPECT_TRUE(sawHeader);
}

TEST_F(QtHttpTransportTest, ErrorStatusIsAResponse) {
    const auto result = get(server.url("/missing"));
    ASSERT_TRUE(result.response.has_value());
    EXPECT_EQ(result.response->status, 404);
}

TEST_F(QtHttpTransportTest, SendsMethodHeadersAndBody) {
    server.route("/events", {202, {}, ""});
    HttpRequest request;
    request.method = "POST";
    request.url = server.url("/events");
    request.headers = {{"Content-Type", "application/json"}};
    request.body = R"({"a":1})";
    EXPECT_EQ(fetch(request).response->status, 202);
    const auto seen = server.requests().back();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_EQ(seen.body, R"({"a":1})");
}

struct RefusedCase {
    std::string_view name;
    std::string url;
    HttpFailure failure;
};

class QtHttpTransportRefusalTest : public QtHttpTransportTest,
                                   public testing::WithParamInterface<RefusedCase> {};

// Refused before anything is sent.
TEST_P(QtHttpTransportRefusalTest, RefusesUnsafeAddresses) {
    const auto result = get(GetParam().url);
    EXPECT_FALSE(result.response.has_value());
    EXPECT_EQ(result.failure, GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, QtHttpTransportRefusalTest,
    testing::Values(RefusedCase{"plainHttp", "http://updates.example.invalid/feed.xml", HttpFailure::insecureURL},
                    RefusedCase{"credentialsInURL", "https://user:secret@example.invalid/", HttpFailure::insecureURL},
                    RefusedCase{"otherScheme", "ftp://example.invalid/feed", HttpFailure::insecureURL},
                    RefusedCase{"noHost", "https:///feed", HttpFailure::invalidURL},
                    RefusedCase{"notAURL", "feed.xml", HttpFailure::invalidURL}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(QtHttpTransportTest, SlowAnswerTimesOut) {
    server.route("/slow", {200, {}, "late", 2s});
    HttpRequest request;
    request.url = server.url("/slow");
    request.timeout = 200ms;
    const auto result = fetch(request);
    EXPECT_EQ(result.failure, HttpFailure::timedOut);
    EXPECT_FALSE(result.response.has_value());
}

TEST_F(QtHttpTransportTest, AnswerAboveTheCapIsRefused) {
    server.route("/huge", {200, {}, std::string(100'000, 'x')});
    HttpRequest request;
    request.url = server.url("/huge");
    request.maxResponseBytes = 10'000;
    EXPECT_EQ(fetch(request).failure, HttpFailure::tooLarge);
}

TEST_F(QtHttpTransportTest, RedirectToPlainHttpElsewhereIsRefused) {
    server.route("/moved", {302, {{"Location", "http://elsewhere.example.invalid/feed"}}, ""});
    const auto result = get(server.url("/moved"));
    EXPECT_EQ(result.failure, HttpFailure::insecureURL);
}

TEST_F(QtHttpTransportTest, KeepsNoCookies) {
    server.route("/cookie", {200, {{"Set-Cookie", "session=abc; Path=/"}}, "ok"});
    ASSERT_TRUE(get(server.url("/cookie")).response.has_value());
    ASSERT_TRUE(get(server.url("/cookie")).response.has_value());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests.back().header("Cookie"), "");
}

TEST_F(QtHttpTransportTest, DroppedHandleNeverCompletes) {
    server.route("/slow", {200, {}, "late", 300ms});
    HttpRequest request;
    request.url = server.url("/slow");
    bool completed = false;
    auto handle = transport.send(request, [&](HttpResult) { completed = true; });
    handle.reset();
    processEventsUntil([] { return false; }, 600ms);
    EXPECT_FALSE(completed);
}

} // namespace
} // namespace tavlo
