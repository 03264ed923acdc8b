#pragma once

#include "diagnostics/reporter/crash_reporter.h"
#include "diagnostics/reporter/reporter_feedback.h"
#include "feedback/feedback_client.h"

namespace tavlo {

// The feedback side of the reporter: each operation is one reporter call. The adapter only borrows
// the reporter. Main thread.
class CrashReportingFeedbackAdapter final : public FeedbackSDK {
public:
    static constexpr std::string_view kCategoryTag = "feedback_category";

    explicit CrashReportingFeedbackAdapter(CrashReporter &reporter) : reporter_(reporter) {}

    // The reporter's options for a feedback-only start: endpoint, release, dist, environment, its
    // own cache folder, shutdown time, personal data and the five flags; hang detection off, no
    // traces, and filters that drop every breadcrumb and every report, so the reporter sends the
    // feedback and nothing of its own.
    [[nodiscard]] static ReporterOptions configure(const FeedbackStartOptions &options);
    // The submission as the reporting service receives it: the composed message, the reply
    // address, the program's own form as source, and every attachment in order.
    [[nodiscard]] static ReporterFeedback makeFeedback(const FeedbackSubmission &submission);

    bool start(const FeedbackStartOptions &options) override;
    // Sets the category tag on the shared scope for this one feedback and removes it afterwards.
    bool capture(const FeedbackSubmission &submission) override;
    bool hasUnsent() const override { return reporter_.hasUnsent(); }
    std::uint64_t deliveryProgress() const override { return reporter_.deliveryProgress(); }
    void close() override { reporter_.close(); }

private:
    CrashReporter &reporter_;
};

} // namespace tavlo
