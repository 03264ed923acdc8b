#include "app/feedback_flow.h"

#include "app/app_paths.h"
#include "app/diagnostics_flow.h"
#include "feedback/crash_reporting_feedback_adapter.h"

namespace tavlo {

FeedbackFlow::FeedbackFlow(DiagnosticsFlow &diagnostics, const ReleaseMetadata &releaseMetadata,
                           bool isPreviewRun)
    : diagnostics_(diagnostics) {
    auto *reporter = diagnostics.reporter();
    if (isPreviewRun || reporter == nullptr) {
        return;
    }
    const DiagnosticsReleaseFacts facts{releaseMetadata.crashReportingDSN,
                                        std::string(AppPaths::kBundleIdentifier),
                                        releaseMetadata.version, releaseMetadata.build,
                                        std::string(rawValue(releaseMetadata.channel))};
    auto options = FeedbackStartOptions::make(facts, diagnostics.reporterDirectory().parent_path());
    if (!options) {
        return;
    }
    // The feedback-only reporter keeps its files beside the diagnostics reporter's, apart from
    // them.
    options->cacheDirectoryPath = diagnostics.feedbackReporterDirectory().string();
    client_ = std::make_unique<CrashReportingFeedbackClient>(
        std::move(*options), std::make_unique<CrashReportingFeedbackAdapter>(*reporter));
}

FeedbackSubmitOutcome FeedbackFlow::submit(const FeedbackSubmission &submission) {
    if (!client_) {
        return FeedbackSubmitOutcome::failed;
    }
    return client_->submit(submission, diagnostics_.isReporting());
}

} // namespace tavlo
