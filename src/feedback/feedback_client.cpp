#include "feedback/feedback_client.h"

#include <utility>

namespace tavlo {

std::unique_ptr<CrashReportingFeedbackClient>
CrashReportingFeedbackClient::make(const DiagnosticsReleaseFacts &facts,
                                   const std::filesystem::path &cachesFolder,
                                   std::unique_ptr<FeedbackSDK> sdk) {
    auto options = FeedbackStartOptions::make(facts, cachesFolder);
    if (!options) {
        return nullptr;
    }
    return std::make_unique<CrashReportingFeedbackClient>(std::move(*options), std::move(sdk));
}

CrashReportingFeedbackClient::CrashReportingFeedbackClient(FeedbackStartOptions options,
                                                           std::unique_ptr<FeedbackSDK> sdk)
    : startOptions_(std::move(options)), sdk_(std::move(sdk)) {}

FeedbackSubmitOutcome CrashReportingFeedbackClient::submit(const FeedbackSubmission &submission,
                                                           bool reporterIsRunning) {
    if (reporterIsRunning) {
        // The running reporter keeps what it took and retries it; it is neither flushed nor closed.
        return sdk_->capture(submission) ? FeedbackSubmitOutcome::accepted
                                         : FeedbackSubmitOutcome::failed;
    }
    if (!sdk_->start(startOptions_)) {
        return FeedbackSubmitOutcome::failed;
    }
    const bool captured = sdk_->capture(submission);
    // The reporter closes right after, so only what left within the flush counts as sent.
    const bool delivered = sdk_->flush(startOptions_.shutdownTimeInterval);
    if (!captured || !delivered) {
        sdk_->discardPending();
    }
    sdk_->close();
    return captured && delivered ? FeedbackSubmitOutcome::accepted : FeedbackSubmitOutcome::failed;
}

} // namespace tavlo
