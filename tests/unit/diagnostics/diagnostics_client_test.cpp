#include "diagnostics/diagnostics_client.h"

#include <memory>

#include <gtest/gtest.h>

#include "support/fake_diagnostics_sdk.h"
#include "support/manual_clock.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

DiagnosticsReleaseFacts facts(std::string channel) {
    return {"https://key@reports.invalid/42", "io.orvane.tavlo", "1.4.0", 812, std::move(channel)};
}

TEST(DiagnosticsStartOptions, NeedAnEndpoint) {
    auto withoutEndpoint = facts("release");
    withoutEndpoint.crashReportingDSN.reset();
    EXPECT_EQ(DiagnosticsStartOptions::make(withoutEndpoint), std::nullopt);
    ManualClock clock;
    EXPECT_EQ(CrashReportingDiagnosticsClient::make(withoutEndpoint,
                                                    std::make_unique<FakeDiagnosticsSDK>(), clock),
              nullptr);
}

TEST(DiagnosticsStartOptions, NameTheReleaseAndCollectNothingAutomatically) {
    auto noIdentifier = facts("release");
    noIdentifier.bundleIdentifier.clear();
    const auto options = DiagnosticsStartOptions::make(noIdentifier);
    ASSERT_TRUE(options);
    DiagnosticsStartOptions expected;
    expected.dsn = "https://key@reports.invalid/42";
    expected.releaseName = "io.orvane.tavlo@1.4.0+812";
    expected.dist = "812";
    expected.environment = "production";
    expected.channel = "release";
    EXPECT_EQ(*options, expected);
    EXPECT_EQ(options->shutdownTimeInterval, 2000ms);
    EXPECT_EQ(options->hangThreshold, 5000ms);
    EXPECT_TRUE(options->crashHandlerEnabled);
    EXPECT_TRUE(options->hangDetectionEnabled);
    EXPECT_FALSE(options->sendsPersonalData);
    EXPECT_FALSE(options->automaticBreadcrumbsEnabled);

    EXPECT_EQ(DiagnosticsStartOptions::make(facts("beta"))->environment, "beta");
    EXPECT_EQ(DiagnosticsStartOptions::make(facts("debug"))->environment, "debug");
}

struct ClientFixture {
    ManualClock clock;
    FakeDiagnosticsSDK *sdk = nullptr;
    std::unique_ptr<CrashReportingDiagnosticsClient> client;

    explicit ClientFixture(std::string channel = "beta") {
        auto fake = std::make_unique<FakeDiagnosticsSDK>();
        sdk = fake.get();
        client = CrashReportingDiagnosticsClient::make(facts(std::move(channel)), std::move(fake),
                                                       clock);
    }
};

TEST(CrashReportingDiagnosticsClient, StartsOnceAndStopsOnce) {
    ClientFixture f;
    f.client->addBreadcrumb(DiagnosticEvent::tapStarted); // ignored: not started
    f.client->stop();
    f.client->start();
    f.client->start();
    EXPECT_TRUE(f.client->isStarted());
    f.client->stop();
    f.client->stop();
    EXPECT_FALSE(f.client->isStarted());
    EXPECT_EQ(f.sdk->calls,
              (std::vector<std::string>{"start", "startSession", "endSession", "flush", "close"}));
    EXPECT_EQ(f.sdk->flushTimeouts, std::vector<std::chrono::milliseconds>{2000ms});
}

TEST(CrashReportingDiagnosticsClient, AddsBreadcrumbsStampedNow) {
    ClientFixture f;
    f.client->start();
    f.clock.advance(3s);
    f.client->addBreadcrumb(DiagnosticEvent::insertionAborted);
    ASSERT_EQ(f.sdk->breadcrumbs.size(), 1u);
    EXPECT_EQ(f.sdk->breadcrumbs[0],
              (CrashReportBreadcrumb{"tavlo", "error", "insert.aborted", f.clock.now(), "", {}}));
}

TEST(CrashReportingDiagnosticsClient, ReportsAnEventWithFingerprintTagsAndContext) {
    ClientFixture f("release");
    f.client->start();
    f.client->capture(DiagnosticEvent::insertionAborted, "insertion",
                      {{"code", "insert.aborted"}, {"channel", "spoofed"}});
    ASSERT_EQ(f.sdk->captures.size(), 1u);
    const auto &capture = f.sdk->captures[0];
    EXPECT_EQ(capture.error, DiagnosticsError(DiagnosticEvent::insertionAborted));
    EXPECT_EQ(capture.fingerprint, (std::vector<std::string>{"tavlo", "insert.aborted"}));
    EXPECT_EQ(capture.tags, (DiagnosticsTags{{"feature", "insertion"}, {"channel", "release"}}));
    EXPECT_EQ(capture.contexts,
              (std::map<std::string, DiagnosticsContext>{{"tavlo",
                                                          {{"code", "insert.aborted"},
                                                           {"feature", "insertion"},
                                                           {"channel", "release"},
                                                           {"build", "812"},
                                                           {"environment", "production"}}}}));
}

TEST(CrashReportingDiagnosticsClient, LeavesTapReportsToTheReportersGrouping) {
    ClientFixture f;
    f.client->capture(KeystrokeTapDisabled{}, "keystroke-monitor", {{"reason", "timeout"}});
    EXPECT_TRUE(f.sdk->captures.empty()); // not started
    f.client->start();
    f.client->capture(KeystrokeTapDisabled{}, "keystroke-monitor", {{"reason", "timeout"}});
    ASSERT_EQ(f.sdk->captures.size(), 1u);
    EXPECT_EQ(f.sdk->captures[0].fingerprint, std::nullopt);
    EXPECT_EQ(f.sdk->captures[0].contexts.at("tavlo").at("reason"), "timeout");
}

} // namespace
} // namespace tavlo
