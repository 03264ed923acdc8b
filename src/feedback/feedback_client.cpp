/*
 * Sends feedback through a reporter that already runs, or through a run of its own that it starts,
 * watches and closes. run_ holds a value while such a run is going, and submissions made meanwhile
 * add their callbacks to it. A repeating check on the main queue ends the run once nothing is
 * unsent or a time limit is reached, and the waiting callbacks are answered then.
 */
#include "feedback/feedback_client.h"

#include <utility>

namespace tavlo {

std::unique_ptr<CrashReportingFeedbackClient>
CrashReportingFeedbackClient::make(const DiagnosticsReleaseFacts &facts,
                                   const std::filesystem::path &cachesFolder,
                                   std::unique_ptr<FeedbackSDK> sdk, Services services) {
    auto options = FeedbackStartOptions::make(facts, cachesFolder);
    if (!options) {
        return nullptr;
    }
    return std::make_unique<CrashReportingFeedbackClient>(std::move(*options), std::move(sdk),
                                                          services);
}

CrashReportingFeedbackClient::CrashReportingFeedbackClient(FeedbackStartOptions options,
                                                           std::unique_ptr<FeedbackSDK> sdk,
                                                           Services services)
    : startOptions_(std::move(options)), sdk_(std::move(sdk)), services_(services) {}

CrashReportingFeedbackClient::~CrashReportingFeedbackClient() {
    // Callbacks still waiting are destroyed without being called.
    if (run_) {
        // Quitting mid-upload: the outbox keeps the feedback for the next start.
        run_->check.cancel();
        sdk_->close();
    }
}

void CrashReportingFeedbackClient::submit(const FeedbackSubmission &submission,
                                          bool reporterIsRunning, Completion done) {
    if (reporterIsRunning) {
        // The running reporter keeps what it took and retries it; it is neither flushed nor closed.
        done(sdk_->capture(submission) ? FeedbackSubmitOutcome::accepted
                                       : FeedbackSubmitOutcome::failed);
        return;
    }
    // Read before startRun, which fills run_. It decides what a refused capture does: a run
    // started just for this submission is closed again, while a joined run goes on for the others.
    const bool joining = run_.has_value();
    if (!joining && !startRun()) {
        done(FeedbackSubmitOutcome::failed);
        return;
    }
    if (!sdk_->capture(submission)) {
        if (!joining) {
            finishRun();
        }
        done(FeedbackSubmitOutcome::failed);
        return;
    }
    // New bytes to send: the stall is measured from here.
    run_->movedAt = services_.clock.uptime();
    run_->waiting.push_back(std::move(done));
}

void CrashReportingFeedbackClient::sendKept() {
    if (!run_) {
        (void)startRun();
    }
}

bool CrashReportingFeedbackClient::startRun() {
    if (!sdk_->start(startOptions_)) {
        return false;
    }
    const auto now = services_.clock.uptime();
    run_ = Run{};
    // The starting value is the baseline, so only a later change counts as movement.
    run_->progress = sdk_->deliveryProgress();
    run_->movedAt = now;
    run_->startedAt = now;
    scheduleCheck();
    return true;
}

void CrashReportingFeedbackClient::scheduleCheck() {
    // Each task checks once and is kept in the run, so that finishRun and the destructor can
    // cancel it.
    run_->check = services_.mainQueue.postAfter(kProgressCheckInterval, [this] { check(); });
}

void CrashReportingFeedbackClient::check() {
    if (!run_) {
        return;
    }
    const auto now = services_.clock.uptime();
    if (const auto progress = sdk_->deliveryProgress(); progress != run_->progress) {
        run_->progress = progress;
        run_->movedAt = now;
    }
    // Judged after movedAt is updated, so progress seen in this very check counts. If uploads last
    // moved at 12 s, the first check at or after 42 s ends the run.
    const bool stuck = now - run_->movedAt >= kStallLimit || now - run_->startedAt >= kRunLimit;
    if (!sdk_->hasUnsent() || stuck) {
        finishRun();
        return;
    }
    scheduleCheck();
}

void CrashReportingFeedbackClient::finishRun() {
    // The callbacks are moved out before reset destroys the run. They are called last, with run_
    // empty and the reporter closed, so a callback that submits again starts a new run.
    auto waiting = std::move(run_->waiting);
    run_->check.cancel();
    run_.reset();
    sdk_->close();
    // Delivered, or kept for the next start: either way it has left the form's hands.
    for (auto &done : waiting) {
        done(FeedbackSubmitOutcome::accepted);
    }
}

} // namespace tavlo
