/*
 * Sets up sending feedback over what the diagnostics flow already holds, and passes submissions on
 * to the client. The constructor takes the diagnostics reporter and uploader, adds a second
 * reporter with its own directory, and joins the two behind one local adapter that picks a
 * reporter at each capture. When a precondition is missing it returns early and the client stays
 * null, which submit answers with a failure. The diagnostics flow is held by reference and asked
 * again on each submission, so it must outlive this object.
 */
#include "app/feedback_flow.h"

#include "app/app_paths.h"
#include "app/diagnostics_flow.h"
#include "feedback/crash_reporting_feedback_adapter.h"

namespace tavlo {

namespace {

// A directory that is missing or cannot be opened sets the error code and yields an end iterator,
// so the loop is skipped and the answer is false, as for an empty one.
bool holdsEnvelopes(const std::filesystem::path &directory) {
    std::error_code error;
    for (const auto &file : std::filesystem::directory_iterator(directory, error)) {
        if (file.path().extension() == EnvelopeOutbox::kExtension) {
            return true;
        }
    }
    return false;
}

} // namespace

FeedbackFlow::FeedbackFlow(DiagnosticsFlow &diagnostics, Dependencies dependencies,
                           const ReleaseMetadata &releaseMetadata, bool isPreviewRun)
    : diagnostics_(diagnostics) {
    auto *reporter = diagnostics.reporter();
    auto *uploader = diagnostics.uploader();
    if (isPreviewRun || reporter == nullptr || uploader == nullptr) {
        return;
    }
    const DiagnosticsReleaseFacts facts{releaseMetadata.crashReportingDSN,
                                        std::string(AppPaths::kBundleIdentifier),
                                        releaseMetadata.version, releaseMetadata.build,
                                        std::string(rawValue(releaseMetadata.channel))};
    // The options start from the parent of the reporter's directory; the cache directory is
    // replaced below in any case.
    auto options = FeedbackStartOptions::make(facts, diagnostics.reporterDirectory().parent_path());
    if (!options) {
        return;
    }
    // The feedback-only reporter keeps its files beside the diagnostics reporter's, apart from
    // them.
    options->cacheDirectoryPath = diagnostics.feedbackReporterDirectory().string();
    feedbackReporter_ = std::make_unique<CrashReporter>(CrashReporter::Services{
        *uploader, dependencies.clock, nullptr, nullptr, &dependencies.debugLog});
    // The process's reporter takes feedback while it runs for diagnostics; the other runs only
    // for feedback.
    struct Road final : FeedbackSDK {
        Road(DiagnosticsFlow &diagnostics, CrashReporter &diagnosticsReporter,
             CrashReporter &feedbackReporter)
            : diagnostics(diagnostics), throughDiagnostics(diagnosticsReporter),
              feedbackOnly(feedbackReporter) {}
        bool start(const FeedbackStartOptions &options) override {
            return feedbackOnly.start(options);
        }
        // The road is chosen at the moment of capture, so a change of consent after construction
        // takes effect with the next submission.
        bool capture(const FeedbackSubmission &submission) override {
            return diagnostics.isReporting() ? throughDiagnostics.capture(submission)
                                             : feedbackOnly.capture(submission);
        }
        // Unsent items, progress and closing concern the feedback-only reporter alone; closing
        // here leaves the diagnostics reporter running.
        bool hasUnsent() const override { return feedbackOnly.hasUnsent(); }
        std::uint64_t deliveryProgress() const override { return feedbackOnly.deliveryProgress(); }
        void close() override { feedbackOnly.close(); }

        DiagnosticsFlow &diagnostics;
        CrashReportingFeedbackAdapter throughDiagnostics;
        CrashReportingFeedbackAdapter feedbackOnly;
    };
    client_ = std::make_unique<CrashReportingFeedbackClient>(
        std::move(*options), std::make_unique<Road>(diagnostics, *reporter, *feedbackReporter_),
        CrashReportingFeedbackClient::Services{dependencies.mainQueue, dependencies.clock});
    // Asking the disk first avoids starting a run when an earlier one left no envelope behind.
    if (holdsEnvelopes(diagnostics.feedbackReporterDirectory())) {
        client_->sendKept();
    }
}

FeedbackFlow::~FeedbackFlow() {
    // The client closes a run still going before its reporter goes.
    client_.reset();
    feedbackReporter_.reset();
}

void FeedbackFlow::submit(const FeedbackSubmission &submission, FeedbackClient::Completion done) {
    // The completion runs before submit returns here, so a caller must be ready for an answer
    // during its own call.
    if (!client_) {
        done(FeedbackSubmitOutcome::failed);
        return;
    }
    client_->submit(submission, diagnostics_.isReporting(), std::move(done));
}

} // namespace tavlo
