#include "feedback/feedback_client.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_feedback_sdk.h"

namespace tavlo {
namespace {

DiagnosticsReleaseFacts facts(std::string channel = "release") {
    return {"https://key@reports.example.org/42", "io.orvane.tavlo", "1.4", 120,
            std::move(channel)};
}

FeedbackSubmission submission() {
    FeedbackSubmission value;
    value.category = FeedbackCategory::idea;
    value.message = "More cats";
    return value;
}

TEST(FeedbackStartOptions, FeedbackOnlyConfiguration) {
    const auto options = FeedbackStartOptions::make(facts(), "/home/ana/.cache");
    ASSERT_TRUE(options);
    FeedbackStartOptions expected;
    expected.dsn = "https://key@reports.example.org/42";
    expected.releaseName = "io.orvane.tavlo@1.4+120";
    expected.dist = "120";
    expected.environment = "production";
    expected.cacheDirectoryPath = "/home/ana/.cache/io.orvane.tavlo/FeedbackReporter";
    expected.shutdownTimeInterval = std::chrono::milliseconds{2000};
    EXPECT_EQ(*options, expected);
    EXPECT_FALSE(options->crashHandlerEnabled);
    EXPECT_FALSE(options->automaticSessionsEnabled);
}

TEST(FeedbackStartOptions, FallsBackToTheProgramIdentifierAndNeedsAnEndpoint) {
    auto withoutIdentifier = facts("beta");
    withoutIdentifier.bundleIdentifier.clear();
    const auto options = FeedbackStartOptions::make(withoutIdentifier, "/c");
    ASSERT_TRUE(options);
    EXPECT_EQ(options->releaseName, "io.orvane.tavlo@1.4+120");
    EXPECT_EQ(options->cacheDirectoryPath, "/c/io.orvane.tavlo/FeedbackReporter");
    EXPECT_EQ(options->environment, "beta");

    auto withoutEndpoint = facts();
    withoutEndpoint.crashReportingDSN.reset();
    EXPECT_FALSE(FeedbackStartOptions::make(withoutEndpoint, "/c"));
    EXPECT_EQ(CrashReportingFeedbackClient::make(withoutEndpoint, "/c",
                                                 std::make_unique<FakeFeedbackSDK>()),
              nullptr);
}

struct SubmitCase {
    std::string_view name;
    bool reporterIsRunning;
    bool startSucceeds, captureSucceeds, flushSucceeds;
    std::vector<std::string> calls;
    FeedbackSubmitOutcome outcome;
};

class FeedbackClientSubmitTest : public testing::TestWithParam<SubmitCase> {};

TEST_P(FeedbackClientSubmitTest, TakesTheRightRoad) {
    auto sdk = std::make_unique<FakeFeedbackSDK>();
    auto &calls = *sdk;
    sdk->startSucceeds = GetParam().startSucceeds;
    sdk->captureSucceeds = GetParam().captureSucceeds;
    sdk->flushSucceeds = GetParam().flushSucceeds;
    auto client = CrashReportingFeedbackClient::make(facts(), "/c", std::move(sdk));
    ASSERT_NE(client, nullptr);

    EXPECT_EQ(client->submit(submission(), GetParam().reporterIsRunning), GetParam().outcome);
    EXPECT_EQ(calls.calls, GetParam().calls);
    if (!calls.captured.empty()) {
        EXPECT_EQ(calls.captured.front(), submission());
    }
    if (calls.startedWith) {
        EXPECT_EQ(*calls.startedWith, client->startOptions());
    }
    if (!calls.flushTimeouts.empty()) {
        EXPECT_EQ(calls.flushTimeouts.front(), std::chrono::milliseconds{2000});
    }
}

using Outcome = FeedbackSubmitOutcome;

INSTANTIATE_TEST_SUITE_P(
    Rows, FeedbackClientSubmitTest,
    testing::Values(
        SubmitCase{
            "runningReporterOnlyCaptures", true, true, true, true, {"capture"}, Outcome::accepted},
        SubmitCase{"runningReporterRefuses", true, true, false, true, {"capture"}, Outcome::failed},
        SubmitCase{"feedbackOnlyRun",
                   false,
                   true,
                   true,
                   true,
                   {"start", "capture", "flush", "close"},
                   Outcome::accepted},
        SubmitCase{"feedbackOnlyNotDeliveredInTimeIsDeleted",
                   false,
                   true,
                   true,
                   false,
                   {"start", "capture", "flush", "discardPending", "close"},
                   Outcome::failed},
        SubmitCase{"feedbackOnlyCaptureRefusedStillCloses",
                   false,
                   true,
                   false,
                   true,
                   {"start", "capture", "flush", "discardPending", "close"},
                   Outcome::failed},
        SubmitCase{
            "feedbackOnlyCannotStart", false, false, true, true, {"start"}, Outcome::failed}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tavlo
