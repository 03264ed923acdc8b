#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/debug_snapshot.h"
#include "feedback/feedback_attachment.h"
#include "feedback/feedback_attachment_files.h"
#include "feedback/feedback_client.h"
#include "feedback/feedback_form_rules.h"
#include "feedback/feedback_submission.h"
#include "foundation/expected.h"
#include "foundation/main_queue.h"
#include "foundation/signal.h"

namespace tavlo {

class Executor;

// The state and the operations of one feedback form: category, message, reply address,
// screenshots, debug report and its preview, and the hand-over of the finished submission. Views
// draw it and call its operations; it never hears of them. A fresh form is a new object, so nothing
// of an earlier one survives. Screenshots are read on the background executor and merged back on
// the main queue. A failed hand-over brings the form back to editing with everything kept and a
// message, so the user can send again. Main thread.
class FeedbackForm {
public:
    static constexpr auto kHandOverDelay = std::chrono::milliseconds{50};
    static constexpr int kSentContentHeight = 300;
    static constexpr std::string_view kSendFailedMessage =
        "Tavlo couldn't send your feedback. Check your connection and try again.";

    // What the window that hosts the form supplies.
    struct Owner {
        std::function<void()> closeWindow;
        // Receives the finished submission and answers once, on the main thread, how it went.
        std::function<void(FeedbackSubmission, std::function<void(FeedbackSubmitOutcome)>)>
            submitFeedback;
        // Renders the Markdown debug report; empty: the form offers no debug information.
        std::function<std::string(const DebugReportOptions &)> debugReport;
        std::function<void(int contentHeight)> resizeWindow;
    };
    struct Services {
        MainQueue &mainQueue;
        Executor &background;
        // Shared with the background reads, which may outlive the form.
        std::shared_ptr<const FeedbackAttachmentFiles> files;
        FeedbackSystemDetails systemDetails;
    };

    FeedbackForm(Owner owner, Services services);
    FeedbackForm(const FeedbackForm &) = delete;
    FeedbackForm &operator=(const FeedbackForm &) = delete;

    // Told after every change of the state below.
    [[nodiscard]] Connection observe(std::function<void()> observer) const {
        return changed_.connect(std::move(observer));
    }

    [[nodiscard]] std::optional<FeedbackCategory> category() const { return category_; }
    [[nodiscard]] const std::string &message() const { return message_; }
    [[nodiscard]] const std::string &email() const { return email_; }
    [[nodiscard]] bool allowsReplies() const { return allowsReplies_; }
    [[nodiscard]] const std::vector<FeedbackAttachment> &attachments() const {
        return attachments_;
    }
    [[nodiscard]] bool isImportingAttachments() const { return pendingImports_ > 0; }
    [[nodiscard]] const std::optional<std::string> &attachmentErrorMessage() const {
        return attachmentErrorMessage_;
    }
    [[nodiscard]] bool hasDebugInfo() const { return static_cast<bool>(owner_.debugReport); }
    [[nodiscard]] bool includesDebugInfo() const { return includesDebugInfo_; }
    [[nodiscard]] bool includesSearchQueries() const { return includesSearchQueries_; }
    [[nodiscard]] bool isPreviewingDebugInfo() const { return isPreviewingDebugInfo_; }
    [[nodiscard]] const std::optional<std::string> &presentedDebugReport() const {
        return presentedDebugReport_;
    }
    [[nodiscard]] const std::optional<FeedbackSubmission> &
    submissionAwaitingDebugInfoApproval() const {
        return submissionAwaitingDebugInfoApproval_;
    }
    [[nodiscard]] FeedbackPhase phase() const { return phase_; }
    [[nodiscard]] const std::optional<std::string> &sendErrorMessage() const {
        return sendErrorMessage_;
    }
    [[nodiscard]] const FeedbackSystemDetails &systemDetails() const {
        return services_.systemDetails;
    }

    [[nodiscard]] bool isValidEmail() const { return FeedbackFormRules::isValidEmail(email_); }
    [[nodiscard]] bool showsEmailError() const {
        return FeedbackFormRules::showsEmailError(email_);
    }
    [[nodiscard]] bool canSendFeedback() const;
    [[nodiscard]] std::string sentMessage() const {
        return FeedbackFormRules::sentMessage(allowsReplies_, email_);
    }
    [[nodiscard]] std::string_view messagePlaceholder() const {
        return FeedbackFormRules::messagePlaceholder(category_);
    }

    // Choosing Bug turns "Include debug info" on, any other category turns it off.
    void setCategory(FeedbackCategory category);
    void setMessage(std::string message);
    void setEmail(std::string email);
    void setAllowsReplies(bool allowsReplies);
    void setIncludesDebugInfo(bool includesDebugInfo);
    void setIncludesSearchQueries(bool includesSearchQueries);

    // Cancel and Close.
    void cancel();
    // With debug information asked for, opens the preview for approval and hands over nothing;
    // otherwise starts the hand-over.
    void sendFeedback();
    [[nodiscard]] FeedbackSubmission
    makeSubmission(FeedbackCategory category, const std::optional<std::string> &debugReport) const;
    // "Preview…": the report as it would be attached, to look at only.
    void previewDebugInfo();
    // Back, Done, Escape or any other closing of the preview: the report and the pending
    // submission are dropped; the form keeps every entry.
    void closeDebugInfoPreview();
    // "Attach & Send": hands over exactly the submission built with the report the user read.
    void attachAndSend();

    // Reads the files in the background and adds them all, or none with a message. Duplicates of
    // attachments already in the list are skipped.
    void importAttachments(std::vector<std::filesystem::path> files);
    // Something other than files was dropped or the file chooser failed.
    void reportImportFailure(std::string message);
    void removeAttachment(const std::string &id);

private:
    void submitFeedbackForm(FeedbackSubmission submission);
    void completeSubmission(FeedbackSubmission submission);
    void finishSubmission(FeedbackSubmitOutcome outcome);
    void
    finishImport(Expected<std::vector<FeedbackAttachment>, FeedbackAttachmentLoadError> loaded);
    void notify() { changed_.notify(); }

    Owner owner_;
    Services services_;
    std::optional<FeedbackCategory> category_;
    std::string message_;
    std::string email_;
    bool allowsReplies_ = true;
    std::vector<FeedbackAttachment> attachments_;
    int pendingImports_ = 0;
    std::optional<std::string> attachmentErrorMessage_;
    bool includesDebugInfo_ = false;
    bool includesSearchQueries_ = false;
    bool isPreviewingDebugInfo_ = false;
    std::optional<std::string> presentedDebugReport_;
    std::optional<FeedbackSubmission> submissionAwaitingDebugInfoApproval_;
    FeedbackPhase phase_ = FeedbackPhase::editing;
    std::optional<std::string> sendErrorMessage_;
    mutable Signal<> changed_;
    ScheduledTask handOver_;
    // Work coming back from the queue or another thread holds this weakly.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tavlo
