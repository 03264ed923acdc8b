/*
 * Drives the feedback form from its first state through editing, importing, previewing and
 * sending, with the fixture playing the window that owns it. The form reaches the outside only
 * through the owner's callbacks, which the fixture records, and through a main queue and a
 * background executor that move only when told. A send passes from editing to sending, reaches the
 * owner after a short delay, and ends as sent or back in editing when answer() is called. With
 * debug info switched on and a report available, the send first stops at a preview that must be
 * approved. Imports need two steps in order: the background reads, then the main queue applies the
 * result.
 */
#include "feedback/feedback_form.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_feedback_attachment_files.h"
#include "support/inline_executor.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

const FeedbackSystemDetails kDetails{"1.4 (Build 120)", "Debian GNU/Linux 12, Linux 6.1.0",
                                     "x86_64"};

class FeedbackFormTest : public testing::Test {
protected:
    std::unique_ptr<FeedbackForm> makeForm(bool withDebugReport = true) {
        FeedbackForm::Owner owner;
        owner.closeWindow = [this] { ++closes; };
        owner.submitFeedback = [this](FeedbackSubmission submission,
                                      std::function<void(FeedbackSubmitOutcome)> done) {
            // The submission is recorded and its callback kept, so the form stays in the sending
            // phase until the test calls answer().
            submitted.push_back(std::move(submission));
            pendingAnswer = std::move(done);
        };
        // Leaving this callback empty is how an owner says it has no debug report. The form then
        // reports hasDebugInfo() as false.
        if (withDebugReport) {
            owner.debugReport = [this](const DebugReportOptions &options) {
                reportOptions.push_back(options);
                // The running number shows how often a report was rendered, so a test can tell a
                // fresh report from a reused one.
                return "# Report " + std::to_string(reportOptions.size()) +
                       (options.includesSearchQueries ? " with queries" : "");
            };
        }
        owner.resizeWindow = [this](int height) { resizes.push_back(height); };
        return std::make_unique<FeedbackForm>(
            std::move(owner), FeedbackForm::Services{queue, background, files, kDetails});
    }

    // A form ready to send: category Idea, a message, replies off.
    std::unique_ptr<FeedbackForm> filledForm(bool withDebugReport = true) {
        auto form = makeForm(withDebugReport);
        form->setCategory(FeedbackCategory::idea);
        // The white space around the text is deliberate: the form must keep it as typed, while the
        // submission carries the trimmed text.
        form->setMessage("  More cats, please.\n");
        // Replies start switched on and would need a valid address, so they are turned off to make
        // the form sendable.
        form->setAllowsReplies(false);
        return form;
    }

    void answer(FeedbackSubmitOutcome outcome) {
        ASSERT_TRUE(pendingAnswer);
        // The callback is moved out and the member cleared before the call. A submission made from
        // inside it could then store its own callback, and a second answer() without a new
        // submission fails the assertion above.
        auto done = std::move(pendingAnswer);
        pendingAnswer = nullptr;
        done(outcome);
    }

    ManualClock clock;
    // The queue is built on the clock, so the clock has to be declared before it.
    ManualMainQueue queue{clock};
    SteppedExecutor background;
    // The fake is shared with the form's services, so the fixture can still add files and count
    // reads after the form has been made.
    std::shared_ptr<FakeFeedbackAttachmentFiles> files =
        std::make_shared<FakeFeedbackAttachmentFiles>();
    int closes = 0;
    std::vector<FeedbackSubmission> submitted;
    std::function<void(FeedbackSubmitOutcome)> pendingAnswer;
    std::vector<DebugReportOptions> reportOptions;
    std::vector<int> resizes;
};

TEST_F(FeedbackFormTest, StartsEmptyWithRepliesOnAndSendDisabled) {
    const auto form = makeForm();
    EXPECT_EQ(form->category(), std::nullopt);
    EXPECT_EQ(form->message(), "");
    EXPECT_EQ(form->email(), "");
    EXPECT_TRUE(form->allowsReplies());
    EXPECT_TRUE(form->attachments().empty());
    EXPECT_FALSE(form->includesDebugInfo());
    EXPECT_FALSE(form->includesSearchQueries());
    EXPECT_FALSE(form->isPreviewingDebugInfo());
    EXPECT_EQ(form->phase(), FeedbackPhase::editing);
    // Replies are on and the address is empty, which blocks sending but must not greet the user
    // with an error.
    EXPECT_FALSE(form->showsEmailError());
    EXPECT_FALSE(form->canSendFeedback());
    EXPECT_EQ(form->messagePlaceholder(), "What's on your mind?");
}

struct CategoryCase {
    std::string_view name;
    std::vector<FeedbackCategory> choices;
    // A value set by hand just before the last choice, to show that the new category overrides it.
    // Without a value the switch is left alone.
    std::optional<bool> switchBeforeLastChoice;
    bool includesDebugInfo;
};

class DebugInfoByCategoryTest : public FeedbackFormTest,
                                public testing::WithParamInterface<CategoryCase> {};

TEST_P(DebugInfoByCategoryTest, CategoryDecidesTheSwitch) {
    const auto form = makeForm();
    const auto &choices = GetParam().choices;
    for (std::size_t index = 0; index < choices.size(); ++index) {
        // With bug, then true, then idea, the switch is on until idea is chosen and ends off. With
        // idea, then false, then bug, it ends on.
        if (index + 1 == choices.size() && GetParam().switchBeforeLastChoice) {
            form->setIncludesDebugInfo(*GetParam().switchBeforeLastChoice);
        }
        form->setCategory(choices[index]);
    }
    EXPECT_EQ(form->includesDebugInfo(), GetParam().includesDebugInfo);
    // Choosing a category never adds the search queries in these rows, not even when it turns
    // debug info on.
    EXPECT_FALSE(form->includesSearchQueries());
}

using Cat = FeedbackCategory;

INSTANTIATE_TEST_SUITE_P(
    Rows, DebugInfoByCategoryTest,
    testing::Values(
        CategoryCase{"bugTurnsItOn", {Cat::bug}, std::nullopt, true},
        CategoryCase{"idea", {Cat::idea}, std::nullopt, false},
        CategoryCase{"other", {Cat::other}, std::nullopt, false},
        CategoryCase{"ideaAfterBugTurnsItOff", {Cat::bug, Cat::idea}, std::nullopt, false},
        CategoryCase{"ideaOverridesTheHandSetSwitch", {Cat::bug, Cat::idea}, true, false},
        CategoryCase{"bugOverridesTheHandSetSwitch", {Cat::idea, Cat::bug}, false, true}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(FeedbackFormTest, HandSetSwitchStandsUntilTheCategoryChanges) {
    const auto form = makeForm();
    form->setCategory(FeedbackCategory::bug);
    form->setIncludesDebugInfo(false);
    // Only a real change of category may move the switch. Choosing the same one again must not
    // undo what the user set by hand.
    form->setCategory(FeedbackCategory::bug); // no change of category
    EXPECT_FALSE(form->includesDebugInfo());
}

TEST_F(FeedbackFormTest, SendsAfterTheHandOverDelayAndShrinksOnceAccepted) {
    const auto form = filledForm();
    form->setEmail("ana@example.org"); // hidden while replies are off: never sent
    form->sendFeedback();
    EXPECT_EQ(form->phase(), FeedbackPhase::sending);
    // The phase changes at once, before the owner is called, so a second press during the delay
    // can't send twice.
    EXPECT_FALSE(form->canSendFeedback());
    // The hand-over comes after exactly 50 ms: nothing has been submitted at 49, and one more
    // millisecond delivers it.
    queue.advance(49ms);
    EXPECT_TRUE(submitted.empty());
    queue.advance(1ms);
    ASSERT_EQ(submitted.size(), 1U);
    EXPECT_EQ(submitted[0].category, FeedbackCategory::idea);
    EXPECT_EQ(submitted[0].message, "More cats, please.");
    EXPECT_EQ(submitted[0].email, std::nullopt);
    EXPECT_EQ(submitted[0].systemDetails, kDetails);
    EXPECT_TRUE(submitted[0].attachments.empty());
    EXPECT_EQ(form->phase(), FeedbackPhase::sending);

    answer(FeedbackSubmitOutcome::accepted);
    EXPECT_EQ(form->phase(), FeedbackPhase::sent);
    // The window is resized once, to 300, and only after acceptance. A failed send leaves its size
    // alone.
    EXPECT_EQ(resizes, std::vector<int>{300});
    EXPECT_EQ(form->sentMessage(), "It's on its way to the Tavlo team.");
    // The category is Idea, so debug info is off and no report may be rendered at all.
    EXPECT_TRUE(reportOptions.empty());
}

TEST_F(FeedbackFormTest, FailedSendKeepsEverythingAndCanBeRetried) {
    const auto form = filledForm();
    form->setAllowsReplies(true);
    form->setEmail(" ana@example.org ");
    form->sendFeedback();
    queue.advance(50ms);
    answer(FeedbackSubmitOutcome::failed);

    EXPECT_EQ(form->phase(), FeedbackPhase::editing);
    EXPECT_EQ(form->sendErrorMessage(),
              "Tavlo couldn't send your feedback. Check your connection and try again.");
    // Trimming applies to the submission only. The fields keep what the user typed, spaces and
    // newline included.
    EXPECT_EQ(form->message(), "  More cats, please.\n");
    EXPECT_EQ(form->email(), " ana@example.org ");
    EXPECT_TRUE(resizes.empty());
    EXPECT_TRUE(form->canSendFeedback());

    form->sendFeedback();
    // The old error goes away when the retry begins, not when its answer arrives.
    EXPECT_EQ(form->sendErrorMessage(), std::nullopt);
    queue.advance(50ms);
    answer(FeedbackSubmitOutcome::accepted);
    ASSERT_EQ(submitted.size(), 2U);
    // Nothing was edited between the attempts, so the retry has to carry the same content as the
    // first one.
    EXPECT_EQ(submitted[1], submitted[0]);
    EXPECT_EQ(submitted[1].email, "ana@example.org");
    EXPECT_EQ(form->phase(), FeedbackPhase::sent);
    EXPECT_EQ(form->sentMessage(),
              "It's on its way to the Tavlo team. We'll reply to ana@example.org.");
}

TEST_F(FeedbackFormTest, DebugInfoWaitsForApprovalAndIsAttachedLast) {
    const auto form = filledForm();
    files->addPng("/s/a.png", {1});
    form->importAttachments({"/s/a.png"});
    // The executor does the reading and the queue then hands the result to the form. Both have to
    // run, in this order, before the attachment is there.
    background.runAll();
    queue.runUntilIdle();
    // Changing to bug turns debug info on, which is what makes the next send stop at the preview.
    form->setCategory(FeedbackCategory::bug);
    form->setIncludesSearchQueries(true);

    form->sendFeedback();
    EXPECT_TRUE(form->isPreviewingDebugInfo());
    EXPECT_EQ(form->presentedDebugReport(), "# Report 1 with queries");
    // The submission is fixed at this point and held beside the report, while the phase stays at
    // editing until the user approves.
    ASSERT_TRUE(form->submissionAwaitingDebugInfoApproval());
    EXPECT_EQ(form->phase(), FeedbackPhase::editing);
    // A whole second is far beyond the 50 ms delay, so this shows that no hand-over was scheduled.
    queue.advance(1s);
    EXPECT_TRUE(submitted.empty());

    // A screenshot added while the preview is open does not change what was approved.
    files->addPng("/s/b.png", {2});
    form->importAttachments({"/s/b.png"});
    background.runAll();
    queue.runUntilIdle();

    form->attachAndSend();
    EXPECT_FALSE(form->isPreviewingDebugInfo());
    EXPECT_EQ(form->presentedDebugReport(), std::nullopt);
    EXPECT_EQ(form->phase(), FeedbackPhase::sending);
    queue.advance(50ms);
    ASSERT_EQ(submitted.size(), 1U);
    const auto &attachments = submitted[0].attachments;
    // Only a.png, from the held submission, and the approved report are sent. The second
    // screenshot stays in the form.
    ASSERT_EQ(attachments.size(), 2U);
    EXPECT_EQ(attachments[0].filename, "a.png");
    // Attachment equality leaves out the id, so a freshly made attachment can stand for the
    // expected one.
    EXPECT_EQ(attachments[1], FeedbackAttachment::debugInfo("# Report 1 with queries"));
}

TEST_F(FeedbackFormTest, BackDiscardsThePendingSubmissionAndNextSendRendersAnew) {
    const auto form = filledForm();
    form->setCategory(FeedbackCategory::bug);
    form->sendFeedback();
    // Going back drops the held submission and its report but leaves the fields alone, so the user
    // can edit and send again.
    form->closeDebugInfoPreview();
    EXPECT_FALSE(form->isPreviewingDebugInfo());
    EXPECT_EQ(form->submissionAwaitingDebugInfoApproval(), std::nullopt);
    EXPECT_EQ(form->presentedDebugReport(), std::nullopt);
    EXPECT_EQ(form->phase(), FeedbackPhase::editing);
    EXPECT_EQ(form->message(), "  More cats, please.\n");
    queue.advance(1s);
    EXPECT_TRUE(submitted.empty());

    form->sendFeedback();
    // The number 2 shows that the report was rendered again. Reusing the dropped one could show
    // details that no longer hold.
    EXPECT_EQ(form->presentedDebugReport(), "# Report 2");
}

TEST_F(FeedbackFormTest, PreviewIsForLookingOnly) {
    const auto form = filledForm();
    form->previewDebugInfo();
    EXPECT_TRUE(form->isPreviewingDebugInfo());
    EXPECT_EQ(form->presentedDebugReport(), "# Report 1");
    // This is what sets looking apart from sending: the same preview is open, but no submission is
    // held for approval.
    EXPECT_EQ(form->submissionAwaitingDebugInfoApproval(), std::nullopt);
    form->attachAndSend(); // nothing pending: nothing happens
    form->closeDebugInfoPreview();
    form->setIncludesSearchQueries(true);
    form->previewDebugInfo();
    // The preview is rendered each time it is opened, so it picks up the search queries switched
    // on in between.
    EXPECT_EQ(form->presentedDebugReport(), "# Report 2 with queries");
    form->closeDebugInfoPreview();
    queue.advance(1s);
    EXPECT_TRUE(submitted.empty());
    EXPECT_EQ(form->phase(), FeedbackPhase::editing);
}

TEST_F(FeedbackFormTest, WithoutADebugReportSendsAtOnceWithoutIt) {
    const auto form = filledForm(/*withDebugReport=*/false);
    // Bug turns the switch on, but there is no report to show. The send must go straight on
    // instead of waiting at an empty preview.
    form->setCategory(FeedbackCategory::bug);
    EXPECT_FALSE(form->hasDebugInfo());
    form->sendFeedback();
    EXPECT_FALSE(form->isPreviewingDebugInfo());
    queue.advance(50ms);
    ASSERT_EQ(submitted.size(), 1U);
    EXPECT_TRUE(submitted[0].attachments.empty());
}

TEST_F(FeedbackFormTest, SendIsIgnoredUnlessAllowed) {
    const auto form = makeForm();
    // The form checks for itself that sending is allowed and doesn't rely on a disabled button.
    form->sendFeedback();
    queue.advance(1s);
    EXPECT_TRUE(submitted.empty());
    EXPECT_EQ(form->phase(), FeedbackPhase::editing);
}

TEST_F(FeedbackFormTest, CancelClosesButNotWhileSending) {
    const auto form = filledForm();
    form->cancel();
    EXPECT_EQ(closes, 1);
    form->sendFeedback();
    // The owner's close callback must not be called while a send is under way, so the count stays
    // at 1 from the first cancel.
    form->cancel();
    EXPECT_EQ(closes, 1);
}

TEST_F(FeedbackFormTest, ScreenshotsAreReadInTheBackgroundAndAddedAllOrNothing) {
    const auto form = filledForm();
    files->addPng("/s/a.png", {1});
    files->add("/s/notes.pdf", {FakeFeedbackAttachmentFiles::other("application/pdf"), std::nullopt,
                                std::vector<std::uint8_t>{2}, std::nullopt});

    form->importAttachments({"/s/a.png"});
    // The import is marked as running before anything is read, which keeps the form from being
    // sent without its screenshots.
    EXPECT_TRUE(form->isImportingAttachments());
    EXPECT_FALSE(form->canSendFeedback());
    EXPECT_EQ(files->readCount, 0); // nothing read on the calling thread
    background.runAll();
    // The read has finished, but its result still waits on the main queue. Attachments change
    // there, not on the background thread.
    EXPECT_TRUE(form->attachments().empty());
    queue.runUntilIdle();
    EXPECT_FALSE(form->isImportingAttachments());
    ASSERT_EQ(form->attachments().size(), 1U);

    // One unsupported file rejects the whole batch, so a.png is not added either and the count
    // stays at 1.
    form->importAttachments({"/s/a.png", "/s/notes.pdf"});
    background.runAll();
    queue.runUntilIdle();
    EXPECT_EQ(form->attachments().size(), 1U);
    EXPECT_EQ(form->attachmentErrorMessage(), "notes.pdf is not a supported image file.");

    // Removing rows leaves the message; the next good import clears it.
    form->removeAttachment(form->attachments()[0].id);
    EXPECT_TRUE(form->attachments().empty());
    EXPECT_EQ(form->attachmentErrorMessage(), "notes.pdf is not a supported image file.");
    // The same path given twice ends up as one attachment, and the successful import clears the
    // old message.
    form->importAttachments({"/s/a.png", "/s/a.png"});
    background.runAll();
    queue.runUntilIdle();
    EXPECT_EQ(form->attachments().size(), 1U);
    EXPECT_EQ(form->attachmentErrorMessage(), std::nullopt);
}

TEST_F(FeedbackFormTest, AnEmptyImportClearsTheMessage) {
    const auto form = makeForm();
    form->reportImportFailure("Tavlo couldn't import the dropped screenshots.");
    // An import with no files counts as a success, so it clears an earlier failure just as a good
    // import does.
    form->importAttachments({});
    background.runAll();
    queue.runUntilIdle();
    EXPECT_EQ(form->attachmentErrorMessage(), std::nullopt);
}

TEST_F(FeedbackFormTest, ReadsFinishingAfterTheFormIsGoneDoNothing) {
    auto form = filledForm();
    files->addPng("/s/a.png", {1});
    form->importAttachments({"/s/a.png"});
    // The read is still queued when the form goes away. It runs afterwards, and its result must
    // not touch the destroyed form.
    form.reset();
    background.runAll();
    EXPECT_NO_FATAL_FAILURE(queue.runUntilIdle());
}

TEST_F(FeedbackFormTest, RemovingKeepsTheOrderOfTheOthers) {
    const auto form = makeForm();
    files->addPng("/s/a.png", {1});
    files->addPng("/s/b.png", {2});
    files->addPng("/s/c.png", {3});
    form->importAttachments({"/s/a.png", "/s/b.png", "/s/c.png"});
    background.runAll();
    queue.runUntilIdle();
    // Rows are removed by id, not by position, so the ids have to differ even within one import.
    form->removeAttachment(form->attachments()[1].id);
    ASSERT_EQ(form->attachments().size(), 2U);
    EXPECT_EQ(form->attachments()[0].filename, "a.png");
    EXPECT_EQ(form->attachments()[1].filename, "c.png");
}

} // namespace
} // namespace tavlo
