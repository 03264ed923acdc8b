/*
 * Exercises the client that hands feedback to the crash reporter's SDK, with time moved by hand.
 * Tests submit through send(), advance the main queue and then read two logs: the SDK calls in
 * order and the outcomes given back. With a reporter already running the client only captures.
 * Otherwise it starts the SDK, captures, and waits through checks on the main queue before it
 * closes. That wait ends when the outbox is empty, when nothing has moved for kStallLimit, or at
 * kRunLimit, whichever comes first.
 */
#include "feedback/feedback_client.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_feedback_sdk.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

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
    // Identifier, version and build join as identifier@version+build, so 1.4 and 120 end in
    // "@1.4+120". The build number alone, as text, becomes dist.
    expected.releaseName = "io.orvane.tavlo@1.4+120";
    expected.dist = "120";
    // The channel "release" is reported as "production", while "beta" in the next test passes
    // through unchanged.
    expected.environment = "production";
    expected.cacheDirectoryPath = "/home/ana/.cache/io.orvane.tavlo/FeedbackReporter";
    expected.shutdownTimeInterval = std::chrono::milliseconds{2000};
    EXPECT_EQ(*options, expected);
    EXPECT_FALSE(options->crashHandlerEnabled);
    EXPECT_FALSE(options->automaticSessionsEnabled);
}

TEST(FeedbackStartOptions, FallsBackToTheProgramIdentifierAndNeedsAnEndpoint) {
    auto withoutIdentifier = facts("beta");
    // An empty identifier must not leave a gap in the release name or the cache path. The built-in
    // identifier fills both.
    withoutIdentifier.bundleIdentifier.clear();
    const auto options = FeedbackStartOptions::make(withoutIdentifier, "/c");
    ASSERT_TRUE(options);
    EXPECT_EQ(options->releaseName, "io.orvane.tavlo@1.4+120");
    EXPECT_EQ(options->cacheDirectoryPath, "/c/io.orvane.tavlo/FeedbackReporter");
    EXPECT_EQ(options->environment, "beta");

    auto withoutEndpoint = facts();
    withoutEndpoint.crashReportingDSN.reset();
    EXPECT_FALSE(FeedbackStartOptions::make(withoutEndpoint, "/c"));
    ManualClock clock;
    ManualMainQueue queue{clock};
    // Without an endpoint the factory gives null instead of a client that can't send, so a caller
    // has to check the result.
    EXPECT_EQ(CrashReportingFeedbackClient::make(
                  withoutEndpoint, "/c", std::make_unique<FakeFeedbackSDK>(), {queue, clock}),
              nullptr);
}

using namespace std::chrono_literals;
using Outcome = FeedbackSubmitOutcome;

class FeedbackClientTest : public testing::Test {
protected:
    FeedbackClientTest() {
        auto fake = std::make_unique<FakeFeedbackSDK>();
        // The raw pointer is taken before the move, because the client owns the fake from then on.
        // It dangles as soon as the client is reset.
        sdk = fake.get();
        client = CrashReportingFeedbackClient::make(facts(), "/c", std::move(fake), {queue, clock});
    }

    // Submits and records the answer, if any came.
    void send(bool reporterIsRunning) {
        client->submit(submission(), reporterIsRunning,
                       [this](Outcome outcome) { outcomes.push_back(outcome); });
    }
    // The outbox sends on: bytes move every `step` for `duration`.
    void uploadSlowly(std::chrono::milliseconds duration, std::chrono::milliseconds step) {
        // Progress goes up before each advance, so a check that runs inside the step sees
        // movement. Three minutes in steps of 20 s make nine rounds.
        for (auto elapsed = 0ms; elapsed < duration; elapsed += step) {
            ++sdk->progress;
            queue.advance(step);
        }
    }
    void deliver() {
        sdk->unsent = 0;
        ++sdk->progress;
        // Advancing by one whole check interval makes sure that a waiting run looks at the outbox
        // once more and finds it empty.
        queue.advance(CrashReportingFeedbackClient::kProgressCheckInterval);
    }

    ManualClock clock;
    // Order matters here: the queue is built on the clock, and the client, declared after both, is
    // destroyed before them.
    ManualMainQueue queue{clock};
    FakeFeedbackSDK *sdk = nullptr;
    std::unique_ptr<CrashReportingFeedbackClient> client;
    std::vector<Outcome> outcomes;
};

TEST_F(FeedbackClientTest, TheRunningReporterOnlyCapturesAndAnswersAtOnce) {
    send(true);
    // Neither "start" nor "close" may appear, since closing would end a reporter that this client
    // did not start.
    EXPECT_EQ(sdk->calls, (std::vector<std::string>{"capture"}));
    EXPECT_EQ(outcomes, (std::vector{Outcome::accepted}));
    ASSERT_EQ(sdk->captured.size(), 1U);
    EXPECT_EQ(sdk->captured.front(), submission());

    sdk->captureSucceeds = false;
    // A refused capture also answers from within submit, without any advance of the queue, and
    // opens no run.
    send(true);
    EXPECT_EQ(outcomes.back(), Outcome::failed);
    EXPECT_FALSE(client->isSending());
}

// A large screenshot on a slow line: the run lasts as long as the upload moves, well past the
// reporter's 2 s shutdown time, and the answer comes only when the outbox is empty.
TEST_F(FeedbackClientTest, AFeedbackOnlyRunWaitsWhileTheUploadMoves) {
    send(false);
    EXPECT_EQ(sdk->calls, (std::vector<std::string>{"start", "capture"}));
    EXPECT_EQ(*sdk->startedWith, client->startOptions());
    EXPECT_TRUE(outcomes.empty()); // the caller's thread goes on; the form shows "Sending…"

    // Each 20 s step is shorter than the stall limit and the three minutes stay below the run
    // limit, so neither may end the run.
    uploadSlowly(3min, 20s);
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(client->isSending());

    deliver();
    EXPECT_EQ(sdk->calls, (std::vector<std::string>{"start", "capture", "close"}));
    EXPECT_EQ(outcomes, (std::vector{Outcome::accepted}));
    EXPECT_FALSE(client->isSending());
    EXPECT_EQ(queue.runUntilIdle(), 0U); // no check left behind
}

TEST_F(FeedbackClientTest, AStuckUploadIsGivenUpAndKeptForTheNextRun) {
    send(false);
    // One second short of the limit the run must still be waiting. The next second reaches the
    // limit exactly and closes it.
    queue.advance(CrashReportingFeedbackClient::kStallLimit - 1s);
    EXPECT_TRUE(outcomes.empty());
    queue.advance(1s);
    // Closed without discarding: the outbox keeps it, and the form has nothing to send again.
    EXPECT_EQ(sdk->calls, (std::vector<std::string>{"start", "capture", "close"}));
    EXPECT_EQ(outcomes, (std::vector{Outcome::accepted}));

    // The next start sends what was kept first, with nothing new captured.
    client->sendKept();
    EXPECT_EQ(sdk->calls.back(), "start");
    // A run opened by sendKept ends through the same outbox check as a submission's run, though it
    // has no caller to answer.
    deliver();
    EXPECT_EQ(sdk->calls.back(), "close");
    EXPECT_FALSE(client->isSending());
}

TEST_F(FeedbackClientTest, EvenAMovingUploadEndsAtTheRunLimit) {
    send(false);
    // Moving every second keeps the stall limit out of play, so only the run limit can end this
    // run. The last second is then covered in four steps of 250 ms.
    uploadSlowly(CrashReportingFeedbackClient::kRunLimit - 1s, 1s);
    EXPECT_TRUE(outcomes.empty());
    uploadSlowly(1s, 250ms);
    EXPECT_EQ(outcomes, (std::vector{Outcome::accepted}));
    EXPECT_EQ(sdk->calls.back(), "close");
}

TEST_F(FeedbackClientTest, ASubmissionDuringARunJoinsItAndRestartsTheStallClock) {
    send(false);
    queue.advance(20s);
    send(false);
    EXPECT_EQ(sdk->calls, (std::vector<std::string>{"start", "capture", "capture"}));
    queue.advance(20s); // 40 s since the first, 20 s since the second
    EXPECT_TRUE(outcomes.empty());
    deliver();
    // Both callers are held until the shared run ends, then each gets its own answer. The reporter
    // is started once and closed once.
    EXPECT_EQ(outcomes, (std::vector{Outcome::accepted, Outcome::accepted}));
    EXPECT_EQ(sdk->calls.back(), "close");
}

TEST_F(FeedbackClientTest, FailuresAnswerAtOnceAndLeaveNoRun) {
    sdk->startSucceeds = false;
    send(false);
    // A failed start leaves nothing open, so neither a capture nor a close follows it.
    EXPECT_EQ(sdk->calls, (std::vector<std::string>{"start"}));
    EXPECT_EQ(outcomes, (std::vector{Outcome::failed}));

    sdk->startSucceeds = true;
    sdk->captureSucceeds = false;
    send(false);
    // The first "start" is left from the failed attempt above. This time the start worked, so the
    // failed capture has to be followed by a close.
    EXPECT_EQ(sdk->calls, (std::vector<std::string>{"start", "start", "capture", "close"}));
    EXPECT_EQ(outcomes.back(), Outcome::failed);
    EXPECT_FALSE(client->isSending());
}

TEST_F(FeedbackClientTest, QuittingMidRunClosesTheReporterAndKeepsTheFeedback) {
    send(false);
    // The counter is copied out first, because the fake is destroyed together with the client and
    // sdk can't be read after the reset.
    const auto closes = sdk->closes;
    client.reset();
    EXPECT_EQ(*closes, 1);
    // A waiting caller gets no answer on destruction: its callback is dropped, not called with a
    // failure.
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(queue.runUntilIdle(), 0U);
    queue.advance(CrashReportingFeedbackClient::kStallLimit); // the check went with the client
}

} // namespace
} // namespace tavlo
