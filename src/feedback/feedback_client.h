#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "diagnostics/diagnostics_start_options.h"
#include "feedback/feedback_start_options.h"
#include "feedback/feedback_submission.h"
#include "foundation/clock.h"
#include "foundation/main_queue.h"

namespace tavlo {

// Whether a submission left the form's hands safely: accepted by the running reporter (it keeps
// and retries it), or, in a feedback-only run, delivered, or kept in the feedback-only outbox for
// the next run when the upload stopped moving.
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
    // Whether anything taken is still to be sent; never waits.
    [[nodiscard]] virtual bool hasUnsent() const = 0;
    // Grows while uploads move; unchanged while they are stuck.
    [[nodiscard]] virtual std::uint64_t deliveryProgress() const = 0;
    // Stops sending; what is left waits in the outbox for the next start.
    virtual void close() = 0;
};

// Sends feedback whatever the user's consent to diagnostic data. Main thread.
class FeedbackClient {
public:
    using Completion = std::function<void(FeedbackSubmitOutcome)>;

    virtual ~FeedbackClient() = default;
    // Through the reporter when it runs for diagnostics (answered at once); otherwise through a
    // reporter started for this feedback and closed once its outbox is empty, answered then. The
    // caller's thread is never held: the feedback-only run is watched from the main queue.
    virtual void submit(const FeedbackSubmission &submission, bool reporterIsRunning,
                        Completion done) = 0;
};

// Keeps the feedback-only start options and, while one runs, the feedback-only run: it lasts as
// long as its uploads move, and gives up after `kStallLimit` without progress or `kRunLimit` in
// all. Giving up closes the reporter and keeps the feedback in its outbox, which the next
// feedback-only start sends first; so nothing the form called sent is lost or sent twice. A
// submission made while a run is going joins it. Main thread.
class CrashReportingFeedbackClient final : public FeedbackClient {
public:
    static constexpr auto kProgressCheckInterval = std::chrono::milliseconds{250};
    static constexpr auto kStallLimit = std::chrono::seconds{30};
    static constexpr auto kRunLimit = std::chrono::minutes{10};

    struct Services {
        MainQueue &mainQueue;
        const Clock &clock;
    };

    // None without a crash-reporting endpoint.
    [[nodiscard]] static std::unique_ptr<CrashReportingFeedbackClient>
    make(const DiagnosticsReleaseFacts &facts, const std::filesystem::path &cachesFolder,
         std::unique_ptr<FeedbackSDK> sdk, Services services);

    CrashReportingFeedbackClient(FeedbackStartOptions options, std::unique_ptr<FeedbackSDK> sdk,
                                 Services services);
    ~CrashReportingFeedbackClient() override;
    CrashReportingFeedbackClient(const CrashReportingFeedbackClient &) = delete;
    CrashReportingFeedbackClient &operator=(const CrashReportingFeedbackClient &) = delete;

    void submit(const FeedbackSubmission &submission, bool reporterIsRunning,
                Completion done) override;
    // Starts a feedback-only run for what an earlier run kept, when nothing runs now.
    void sendKept();
    [[nodiscard]] bool isSending() const { return run_.has_value(); }
    [[nodiscard]] const FeedbackStartOptions &startOptions() const { return startOptions_; }

private:
    struct Run {
        std::vector<Completion> waiting;
        std::uint64_t progress = 0;
        MonotonicTime movedAt;
        MonotonicTime startedAt;
        ScheduledTask check;
    };

    bool startRun();
    void scheduleCheck();
    void check();
    void finishRun();

    FeedbackStartOptions startOptions_;
    std::unique_ptr<FeedbackSDK> sdk_;
    Services services_;
    std::optional<Run> run_;
};

} // namespace tavlo
