#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "diagnostics/diagnostics_start_options.h"
#include "feedback/feedback_start_options.h"
#include "feedback/feedback_submission.h"

namespace tavlo {

// Whether a submission left the form's hands safely: accepted by the running reporter (it keeps
// and retries it), or, in a feedback-only run, delivered before the reporter closed.
enum class FeedbackSubmitOutcome { accepted, failed };

// The reporter as feedback uses it, one reporter call per operation. Main thread.
class FeedbackSDK {
public:
    virtual ~FeedbackSDK() = default;
    // Starts the reporter in the feedback-only configuration; false when it cannot run.
    [[nodiscard]] virtual bool start(const FeedbackStartOptions &options) = 0;
    // Sends one submission as user feedback with its attachments and the "feedback_category"
    // tag; false when the reporter did not take it.
    [[nodiscard]] virtual bool capture(const FeedbackSubmission &submission) = 0;
    // Blocks for at most the timeout; true when nothing is left to send.
    [[nodiscard]] virtual bool flush(std::chrono::milliseconds timeout) = 0;
    // Deletes what is still waiting, unsent.
    virtual void discardPending() = 0;
    virtual void close() = 0;
};

// Sends feedback whatever the user's consent to diagnostic data. Main thread.
class FeedbackClient {
public:
    virtual ~FeedbackClient() = default;
    // Through the reporter when it runs for diagnostics; otherwise through a reporter started,
    // flushed and closed for this one submission, which blocks for up to its shutdown time. A
    // feedback-only run that could not deliver deletes what it kept, so that sending the form again
    // never delivers it twice.
    [[nodiscard]] virtual FeedbackSubmitOutcome submit(const FeedbackSubmission &submission,
                                                       bool reporterIsRunning) = 0;
};

// Keeps the feedback-only start options; no state between submissions. Main thread.
class CrashReportingFeedbackClient final : public FeedbackClient {
public:
    // None without a crash-reporting endpoint.
    [[nodiscard]] static std::unique_ptr<CrashReportingFeedbackClient>
    make(const DiagnosticsReleaseFacts &facts, const std::filesystem::path &cachesFolder,
         std::unique_ptr<FeedbackSDK> sdk);

    CrashReportingFeedbackClient(FeedbackStartOptions options, std::unique_ptr<FeedbackSDK> sdk);

    [[nodiscard]] FeedbackSubmitOutcome submit(const FeedbackSubmission &submission,
                                               bool reporterIsRunning) override;
    [[nodiscard]] const FeedbackStartOptions &startOptions() const { return startOptions_; }

private:
    FeedbackStartOptions startOptions_;
    std::unique_ptr<FeedbackSDK> sdk_;
};

} // namespace tavlo
