/*
 * Carries one feedback form from typing to the thank-you view. Setters store a changed value and
 * notify observers. Sending goes straight to the hand-over or first parks a finished submission
 * behind the debug report preview; both paths meet in submitFeedbackForm, whose delayed task leads
 * through completeSubmission to finishSubmission. phase_ goes from editing to sending, then to
 * sent or back to editing. Queue tasks, background reads and the owner's answer come back through
 * lambdas that test a weak alive_ before they touch the form.
 */
#include "feedback/feedback_form.h"

#include <algorithm>
#include <utility>

#include "feedback/feedback_attachment_import.h"
#include "foundation/executor.h"
#include "foundation/text.h"

namespace tavlo {

FeedbackForm::FeedbackForm(Owner owner, Services services)
    : owner_(std::move(owner)), services_(std::move(services)) {}

bool FeedbackForm::canSendFeedback() const {
    // With two imports started and one finished pendingImports_ is 1, so sending stays blocked
    // until the last one is back.
    return FeedbackFormRules::canSendFeedback(
        {phase_, category_, message_, allowsReplies_, email_, pendingImports_ > 0});
}

void FeedbackForm::setCategory(FeedbackCategory category) {
    // Picking the same category again must not reach the line that resets the debug switch: with
    // Bug chosen and the switch turned off by hand, a second Bug keeps it off.
    if (category_ == category) {
        return;
    }
    category_ = category;
    // The category decides afresh; the switch set by hand stands only until the next change.
    includesDebugInfo_ = category == FeedbackCategory::bug;
    notify();
}

void FeedbackForm::setMessage(std::string message) {
    // The comparison also ends the loop when an observer writes the same text back while being
    // notified.
    if (message_ != message) {
        message_ = std::move(message);
        notify();
    }
}

void FeedbackForm::setEmail(std::string email) {
    if (email_ != email) {
        email_ = std::move(email);
        notify();
    }
}

void FeedbackForm::setAllowsReplies(bool allowsReplies) {
    // Turning replies off hides the address but keeps it for when they come back on.
    if (allowsReplies_ != allowsReplies) {
        allowsReplies_ = allowsReplies;
        notify();
    }
}

void FeedbackForm::setIncludesDebugInfo(bool includesDebugInfo) {
    if (includesDebugInfo_ != includesDebugInfo) {
        includesDebugInfo_ = includesDebugInfo;
        notify();
    }
}

void FeedbackForm::setIncludesSearchQueries(bool includesSearchQueries) {
    if (includesSearchQueries_ != includesSearchQueries) {
        includesSearchQueries_ = includesSearchQueries;
        notify();
    }
}

void FeedbackForm::cancel() {
    // Ignored while sending, so the form stays open until the outcome is known.
    if (phase_ != FeedbackPhase::sending && owner_.closeWindow) {
        owner_.closeWindow();
    }
}

void FeedbackForm::sendFeedback() {
    if (!canSendFeedback()) {
        return;
    }
    // canSendFeedback has just confirmed that a category is set, so the optional can be
    // dereferenced.
    const auto category = *category_;
    if (includesDebugInfo_ && owner_.debugReport) {
        // Nothing is attached that the user has not read: the report waits for approval.
        auto report = owner_.debugReport(DebugReportOptions{includesSearchQueries_});
        // Built before the report is moved away on the next line. It is a snapshot: edits made
        // after this point do not reach the submission that waits.
        submissionAwaitingDebugInfoApproval_ = makeSubmission(category, report);
        presentedDebugReport_ = std::move(report);
        isPreviewingDebugInfo_ = true;
        notify();
        return;
    }
    submitFeedbackForm(makeSubmission(category, std::nullopt));
}

FeedbackSubmission
FeedbackForm::makeSubmission(FeedbackCategory category,
                             const std::optional<std::string> &debugReport) const {
    FeedbackSubmission submission;
    submission.category = category;
    submission.message = trimmedWhitespace(message_);
    // With replies off the optional stays empty, even if email_ still holds an address.
    if (allowsReplies_) {
        submission.email = trimmedWhitespace(email_);
    }
    submission.systemDetails = services_.systemDetails;
    submission.attachments = attachments_;
    if (debugReport) {
        // Goes into the submission's copy, not into attachments_. Two screenshots give three
        // attachments here while the form still lists two, so a second try does not carry two
        // reports.
        submission.attachments.push_back(FeedbackAttachment::debugInfo(*debugReport));
    }
    return submission;
}

void FeedbackForm::previewDebugInfo() {
    if (!owner_.debugReport) {
        return;
    }
    // Rendered at every opening: the report is never kept between two.
    presentedDebugReport_ = owner_.debugReport(DebugReportOptions{includesSearchQueries_});
    // Without a waiting submission attachAndSend returns at once, which makes this preview one to
    // look at only.
    submissionAwaitingDebugInfoApproval_.reset();
    isPreviewingDebugInfo_ = true;
    notify();
}

void FeedbackForm::closeDebugInfoPreview() {
    if (!isPreviewingDebugInfo_) {
        return;
    }
    isPreviewingDebugInfo_ = false;
    presentedDebugReport_.reset();
    submissionAwaitingDebugInfoApproval_.reset();
    notify();
}

void FeedbackForm::attachAndSend() {
    if (!submissionAwaitingDebugInfoApproval_ || phase_ != FeedbackPhase::editing) {
        return;
    }
    // Taken out first, because closing the preview resets the optional.
    auto submission = std::move(*submissionAwaitingDebugInfoApproval_);
    closeDebugInfoPreview();
    submitFeedbackForm(std::move(submission));
}

void FeedbackForm::submitFeedbackForm(FeedbackSubmission submission) {
    // Set before anything is scheduled: from here canSendFeedback is false and a second Send does
    // nothing.
    phase_ = FeedbackPhase::sending;
    sendErrorMessage_.reset();
    notify();
    // A short pause lets "Sending…" show before the hand-over; the answer may come much later.
    handOver_ = services_.mainQueue.postAfter(
        kHandOverDelay,
        [this, alive = std::weak_ptr<bool>(alive_), submission = std::move(submission)]() mutable {
            // If the form is gone, alive has expired and this must not be used.
            if (!alive.expired()) {
                completeSubmission(std::move(submission));
            }
        });
}

void FeedbackForm::completeSubmission(FeedbackSubmission submission) {
    // An owner without a submit function counts as a failure; otherwise the form would stay in
    // sending for good.
    if (!owner_.submitFeedback) {
        finishSubmission(FeedbackSubmitOutcome::failed);
        return;
    }
    owner_.submitFeedback(std::move(submission), [this, alive = std::weak_ptr<bool>(alive_)](
                                                     FeedbackSubmitOutcome outcome) {
        if (!alive.expired()) {
            finishSubmission(outcome);
        }
    });
}

void FeedbackForm::finishSubmission(FeedbackSubmitOutcome outcome) {
    // An answer that arrives when nothing is being sent is dropped, so a repeated one cannot turn
    // sent back into editing.
    if (phase_ != FeedbackPhase::sending) {
        return;
    }
    if (outcome == FeedbackSubmitOutcome::failed) {
        // Everything stays as the user left it; Send works again.
        phase_ = FeedbackPhase::editing;
        sendErrorMessage_ = std::string(kSendFailedMessage);
        notify();
        return;
    }
    phase_ = FeedbackPhase::sent;
    notify();
    if (owner_.resizeWindow) {
        owner_.resizeWindow(kSentContentHeight);
    }
}

void FeedbackForm::importAttachments(std::vector<std::filesystem::path> files) {
    // Counted before the read is queued, so Send is blocked from this moment. It is a counter and
    // not a flag because imports can overlap.
    ++pendingImports_;
    notify();
    auto &mainQueue = services_.mainQueue;
    // The reader is held by shared pointer and may outlive the form; the queue is held by
    // reference and must outlive the read. The background part only passes this along. alive is
    // tested in the posted step, on the main queue.
    services_.background.execute([files = std::move(files), reader = services_.files, &mainQueue,
                                  alive = std::weak_ptr<bool>(alive_), this]() mutable {
        auto loaded = FeedbackAttachmentImport::load(*reader, files);
        mainQueue.post([alive, this, loaded = std::move(loaded)]() mutable {
            if (!alive.expired()) {
                finishImport(std::move(loaded));
            }
        });
    });
}

void FeedbackForm::finishImport(
    Expected<std::vector<FeedbackAttachment>, FeedbackAttachmentLoadError> loaded) {
    // Comes first and for failed reads too, so that a bad file cannot block sending for ever.
    --pendingImports_;
    // Merged when it arrives: an import started later may have added some of the same files.
    auto merged = loaded ? FeedbackAttachmentImport::merge(attachments_, std::move(loaded.value()))
                         : makeUnexpected(loaded.error());
    // The list is replaced only on success, which also clears the message of an earlier failure.
    if (merged) {
        attachments_ = std::move(merged.value());
        attachmentErrorMessage_.reset();
    } else {
        attachmentErrorMessage_ = merged.error().errorDescription();
    }
    notify();
}

void FeedbackForm::reportImportFailure(std::string message) {
    // No read was started here, so pendingImports_ stays as it is.
    attachmentErrorMessage_ = std::move(message);
    notify();
}

void FeedbackForm::removeAttachment(const std::string &id) {
    const auto removed = std::erase_if(
        attachments_, [&id](const FeedbackAttachment &attachment) { return attachment.id == id; });
    if (removed > 0) {
        notify();
    }
}

} // namespace tavlo
