/*
 * Translates the diagnostics interface into calls on a borrowed crash reporter. The identity and
 * cache folder given at construction are joined with the caller's options in start, which hands
 * the reporter one complete options value, filters included. From then on the other operations go
 * straight through, except capture, which first reduces a diagnostics error to an exception name,
 * a value and a scope. No call is queued or remembered here, so ordering and state are the
 * reporter's business.
 */
#include "diagnostics/reporter/crash_reporting_diagnostics_adapter.h"

#include <utility>

namespace tavlo {

CrashReportingDiagnosticsAdapter::CrashReportingDiagnosticsAdapter(
    CrashReporter &reporter, CrashReportIdentity identity, std::filesystem::path cacheDirectory)
    : reporter_(reporter), identity_(std::move(identity)),
      cacheDirectory_(std::move(cacheDirectory)) {}

ReporterOptions
CrashReportingDiagnosticsAdapter::configure(const DiagnosticsStartOptions &options,
                                            const CrashReportIdentity &identity,
                                            const std::filesystem::path &cacheDirectory) {
    ReporterOptions configured;
    configured.dsn = options.dsn;
    configured.releaseName = options.releaseName;
    configured.dist = options.dist;
    configured.environment = options.environment;
    configured.cacheDirectory = cacheDirectory;
    configured.feedbackDirectory = cacheDirectory / kFeedbackFolder;
    configured.shutdownTimeInterval = options.shutdownTimeInterval;
    configured.sendsPersonalData = options.sendsPersonalData;
    configured.crashHandlerEnabled = options.crashHandlerEnabled;
    configured.automaticSessionsEnabled = options.automaticSessionsEnabled;
    configured.hangDetectionEnabled = options.hangDetectionEnabled;
    configured.hangThreshold = options.hangThreshold;
    configured.maximumBreadcrumbs = kMaximumBreadcrumbs;
    configured.tracesSampleRate = options.tracingSampleRate;
    configured.beforeBreadcrumb = [](const CrashReportBreadcrumb &breadcrumb) {
        return filterBreadcrumb(breadcrumb);
    };
    // The identity is captured by copy, because the parameter is only a reference and the reporter
    // keeps this callback after configure has returned.
    configured.beforeSend = [identity](CrashReport report) {
        return std::optional<CrashReport>(scrub(std::move(report), identity));
    };
    return configured;
}

// Identity and cache folder are fixed for the adapter's lifetime, so a second start can differ
// only in the options passed in.
void CrashReportingDiagnosticsAdapter::start(const DiagnosticsStartOptions &options) {
    reporter_.start(configure(options, identity_, cacheDirectory_));
}

void CrashReportingDiagnosticsAdapter::startSession() { reporter_.startSession(); }

void CrashReportingDiagnosticsAdapter::addBreadcrumb(const CrashReportBreadcrumb &breadcrumb) {
    reporter_.addBreadcrumb(breadcrumb);
}

void CrashReportingDiagnosticsAdapter::capture(
    const DiagnosticsError &error, const DiagnosticsTags &tags,
    const std::map<std::string, DiagnosticsContext> &contexts,
    const std::optional<std::vector<std::string>> &fingerprint) {
    CrashReportException exception;
    // The error is a variant, and get_if gives null when it holds something other than a
    // DiagnosticEvent. No stack is collected in either case, so the frames stay empty.
    if (const auto *event = std::get_if<DiagnosticEvent>(&error)) {
        exception = {"DiagnosticEvent", std::string(rawValue(*event)), {}};
    } else {
        exception = {"KeystrokeTapDisabled", "", {}};
    }
    ReportScope scope;
    scope.tags = tags;
    for (const auto &[name, entries] : contexts) {
        // Indexing creates the context before its entries are copied, so a context without entries
        // still reaches the reporter, as an empty one.
        auto &context = scope.contexts[name];
        for (const auto &[key, value] : entries) {
            context[key] = value;
        }
    }
    scope.fingerprint = fingerprint;
    reporter_.captureError(exception, scope);
}

void CrashReportingDiagnosticsAdapter::endSession() { reporter_.endSession(); }

// The interface returns nothing, so the reporter's result is dropped explicitly and callers cannot
// learn the outcome of the flush.
void CrashReportingDiagnosticsAdapter::flush(std::chrono::milliseconds timeout) {
    (void)reporter_.flush(timeout);
}

void CrashReportingDiagnosticsAdapter::close() { reporter_.close(); }

} // namespace tavlo
