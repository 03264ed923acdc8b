#pragma once

#include <filesystem>

#include "diagnostics/crash_report_filters.h"
#include "diagnostics/diagnostics_client.h"
#include "diagnostics/reporter/crash_reporter.h"

namespace tavlo {

// The diagnostics side of the reporter: each operation is one reporter call. The reporter is the
// process's one; the adapter only borrows it. Main thread.
class CrashReportingDiagnosticsAdapter final : public DiagnosticsSDK {
public:
    // The user's feedback waits in this folder under the cache folder, apart from the reports.
    static constexpr const char *kFeedbackFolder = "Feedback";

    CrashReportingDiagnosticsAdapter(CrashReporter &reporter, CrashReportIdentity identity,
                                     std::filesystem::path cacheDirectory);

    // The reporter's options for a diagnostics start: endpoint, release, dist, environment, cache
    // folder and its feedback folder, shutdown time, personal data, the crash handler and hang detection with its
    // threshold, 50 breadcrumbs, the traces sample rate, and the two filters (the scrub with this
    // process's identity as the before-send filter).
    [[nodiscard]] static ReporterOptions configure(const DiagnosticsStartOptions &options,
                                                   const CrashReportIdentity &identity,
                                                   const std::filesystem::path &cacheDirectory);

    void start(const DiagnosticsStartOptions &options) override;
    void startSession() override;
    void addBreadcrumb(const CrashReportBreadcrumb &breadcrumb) override;
    void capture(const DiagnosticsError &error, const DiagnosticsTags &tags,
                 const std::map<std::string, DiagnosticsContext> &contexts,
                 const std::optional<std::vector<std::string>> &fingerprint) override;
    void endSession() override;
    void flush(std::chrono::milliseconds timeout) override;
    void close() override;

private:
    CrashReporter &reporter_;
    const CrashReportIdentity identity_;
    const std::filesystem::path cacheDirectory_;
};

} // namespace tavlo
