/*
 * Stands between the session and the reporter SDK, passing calls on only between start() and
 * stop(). It keeps the start options for its whole life, so it can be started again after a stop,
 * and takes from them the release facts added to each report.
 */
#include "diagnostics/diagnostics_client.h"

#include <utility>

#include "diagnostics/crash_report_filters.h"

namespace tavlo {

// Returns null when the facts hold no endpoint; the SDK object passed in is then destroyed without
// being started.
std::unique_ptr<CrashReportingDiagnosticsClient>
CrashReportingDiagnosticsClient::make(const DiagnosticsReleaseFacts &facts,
                                      std::unique_ptr<DiagnosticsSDK> sdk, const Clock &clock) {
    auto options = DiagnosticsStartOptions::make(facts);
    if (!options) {
        return nullptr;
    }
    return std::make_unique<CrashReportingDiagnosticsClient>(std::move(*options), std::move(sdk),
                                                             clock);
}

CrashReportingDiagnosticsClient::CrashReportingDiagnosticsClient(
    DiagnosticsStartOptions options, std::unique_ptr<DiagnosticsSDK> sdk, const Clock &clock)
    : startOptions_(std::move(options)), sdk_(std::move(sdk)), clock_(clock) {}

void CrashReportingDiagnosticsClient::start() {
    if (isStarted_) {
        return;
    }
    sdk_->start(startOptions_);
    sdk_->startSession();
    isStarted_ = true;
}

void CrashReportingDiagnosticsClient::stop() {
    if (!isStarted_) {
        return;
    }
    sdk_->endSession();
    // Can hold up the calling thread for up to the configured time, 2000 ms by default, and has to
    // come before the reporter is closed.
    sdk_->flush(startOptions_.shutdownTimeInterval);
    sdk_->close();
    isStarted_ = false;
}

void CrashReportingDiagnosticsClient::addBreadcrumb(DiagnosticEvent event) {
    if (!isStarted_) {
        return;
    }
    // The time is that of this call, not the date of the debug event behind it.
    sdk_->addBreadcrumb(makeBreadcrumb(event, clock_.now()));
}

void CrashReportingDiagnosticsClient::capture(const DiagnosticsError &error,
                                              const std::string &feature,
                                              const DiagnosticsContext &context) {
    if (!isStarted_) {
        return;
    }
    // Only diagnostic events have a raw value to group by, for example {"tavlo",
    // "insert.aborted"}; a disabled tap is sent without a fingerprint.
    std::optional<std::vector<std::string>> fingerprint;
    if (const auto *event = std::get_if<DiagnosticEvent>(&error)) {
        fingerprint = std::vector<std::string>{"tavlo", std::string(rawValue(*event))};
    }
    const DiagnosticsTags tags{{"feature", feature}, {"channel", startOptions_.channel}};
    auto programContext = context;
    // Written after the caller's entries, so these four keys win over equal names, while others
    // such as "code" or "reason" are kept.
    programContext["feature"] = feature;
    programContext["channel"] = startOptions_.channel;
    programContext["build"] = startOptions_.dist;
    programContext["environment"] = startOptions_.environment;
    sdk_->capture(error, tags, {{"tavlo", std::move(programContext)}}, fingerprint);
}

} // namespace tavlo
