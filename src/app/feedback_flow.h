#pragma once

#include <memory>

#include "app/release_metadata.h"
#include "feedback/feedback_client.h"

namespace tavlo {

class DiagnosticsFlow;

// Feedback as the composition root holds it: the feedback client over the process's crash
// reporter (outside a preview run, with a crash-reporting endpoint), and the choice of road for
// each submission: through the reporter while it runs for diagnostics, else a feedback-only run.
// Main thread.
class FeedbackFlow {
public:
    FeedbackFlow(DiagnosticsFlow &diagnostics, const ReleaseMetadata &releaseMetadata,
                 bool isPreviewRun);
    FeedbackFlow(const FeedbackFlow &) = delete;
    FeedbackFlow &operator=(const FeedbackFlow &) = delete;

    // Without a client there is nowhere to send to, and the tray's "Send Feedback…" stays off.
    [[nodiscard]] bool hasClient() const { return client_ != nullptr; }
    [[nodiscard]] CrashReportingFeedbackClient *client() { return client_.get(); }
    // Blocks for up to the reporter's shutdown time in a feedback-only run.
    [[nodiscard]] FeedbackSubmitOutcome submit(const FeedbackSubmission &submission);

private:
    DiagnosticsFlow &diagnostics_;
    std::unique_ptr<CrashReportingFeedbackClient> client_;
};

} // namespace tavlo
