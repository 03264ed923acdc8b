/*
 * Checks when a DiagnosticsFlow has a crash reporter and when it deletes reports left on disk. The
 * fixture supplies a temporary folder, a manual clock and queue, and a consent store over
 * in-memory defaults. A test that needs consent must give it before makeFlow, because building the
 * flow already deletes waiting reports when consent is absent. The last test covers
 * withEnvironmentCrashDSN, which chooses between a DSN in the build's table and one from the
 * environment.
 */
#include "app/diagnostics_flow.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "analytics/telemetry_consent_store.h"
#include "debug_log/debug_log.h"
#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "support/temporary_folder.h"

namespace tavlo {
namespace {

ReleaseMetadata metadata(std::optional<std::string> dsn) {
    ReleaseMetadata release;
    release.version = "1.0.0";
    release.build = 3;
    release.crashReportingDSN = std::move(dsn);
    return release;
}

class DiagnosticsFlowTest : public ::testing::Test {
protected:
    std::unique_ptr<DiagnosticsFlow> makeFlow(const ReleaseMetadata &release,
                                              bool preview = false) {
        return std::make_unique<DiagnosticsFlow>(
            DiagnosticsFlow::Dependencies{clock, mainQueue, hub, log, consent},
            DiagnosticsFlow::Configuration{release, preview, folder.path()});
    }
    void leaveReports() {
        folder.write("CrashReporter/00000000000000000001.envelope", "{}\n");
        folder.write("CrashReporter/42-1.crash", "record");
    }
    // True while either file remains, so false proves that both are gone, while true proves only
    // that at least one survived.
    [[nodiscard]] bool reportsLeft() const {
        return std::filesystem::exists(folder.path() / "CrashReporter" / "42-1.crash") ||
               std::filesystem::exists(folder.path() / "CrashReporter" /
                                       "00000000000000000001.envelope");
    }

    TemporaryFolder folder;
    // The clock comes before the queue and the log, and defaults before consent: members are
    // initialised in declaration order, and the later ones are built from the earlier ones.
    ManualClock clock;
    ManualMainQueue mainQueue{clock};
    NotificationHub hub;
    DebugLog log{clock};
    InMemoryUserDefaults defaults;
    TelemetryConsentStore consent{defaults};
};

TEST_F(DiagnosticsFlowTest, WithoutAnEndpointOrInAPreviewThereIsNoReporterButASession) {
    // Consent is on so that it can't be the cause of the missing reporter: the first pair lacks a
    // DSN, the second has one but is a preview.
    consent.setDiagnosticDataEnabled(true);
    for (const auto &[release, preview] : {std::pair{metadata(std::nullopt), false},
                                           std::pair{metadata("https://k@example.com/1"), true}}) {
        auto flow = makeFlow(release, preview);
        EXPECT_EQ(flow->reporter(), nullptr);
        EXPECT_EQ(flow->diagnosticsClient(), nullptr);
        EXPECT_FALSE(flow->isReporting());
        flow->session().start(); // inert
        EXPECT_FALSE(flow->isReporting());
    }
}

TEST_F(DiagnosticsFlowTest, WithoutConsentAnEarlierRunsReportsAreDeletedAtStart) {
    leaveReports();
    auto flow = makeFlow(metadata(std::nullopt));
    // The consent store was never written, which counts as no consent. The deletion doesn't wait
    // for session().start().
    EXPECT_FALSE(reportsLeft());
    EXPECT_EQ(flow->reporterDirectory(), folder.path() / "CrashReporter");
    EXPECT_EQ(flow->feedbackReporterDirectory(), folder.path() / "FeedbackReporter");
}

TEST_F(DiagnosticsFlowTest, WithdrawingConsentDeletesWhatWaits) {
    consent.setDiagnosticDataEnabled(true);
    leaveReports();
    auto flow = makeFlow(metadata(std::nullopt));
    EXPECT_TRUE(reportsLeft()) << "kept while the user consents";
    // The flow is still alive and reacts within this call; the manual queue needs no turn first.
    consent.setDiagnosticDataEnabled(false);
    EXPECT_FALSE(reportsLeft());
}

TEST(WithEnvironmentCrashDSN, OnlyABuildWithoutADSNTakesTheEnvironments) {
    const auto with = [](std::string dsn) {
        return InfoDictionary{{std::string(ReleaseMetadata::kCrashDSNKey), std::move(dsn)}};
    };
    const auto dsnOf = [](const InfoDictionary &info) {
        return std::get<std::string>(info.at(std::string(ReleaseMetadata::kCrashDSNKey)));
    };
    EXPECT_EQ(dsnOf(withEnvironmentCrashDSN(with(""), "https://e@h/1")), "https://e@h/1");
    EXPECT_EQ(dsnOf(withEnvironmentCrashDSN(with("https://b@h/2"), "https://e@h/1")),
              "https://b@h/2");
    EXPECT_EQ(dsnOf(withEnvironmentCrashDSN(with(""), std::nullopt)), "");
    // A table without the key gains it; otherwise at() in dsnOf would throw.
    EXPECT_EQ(dsnOf(withEnvironmentCrashDSN({}, "https://e@h/1")), "https://e@h/1");
}

} // namespace
} // namespace tavlo
