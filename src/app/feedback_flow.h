#pragma once

#include <memory>

#include "app/release_metadata.h"
#include "diagnostics/reporter/crash_reporter.h"
#include "feedback/feedback_client.h"

namespace tavlo {

class Clock;
class DebugLog;
class DiagnosticsFlow;
class MainQueue;

// Feedback as the composition root holds it (outside a preview run, with a crash-reporting
// endpoint): the feedback client, and the choice of road for each submission: through the
// process's reporter while it runs for diagnostics, else a feedback-only run. The feedback-only
// runs have a reporter of their own, so that consent given or withdrawn while one is sending
// never meets it half way. What an earlier run kept unsent is sent at start. Main thread.
class FeedbackFlow {
public:
    struct Dependencies {
        const Clock &clock;
        MainQueue &mainQueue;
        DebugLog &debugLog;
    };

    FeedbackFlow(DiagnosticsFlow &diagnostics, Dependencies dependencies,
                 const ReleaseMetadata &releaseMetadata, bool isPreviewRun);
    ~FeedbackFlow();
    FeedbackFlow(const FeedbackFlow &) = delete;
    FeedbackFlow &operator=(const FeedbackFlow &) = delete;

    // Without a client there is nowhere to send to, and the tray's "Send Feedback…" stays off.
    [[nodiscard]] bool hasClient() const { return client_ != nullptr; }
    [[nodiscard]] CrashReportingFeedbackClient *client() { return client_.get(); }
    // Answers on the main thread: at once through the running reporter, when a feedback-only run
    // ends otherwise.
    void submit(const FeedbackSubmission &submission, FeedbackClient::Completion done);

private:
    DiagnosticsFlow &diagnostics_;
    std::unique_ptr<CrashReporter> feedbackReporter_;
    std::unique_ptr<CrashReportingFeedbackClient> client_;
};

} // namespace tavlo
