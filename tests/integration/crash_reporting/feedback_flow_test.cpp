// Feedback as the program holds it, against a local server: the feedback-only runs have a reporter
// of their own next to the process's diagnostics reporter.
#include "app/feedback_flow.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "analytics/telemetry_consent_store.h"
#include "app/diagnostics_flow.h"
#include "debug_log/debug_log.h"
#include "diagnostics/reporter/envelope.h"
#include "foundation/file_io.h"
#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "support/local_http_server.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "support/temporary_folder.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

constexpr const char *kEnvelopePath = "/api/42/envelope/";

class FeedbackFlowTest : public ::testing::Test {
protected:
    FeedbackFlowTest() {
        server.route(kEnvelopePath, {200, {}, "{}"});
        release.version = "1.0.0";
        release.build = 3;
        release.crashReportingDSN = dsn();
    }

    [[nodiscard]] std::string dsn() const {
        return "http://publickey@127.0.0.1:" + std::to_string(server.port()) + "/42";
    }
    void makeFlows() {
        diagnostics = std::make_unique<DiagnosticsFlow>(
            DiagnosticsFlow::Dependencies{clock, mainQueue, hub, log, consent},
            DiagnosticsFlow::Configuration{release, false, folder.path()});
        feedback = std::make_unique<FeedbackFlow>(
            *diagnostics, FeedbackFlow::Dependencies{clock, mainQueue, log}, release, false);
    }
    [[nodiscard]] std::filesystem::path feedbackFolder() const {
        return folder.path() / "FeedbackReporter";
    }
    [[nodiscard]] bool holdsEnvelopes(const std::filesystem::path &directory) const {
        std::error_code error;
        for (const auto &file : std::filesystem::directory_iterator(directory, error)) {
            if (file.path().extension() == ".envelope") {
                return true;
            }
        }
        return false;
    }
    // Runs the main queue, in its own time, until `done` holds or a few real seconds passed.
    template <typename Condition> bool runUntil(Condition done) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
            mainQueue.advance(250ms);
        }
        return done();
    }
    [[nodiscard]] std::vector<std::string> receivedTypes() const {
        std::vector<std::string> types;
        for (const auto &request : server.requests()) {
            if (const auto envelope = Envelope::parse(request.body)) {
                types.push_back(envelope->items.front().header["type"].get<std::string>());
            }
        }
        return types;
    }

    LocalHttpServer server;
    TemporaryFolder folder;
    ManualClock clock;
    ManualMainQueue mainQueue{clock};
    NotificationHub hub;
    DebugLog log{clock};
    InMemoryUserDefaults defaults;
    TelemetryConsentStore consent{defaults};
    ReleaseMetadata release;
    std::unique_ptr<DiagnosticsFlow> diagnostics;
    std::unique_ptr<FeedbackFlow> feedback;
};

FeedbackSubmission submission(std::string message) {
    FeedbackSubmission value;
    value.category = FeedbackCategory::bug;
    value.message = std::move(message);
    return value;
}

// A feedback-only run that gave up (or a quit mid-upload) kept the feedback; the next start sends
// it without consent to diagnostic data, and nothing else.
TEST_F(FeedbackFlowTest, WhatAnEarlierRunKeptGoesOutAtStart) {
    ASSERT_TRUE(createPrivateDirectories(feedbackFolder()));
    const auto kept =
        Envelope{{{"dsn", dsn()}}, {{{{"type", "feedback"}}, R"({"message":"kept"})"}}}.serialize();
    folder.write("FeedbackReporter/00000000000000000001.envelope", kept);
    makeFlows();
    EXPECT_TRUE(runUntil([&] { return !holdsEnvelopes(feedbackFolder()); }));
    EXPECT_EQ(receivedTypes(), (std::vector<std::string>{"feedback"}));
    EXPECT_FALSE(feedback->client()->isSending());
}

// Consent given while a feedback-only run sends: the diagnostics reporter starts on its own, and
// the feedback still leaves through its run.
TEST_F(FeedbackFlowTest, ConsentGivenWhileAFeedbackOnlyRunSendsMeetsNothingOfIt) {
    server.route(kEnvelopePath, {200, {}, "{}", 300ms});
    makeFlows();
    std::vector<FeedbackSubmitOutcome> outcomes;
    feedback->submit(submission("slow"),
                     [&](FeedbackSubmitOutcome outcome) { outcomes.push_back(outcome); });
    EXPECT_TRUE(outcomes.empty());
    ASSERT_TRUE(feedback->client()->isSending());

    consent.setDiagnosticDataEnabled(true);
    EXPECT_TRUE(diagnostics->isReporting());
    EXPECT_TRUE(runUntil([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes, (std::vector{FeedbackSubmitOutcome::accepted}));
    EXPECT_FALSE(holdsEnvelopes(feedbackFolder()));
    EXPECT_TRUE(diagnostics->reporter()->isRunning()); // the run's close left it alone

    // Now the feedback goes through the diagnostics reporter, answered at once.
    feedback->submit(submission("quick"),
                     [&](FeedbackSubmitOutcome outcome) { outcomes.push_back(outcome); });
    EXPECT_EQ(outcomes.size(), 2U);
    EXPECT_FALSE(feedback->client()->isSending());
}

} // namespace
} // namespace tavlo
