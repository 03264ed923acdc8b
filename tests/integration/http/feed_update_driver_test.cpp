#include "app/update/feed_update_driver.h"

#include <optional>
#include <string>

#include "debug_log/debug_log.h"
#include "foundation/clock.h"
#include "integration/http/qt_http_test_support.h"
#include "platform/qt/http/qt_http_transport.h"
#include "platform/qt/qt_main_queue.h"
#include "platform/qt/update/qt_release_feed_parser.h"
#include "support/local_http_server.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

std::string item(std::string_view build, std::string_view version, std::string_view channel = {},
                 std::string_view link = "https://example.com/download") {
    std::string text = "<item><title>Tavlo " + std::string(version) + "</title>";
    text += "<tavlo:build>" + std::string(build) + "</tavlo:build>";
    text += "<tavlo:version>" + std::string(version) + "</tavlo:version>";
    if (!channel.empty()) {
        text += "<tavlo:channel>" + std::string(channel) + "</tavlo:channel>";
    }
    return text + "<link>" + std::string(link) + "</link></item>";
}

std::string feed(const std::string &items) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><rss version="2.0" xmlns:tavlo="urn:io.orvane.tavlo:release"><channel><title>Releases</title>)" +
           items + "</channel></rss>";
}

class FeedUpdateDriverTest : public QtEventLoopTest {
protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()); }

    std::unique_ptr<FeedUpdateDriver> makeDriver(std::string url, std::int64_t build = 10,
                                                 std::set<std::string, std::less<>> channels = {}) {
        auto driver = std::make_unique<FeedUpdateDriver>(
            FeedUpdateDriver::Dependencies{transport, queue, log, &parseReleaseFeed,
                                           [this](const std::string &url) { opened.push_back(url); }},
            std::move(url), build, std::move(channels));
        driver->setOnAvailableUpdateChanged([this](std::optional<std::string> version) {
            reports.push_back(std::move(version));
        });
        return driver;
    }
    // Checks once and waits for the answer.
    void check(FeedUpdateDriver &driver) {
        const auto before = reports.size() + refusals().size();
        driver.checkNow();
        ASSERT_TRUE(processEventsUntil([&] { return reports.size() + refusals().size() > before; }));
    }
    [[nodiscard]] std::vector<std::string> refusals() const {
        std::vector<std::string> reasons;
        for (const auto &event : log.snapshot()) {
            if (event.name == "update.feedRefused") {
                reasons.push_back(event.fields.front().value);
            }
        }
        return reasons;
    }

    LocalHttpServer server;
    QtHttpTransport transport;
    QtMainQueue queue;
    SystemClock clock;
    DebugLog log{clock};
    std::vector<std::optional<std::string>> reports;
    std::vector<std::string> opened;
};

TEST_F(FeedUpdateDriverTest, OffersTheNewestReleaseOfAllowedChannelsAndOpensItsPage) {
    server.route("/feed.xml", {200, {}, feed(item("9", "0.9") + item("12", "1.2") + item("11", "1.1") +
                                             item("14", "1.4-beta", "beta"))});
    auto driver = makeDriver(server.url("/feed.xml"));
    check(*driver);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.back(), "1.2") << "the beta channel is not allowed in this build";
    driver->checkForUpdates();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/download"}));

    auto beta = makeDriver(server.url("/feed.xml"), 10, {"beta"});
    check(*beta);
    EXPECT_EQ(reports.back(), "1.4-beta");
}

TEST_F(FeedUpdateDriverTest, OlderOrSameReleasesOfferNothing) {
    server.route("/feed.xml", {200, {}, feed(item("9", "0.9") + item("10", "1.0") + item("15", "2.0", "nightly"))});
    auto driver = makeDriver(server.url("/feed.xml"));
    check(*driver);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports.back().has_value());
    driver->checkForUpdates();
    EXPECT_TRUE(opened.empty());
}

TEST_F(FeedUpdateDriverTest, ReleaseWhosePageIsNotHttpsIsNeverOffered) {
    server.route("/feed.xml", {200, {}, feed(item("12", "1.2", {}, "file:///usr/bin/evil") +
                                             item("13", "1.3", {}, "http://example.com/x"))});
    auto driver = makeDriver(server.url("/feed.xml"));
    check(*driver);
    EXPECT_FALSE(reports.back().has_value());
}

struct BrokenFeedCase {
    std::string_view name;
    LocalHttpServer::Response response;
    std::string_view reasonStart;
};

class FeedUpdateDriverRefusalTest : public FeedUpdateDriverTest,
                                    public testing::WithParamInterface<BrokenFeedCase> {};

TEST_P(FeedUpdateDriverRefusalTest, RefusesWithALoggedReason) {
    server.route("/feed.xml", GetParam().response);
    auto driver = makeDriver(server.url("/feed.xml"));
    check(*driver);
    ASSERT_EQ(refusals().size(), 1u);
    EXPECT_EQ(refusals().front().rfind(GetParam().reasonStart, 0), 0u) << refusals().front();
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(driver->canCheckForUpdates()) << "a refused check can be tried again";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FeedUpdateDriverRefusalTest,
    testing::Values(
        BrokenFeedCase{"notXml", {200, {}, "<rss><channel><item>"}, "malformed"},
        BrokenFeedCase{"notRss", {200, {}, "<html><body>hi</body></html>"}, "malformed"},
        BrokenFeedCase{"buildNotANumber", {200, {}, feed(item("12a", "1.2"))}, "malformed"},
        BrokenFeedCase{"missingLink", {200, {}, feed("<item><tavlo:build>12</tavlo:build><tavlo:version>1.2</tavlo:version></item>")}, "malformed"},
        BrokenFeedCase{"entityExpansion", {200, {}, R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY a "aaaaaaaaaa">]><rss><channel>&a;</channel></rss>)"}, "malformed"},
        BrokenFeedCase{"huge", {200, {}, feed(std::string(2 * 1024 * 1024, ' '))}, "tooLarge"},
        BrokenFeedCase{"serverError", {500, {}, "oops"}, "status 500"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(FeedUpdateDriverTest, PlainHttpFeedIsRefusedWithoutAsking) {
    auto driver = makeDriver("http://updates.example.invalid/feed.xml");
    driver->checkNow();
    EXPECT_EQ(refusals(), (std::vector<std::string>{"insecureURL"}));
}

} // namespace
} // namespace tavlo
