#include "diagnostics/diagnostic_data_session.h"

#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "support/fake_diagnostics_sdk.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;
using Level = DebugEvent::Level;

struct SessionFixture {
    ManualClock clock;
    ManualMainQueue queue{clock};
    NotificationHub notifications;
    DebugLog log{clock};
    FakeDiagnosticsSDK *sdk = nullptr;
    std::unique_ptr<CrashReportingDiagnosticsClient> client;
    std::unique_ptr<DiagnosticDataSession> session;

    explicit SessionFixture(bool consent) {
        auto fake = std::make_unique<FakeDiagnosticsSDK>();
        sdk = fake.get();
        client = CrashReportingDiagnosticsClient::make(
            {"https://key@reports.invalid/1", "io.orvane.tavlo", "1.0", 3, "beta"}, std::move(fake),
            clock);
        session = std::make_unique<DiagnosticDataSession>(consent, client.get(), notifications, log,
                                                          clock, queue);
    }

    [[nodiscard]] std::vector<std::string> breadcrumbMessages() const {
        std::vector<std::string> messages;
        for (const auto &crumb : sdk->breadcrumbs) {
            messages.push_back(crumb.message.value_or(""));
        }
        return messages;
    }
    [[nodiscard]] std::vector<std::string> reportedCodes() const {
        std::vector<std::string> codes;
        for (const auto &capture : sdk->captures) {
            const auto &context = capture.contexts.at("tavlo");
            codes.push_back(context.count("code") ? context.at("code")
                                                  : "tap:" + context.at("reason"));
        }
        return codes;
    }
};

TEST(DiagnosticDataSession, ForwardsNothingUntilConsentIsGiven) {
    SessionFixture f(false);
    f.log.record("tap.start");
    EXPECT_TRUE(f.sdk->calls.empty());
    f.session->applyDiagnosticDataConsent(true);
    f.log.record("tap.start");
    f.log.record("trigger.start"); // not a diagnostic event
    EXPECT_EQ(f.breadcrumbMessages(),
              (std::vector<std::string>{"diagnostics.started", "tap.start"}));
}

TEST(DiagnosticDataSession, ReportsEachErrorKindAtMostEveryThreeHundredSeconds) {
    SessionFixture f(true);
    f.log.record("data.usageSaveFailed", Level::error);
    f.clock.advance(10s);
    f.log.record("data.usageSaveFailed", Level::error);
    f.log.record("data.historySaveFailed", Level::error);
    f.clock.advance(290s); // exactly 300 s after the first report
    f.log.record("data.usageSaveFailed", Level::error);
    f.log.record("tap.restartRequested", Level::error);
    EXPECT_EQ(f.reportedCodes(),
              (std::vector<std::string>{"data.usageSaveFailed", "data.historySaveFailed",
                                        "data.usageSaveFailed", "tap.restartRequested"}));
    EXPECT_EQ(f.breadcrumbMessages().size(), 6u); // started + five events
}

TEST(DiagnosticDataSession, ForgetsTheThrottleWhenConsentIsWithdrawn) {
    SessionFixture f(true);
    f.log.record("insert.result", Level::error, {{"result", "aborted"}});
    f.session->applyDiagnosticDataConsent(false);
    EXPECT_FALSE(f.client->isStarted());
    f.log.record("insert.result", Level::error, {{"result", "aborted"}});
    f.session->applyDiagnosticDataConsent(true);
    f.log.record("insert.result", Level::error, {{"result", "aborted"}});
    EXPECT_EQ(f.reportedCodes(), (std::vector<std::string>{"insert.aborted", "insert.aborted"}));
}

TEST(DiagnosticDataSession, ReportsADisabledTapWithAKnownReasonOnceEveryThreeHundredSeconds) {
    SessionFixture f(false);
    f.notifications.keystrokeTapWasDisabled.notify("timeout"); // not reporting: no throttle entry
    f.session->applyDiagnosticDataConsent(true);
    f.notifications.keystrokeTapWasDisabled.notify("cosmic rays");
    f.notifications.keystrokeTapWasDisabled.notify("user input");
    f.clock.advance(300s);
    f.notifications.keystrokeTapWasDisabled.notify("user input");
    EXPECT_EQ(f.reportedCodes(), (std::vector<std::string>{"tap:unknown", "tap:user input"}));
    f.session->reportTapDisabled(std::nullopt);
    EXPECT_EQ(f.sdk->captures.size(), 2u);
}

TEST(DiagnosticDataSession, DropsBackgroundEventsThatArriveAfterAStop) {
    SessionFixture f(true);
    std::thread([&] { f.log.record("tap.stop"); }).join();
    f.session->applyDiagnosticDataConsent(false);
    f.session->applyDiagnosticDataConsent(true);
    f.queue.runUntilIdle();
    EXPECT_EQ(f.breadcrumbMessages(),
              (std::vector<std::string>{"diagnostics.started", "diagnostics.started"}));

    std::thread([&] { f.log.record("tap.stop"); }).join();
    f.queue.runUntilIdle();
    EXPECT_EQ(f.breadcrumbMessages().back(), "tap.stop");
}

TEST(DiagnosticDataSession, StopsTheReporterAtQuit) {
    SessionFixture f(true);
    f.session->handleWillTerminate();
    EXPECT_EQ(f.sdk->calls, (std::vector<std::string>{"start", "startSession", "addBreadcrumb",
                                                      "endSession", "flush", "close"}));
}

TEST(DiagnosticDataSession, StaysInertWithoutAClient) {
    ManualClock clock;
    ManualMainQueue queue(clock);
    NotificationHub notifications;
    DebugLog log(clock);
    DiagnosticDataSession session(true, nullptr, notifications, log, clock, queue);
    log.record("data.usageSaveFailed", Level::error);
    notifications.keystrokeTapWasDisabled.notify("timeout");
    EXPECT_FALSE(session.shouldReport("data.usageSaveFailed"));
    session.stop();
    EXPECT_EQ(queue.runUntilIdle(), 0u);
}

} // namespace
} // namespace tavlo
