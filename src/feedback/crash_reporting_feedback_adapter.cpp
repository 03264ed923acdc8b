/*
 * Translates feedback values into the reporter's types and hands them to the borrowed reporter.
 * Starting goes through configure, and capturing goes through makeFeedback while the category tag
 * is set. Both translations are static and leave the reporter untouched.
 */
#include "feedback/crash_reporting_feedback_adapter.h"

namespace tavlo {

ReporterOptions CrashReportingFeedbackAdapter::configure(const FeedbackStartOptions &options) {
    ReporterOptions reporter;
    reporter.dsn = options.dsn;
    reporter.releaseName = options.releaseName;
    reporter.dist = options.dist;
    reporter.environment = options.environment;
    reporter.cacheDirectory = options.cacheDirectoryPath;
    reporter.shutdownTimeInterval = options.shutdownTimeInterval;
    reporter.sendsPersonalData = options.sendsPersonalData;
    reporter.crashHandlerEnabled = options.crashHandlerEnabled;
    reporter.automaticSessionsEnabled = options.automaticSessionsEnabled;
    // Whatever the options say, nothing else is watched or measured in this run.
    reporter.hangDetectionEnabled = false;
    reporter.tracesSampleRate = 0;
    reporter.beforeBreadcrumb = [](const CrashReportBreadcrumb &) {
        return std::optional<CrashReportBreadcrumb>();
    };
    // An empty optional means the report is dropped. Feedback is handed over by captureFeedback
    // instead.
    reporter.beforeSend = [](CrashReport) { return std::optional<CrashReport>(); };
    return reporter;
}

ReporterFeedback CrashReportingFeedbackAdapter::makeFeedback(const FeedbackSubmission &submission) {
    ReporterFeedback feedback;
    feedback.message = submission.composedMessage();
    feedback.email = submission.email;
    feedback.source = ReporterFeedback::kOwnFormSource;
    for (const auto &attachment : submission.attachments) {
        // The string serves as a byte container. Built from a pair of iterators, it keeps zero
        // bytes: the data 1, 0, 2 gives a string of length 3.
        feedback.attachments.push_back({attachment.filename,
                                        std::string(attachment.data.begin(), attachment.data.end()),
                                        attachment.contentType});
    }
    return feedback;
}

bool CrashReportingFeedbackAdapter::start(const FeedbackStartOptions &options) {
    return reporter_.start(configure(options));
}

bool CrashReportingFeedbackAdapter::capture(const FeedbackSubmission &submission) {
    const std::string tag(kCategoryTag);
    // The tag must be in place before the capture. It is removed whether or not an id comes back,
    // since a tag left on the shared scope would mark whatever the reporter captures next.
    reporter_.setTag(tag, std::string(rawValue(submission.category)));
    const auto eventId = reporter_.captureFeedback(makeFeedback(submission));
    reporter_.removeTag(tag);
    // An id means the reporter took the feedback, not that it has been delivered.
    return eventId.has_value();
}

} // namespace tavlo
