#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/release_metadata.h"
#include "diagnostics/diagnostic_data_session.h"
#include "diagnostics/diagnostics_client.h"
#include "diagnostics/reporter/crash_capturing.h"
#include "diagnostics/reporter/crash_reporter.h"
#include "diagnostics/reporter/envelope_uploading.h"

namespace tavlo {

class Clock;
class DebugLog;
class MainQueue;
class NotificationHub;
class TelemetryConsentStore;

// Crash and error reporting as the composition root holds it: the process's one reporter (outside
// a preview run, with a crash-reporting endpoint), the diagnostics client over it, and the
// diagnostic-data session, which exists in every run and follows the consent store. Without
// consent at start, what an earlier run left unsent is deleted first. Main thread.
class DiagnosticsFlow {
public:
    static constexpr const char *kReporterFolder = "CrashReporter";
    static constexpr const char *kFeedbackReporterFolder = "FeedbackReporter";

    struct Dependencies {
        const Clock &clock;
        MainQueue &mainQueue;
        NotificationHub &notifications;
        DebugLog &debugLog;
        TelemetryConsentStore &consent;
    };
    struct Configuration {
        const ReleaseMetadata &releaseMetadata;
        bool isPreviewRun = false;
        // $XDG_CACHE_HOME/io.orvane.tavlo; absent: the reporter's own default.
        std::optional<std::filesystem::path> cacheDirectory;
    };

    DiagnosticsFlow(Dependencies dependencies, const Configuration &configuration);
    DiagnosticsFlow(const DiagnosticsFlow &) = delete;
    DiagnosticsFlow &operator=(const DiagnosticsFlow &) = delete;
    ~DiagnosticsFlow();

    [[nodiscard]] DiagnosticDataSession &session() { return *session_; }
    // Absent without an endpoint and in a preview run.
    [[nodiscard]] CrashReporter *reporter() { return reporter_.get(); }
    // The uploads of every reporter of the process; present with the reporter.
    [[nodiscard]] EnvelopeUploading *uploader() { return uploader_.get(); }
    [[nodiscard]] DiagnosticsClient *diagnosticsClient() { return client_.get(); }
    // Whether the reporter runs for diagnostics now (feedback then goes through it).
    [[nodiscard]] bool isReporting() const { return client_ && client_->isStarted(); }
    [[nodiscard]] const std::filesystem::path &reporterDirectory() const { return directory_; }
    [[nodiscard]] const std::filesystem::path &feedbackReporterDirectory() const {
        return feedbackDirectory_;
    }

    // At quit: the session ends, flushes for up to 2 seconds and closes the reporter.
    void handleWillTerminate();

private:
    TelemetryConsentStore &consent_;
    std::filesystem::path directory_;
    std::filesystem::path feedbackDirectory_;
    std::unique_ptr<EnvelopeUploading> uploader_;
    std::unique_ptr<CrashCapturing> crashCapture_;
    std::unique_ptr<CrashReporter> reporter_;
    std::unique_ptr<CrashReportingDiagnosticsClient> client_;
    std::unique_ptr<DiagnosticDataSession> session_;
};

// The info table with the crash-reporting DSN taken from `environmentDSN` (the environment's
// TAVLO_CRASH_DSN, read at start) when the build carries none: tests run a build made without one
// against a local server. A build that carries a DSN always keeps it.
[[nodiscard]] InfoDictionary withEnvironmentCrashDSN(InfoDictionary info,
                                                     std::optional<std::string> environmentDSN);
inline constexpr std::string_view kCrashDSNVariable = "TAVLO_CRASH_DSN";

} // namespace tavlo
