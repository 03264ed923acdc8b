/*
 * Drives the real feedback window by clicks, keys and drops, and checks what the form shows and
 * what it hands over. A controller from makeController keeps each submission in submitted and its
 * callback in answer, so a send stays pending until the test decides the outcome. Imports and the
 * delayed hand-over run on a manual queue: nothing posted there moves until settle is called, and
 * a submission arrives only once settle has passed 50 ms. Screenshots are taken along the way in
 * both appearances.
 */
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include "feedback/view/feedback_attachment_row.h"
#include "feedback/view/feedback_category_picker.h"
#include "feedback/view/feedback_debug_info_preview.h"
#include "feedback/view/feedback_form_parts.h"
#include "feedback/view/feedback_message_editor.h"
#include "feedback/view/feedback_view.h"
#include "feedback/view/feedback_window_controller.h"
#include "feedback/view/system_feedback_attachment_files.h"
#include "integration/feedback/feedback_test_application.h"
#include "support/inline_executor.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "support/temporary_folder.h"
#include "ui_kit/view/styled_text_field.h"
#include "ui_kit/view/trigger_accepting_field.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

// A picture that looks like a screenshot: a window with a title bar over a gradient.
void writeScreenshot(const std::filesystem::path &path, QColor tint) {
    QImage image(640, 400, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 640, 400);
    gradient.setColorAt(0, tint);
    // A factor of 180 divides the brightness by 1.8, so the gradient runs from the tint to a
    // little over half of it.
    gradient.setColorAt(1, tint.darker(180));
    painter.fillRect(image.rect(), gradient);
    painter.fillRect(QRect(80, 60, 480, 280), QColor(250, 250, 250));
    painter.fillRect(QRect(80, 60, 480, 28), QColor(220, 220, 224));
    // The painter has to let go of the image before it is saved.
    painter.end();
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

class FeedbackWindowTest : public testing::Test {
protected:
    // The second name is long on purpose: it shows how a row copes with text wider than the space
    // it has.
    FeedbackWindowTest() {
        test::feedbackApplication();
        writeScreenshot(folder.path() / "editor.png", QColor(70, 130, 220));
        writeScreenshot(folder.path() / "Screenshot 2026-12-16 at 14.02.11 with a long name.png",
                        QColor(220, 120, 60));
    }

    // With withDebugReport false, debugReport stays an empty function; the form then has no debug
    // info switch and no preview between Send and the submission.
    std::unique_ptr<FeedbackWindowController> makeController(bool withDebugReport = true) {
        FeedbackWindowController::Inputs inputs{
            "1.4 (Build 120)",
            [this](FeedbackSubmission submission, std::function<void(FeedbackSubmitOutcome)> done) {
                // Nothing is answered here. The form stays in its sending state until the test
                // calls answer, and each new submission replaces the callback of the one before.
                submitted.push_back(std::move(submission));
                answer = std::move(done);
            },
            {},
            queue,
            executor,
            std::make_shared<SystemFeedbackAttachmentFiles>(),
            {},
            /*reduceMotion=*/true,
            FeedbackSystemDetails{"", "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64",
                                  "x86_64"}};
        if (withDebugReport) {
            // Mimics the two forms of a report: the query itself, or its length when queries are
            // left out, so "cat" becomes ‹3 chars›. The preview test looks for the second form.
            inputs.debugReport = [](const DebugReportOptions &options) {
                return std::string("# Tavlo Debug Info\n\n## Health\n- ✅ Accessibility trusted\n") +
                       (options.includesSearchQueries ? "- trigger.start query=\"cat\"\n"
                                                      : "- trigger.start query=‹3 chars›\n");
            };
        }
        return std::make_unique<FeedbackWindowController>(std::move(inputs));
    }

    // Brings posted work (imports, thumbnails, the hand-over) to an end.
    void settle(std::chrono::milliseconds time = 0ms) {
        // The clock moves first so that due work can run, then the queue empties, and Qt's own
        // events come last. With the default of 0 ms, posted work runs but a timed delay does not
        // pass, which lets a test look at the form before the hand-over.
        queue.advance(time);
        queue.runUntilIdle();
        QCoreApplication::processEvents();
    }

    // All files go into a single drop, and the rows are there when it returns. A true result from
    // handleDrop says that the drop was taken, not that the files were accepted: the one with the
    // PDF passes here too and then shows an error.
    void drop(FeedbackView &view, const std::vector<std::filesystem::path> &files) {
        QMimeData data;
        QList<QUrl> urls;
        for (const auto &file : files) {
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        }
        data.setUrls(urls);
        EXPECT_TRUE(view.handleDrop(data));
        settle();
    }

    // Category Idea, a message and replies off: ready to send.
    static void fillIn(FeedbackView &view) {
        view.categoryPicker()->segment(FeedbackCategory::idea)->click();
        view.messageEditor()->textEdit()->setPlainText(
            QStringLiteral("Could the picker remember the skin tone per emoji? 👍🏽"));
        // The click flips the switch, so this turns replies off only on a form where they are
        // still on. With them off, no address is needed.
        view.allowRepliesSwitch()->click();
    }

    // Goes through both appearances even when no folder for pictures is set, and ends in light, so
    // later steps start from the same look. Changing the appearance redraws the attachment rows,
    // so row pointers taken before this call must not be used after it.
    void shoot(FeedbackWindowController &controller, const std::string &name) {
        for (const auto dark : {false, true}) {
            controller.window().setAppearance(dark ? WindowAppearance::dark
                                                   : WindowAppearance::light);
            // Layouts settle and thumbnails arrive.
            settle();
            QCoreApplication::processEvents();
            test::saveFeedbackScreenshot(controller.window(), name, dark);
        }
        controller.window().setAppearance(WindowAppearance::light);
    }

    // The queue is built on the clock and so comes after it. A test's controller is local to its
    // body and is gone before these members, which its callbacks and queue references rely on.
    TemporaryFolder folder;
    ManualClock clock;
    ManualMainQueue queue{clock};
    InlineExecutor executor;
    std::vector<FeedbackSubmission> submitted;
    // Empty until the first submission arrives, and calling an empty std::function throws; tests
    // call settle(50ms) after sending before they use it.
    std::function<void(FeedbackSubmitOutcome)> answer;
};

TEST_F(FeedbackWindowTest, OpensAtFullSizeCentredOnThePointersScreen) {
    auto controller = makeController();
    controller->show();
    settle();
    auto &window = controller->window();
    EXPECT_EQ(window.size(), QSize(580, 680));
    EXPECT_EQ(window.windowTitle(), "Send Feedback");
    // The expected corner is the middle of the free area less half the window. On an area of 1920
    // by 1080 at 0, 0 that is 960 - 290 = 670 and 540 - 340 = 200. Half pixels are rounded away
    // from zero: a width of 1921 gives 670.5 and so 671.
    const auto area = QGuiApplication::primaryScreen()->availableGeometry();
    // Placed before its first showing, when the window's frame is not known yet.
    EXPECT_EQ(window.x(), std::lround(area.x() + area.width() / 2.0 - 580 / 2.0));
    EXPECT_EQ(window.y(), std::lround(area.y() + area.height() / 2.0 - 680 / 2.0));
    // No field starts with the focus.
    EXPECT_TRUE(QApplication::focusWidget() == nullptr || QApplication::focusWidget() == &window);
}

TEST_F(FeedbackWindowTest, FreshFormWaitsForCategoryMessageAndAddress) {
    auto controller = makeController();
    controller->show();
    auto &view = controller->view();
    // Replies are allowed at first, so a fresh form lacks three things: category, message and
    // address. The steps below supply them one at a time, and Send must stay disabled until the
    // last.
    EXPECT_FALSE(view.sendButton()->isEnabled());
    EXPECT_TRUE(view.emailRow()->isVisible());
    EXPECT_EQ(view.emailRow()->subtitleLabel()->accessibleName(),
              "Required if Allow replies is turned on. Only used to reply to you.");
    EXPECT_EQ(view.messageEditor()->textEdit()->placeholderText(), "What's on your mind?");
    shoot(*controller, "feedback-fresh");

    view.categoryPicker()->segment(FeedbackCategory::bug)->click();
    EXPECT_TRUE(view.includeDebugInfoSwitch()->isChecked());
    EXPECT_TRUE(view.previewButton()->isVisible());
    // Compares just the first 24 characters, enough to tell the bug prompt from the general one
    // above.
    EXPECT_EQ(view.messageEditor()->textEdit()->placeholderText().left(24),
              "What happened, and in wh");
    view.messageEditor()->textEdit()->setPlainText(QStringLiteral("The picker opened twice."));
    // Typed key by key as a user would. "ana@example" has no ending after a dot and counts as
    // invalid; the ".org" typed later continues the same text and makes it valid.
    QTest::keyClicks(view.emailField()->lineEdit(), QStringLiteral("ana@example"));
    EXPECT_EQ(view.emailRow()->subtitleLabel()->accessibleName(), "Enter a valid email address.");
    EXPECT_FALSE(view.sendButton()->isEnabled());
    shoot(*controller, "feedback-email-error");
    QTest::keyClicks(view.emailField()->lineEdit(), QStringLiteral(".org"));
    EXPECT_TRUE(view.sendButton()->isEnabled());

    // With replies off the address is no longer asked for: its row disappears and Send stays
    // enabled.
    view.allowRepliesSwitch()->click();
    EXPECT_FALSE(view.emailRow()->isVisible());
    EXPECT_TRUE(view.sendButton()->isEnabled());
    // The debug info switch follows the category: on for a bug, off again for an idea, and its
    // preview button goes with it.
    view.categoryPicker()->segment(FeedbackCategory::idea)->click();
    EXPECT_FALSE(view.includeDebugInfoSwitch()->isChecked());
    EXPECT_FALSE(view.previewButton()->isVisible());
}

// A screen reader flips a segment with its "Toggle" action, which checks it without a click: the
// category is chosen all the same, and the chosen segment cannot be turned off.
TEST_F(FeedbackWindowTest, ToggledSegmentsChooseTheCategoryAsClicksDo) {
    auto controller = makeController();
    controller->show();
    auto &view = controller->view();
    auto *bug = view.categoryPicker()->segment(FeedbackCategory::bug);
    auto *idea = view.categoryPicker()->segment(FeedbackCategory::idea);
    // The message and the replies are dealt with first, so the category is the only thing missing
    // when the segment is toggled, and Send can change for no other reason.
    view.messageEditor()->textEdit()->setPlainText(QStringLiteral("The picker opened twice."));
    // Replies are allowed at first and wait for an address; the switches toggle as well.
    view.allowRepliesSwitch()->toggle();
    EXPECT_FALSE(view.emailRow()->isVisible());
    ASSERT_FALSE(view.sendButton()->isEnabled());

    bug->toggle();
    EXPECT_TRUE(bug->isChecked());
    EXPECT_TRUE(view.sendButton()->isEnabled()) << "the toggle chose no category";
    EXPECT_TRUE(view.includeDebugInfoSwitch()->isChecked()) << "a bug report offers the debug info";
    // The form holds what the switch says: the next refresh does not turn it back.
    view.includeDebugInfoSwitch()->toggle();
    // A new message makes the form refresh. Had the switch changed only on screen, this refresh
    // would bring the debug info back.
    view.messageEditor()->textEdit()->setPlainText(
        QStringLiteral("The picker opened three times."));
    EXPECT_FALSE(view.includeDebugInfoSwitch()->isChecked());
    EXPECT_FALSE(view.previewButton()->isVisible());

    idea->toggle();
    EXPECT_TRUE(idea->isChecked());
    EXPECT_FALSE(bug->isChecked());
    EXPECT_FALSE(view.includeDebugInfoSwitch()->isChecked());

    // Both ways of turning off the chosen segment are tried, toggle and click. Either would leave
    // the form without a category and Send disabled if it worked.
    for (const auto &turnOff : std::vector<std::function<void()>>{[idea] { idea->toggle(); },
                                                                  [idea] { idea->click(); }}) {
        turnOff();
        EXPECT_TRUE(idea->isChecked());
        EXPECT_TRUE(view.sendButton()->isEnabled());
    }
}

TEST_F(FeedbackWindowTest, ScreenshotsDroppedAreListedOnceWithTheirDetails) {
    auto controller = makeController();
    controller->show();
    auto &view = controller->view();
    const auto editor = folder.path() / "editor.png";
    const auto longName = folder.path() / "Screenshot 2026-12-16 at 14.02.11 with a long name.png";
    // Two files in one drop keep their order, which the indexes below rely on.
    drop(view, {editor, longName});
    drop(view, {editor}); // the same file again: no second row
    const auto rows = view.attachmentRows();
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0]->filename(), "editor.png");
    // Only the type and the separator are compared, as the size that follows depends on how the
    // PNG was compressed.
    EXPECT_TRUE(rows[0]->metadata().startsWith(QStringLiteral("image/png \u2022 ")));
    EXPECT_EQ(rows[1]->removeButton()->accessibleName(),
              "Remove Screenshot 2026-12-16 at 14.02.11 with a long name.png");
    fillIn(view);
    shoot(*controller, "feedback-screenshots");

    // A PDF among the files: nothing of the drop is added, and the message names it.
    folder.write("notes.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n");
    writeScreenshot(folder.path() / "third.png", QColor(90, 180, 90));
    // The valid picture comes first, so the row count also proves that it is not kept when a later
    // file of the same drop is refused.
    drop(view, {folder.path() / "third.png", folder.path() / "notes.pdf"});
    EXPECT_EQ(view.attachmentRows().size(), 2U);
    EXPECT_EQ(view.attachmentErrorLabel()->text(), "notes.pdf is not a supported image file.");
    EXPECT_TRUE(view.attachmentErrorLabel()->isVisible());
    // Scrolls the error into view for the picture; it may lie below the visible part of the form.
    view.scrollArea()->ensureWidgetVisible(view.attachmentErrorLabel(), 0, 200);
    shoot(*controller, "feedback-screenshot-error");

    // Text is no file: the drop is refused.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    EXPECT_FALSE(view.handleDrop(text));

    // The rows are drawn anew with each appearance: look them up again.
    view.attachmentRows()[0]->removeButton()->click();
    // The removal is let through before the rows are counted, and the remaining row is then
    // fetched again instead of being taken from the old list.
    settle();
    ASSERT_EQ(view.attachmentRows().size(), 1U);
    view.attachmentRows()[0]->removeButton()->click();
    settle();
    EXPECT_TRUE(view.attachmentRows().empty());
    EXPECT_TRUE(view.attachmentErrorLabel()->isVisible()); // stays until a good import
}

TEST_F(FeedbackWindowTest, SendsThroughThePreviewAndThanksTheUser) {
    auto controller = makeController();
    controller->show();
    auto &view = controller->view();
    drop(view, {folder.path() / "editor.png"});
    view.categoryPicker()->segment(FeedbackCategory::bug)->click();
    view.messageEditor()->textEdit()->setPlainText(QStringLiteral("Return inserted a newline."));
    // The spaces around the address are deliberate: the form must accept it and submit it without
    // them, as the check on submitted[0].email shows.
    QTest::keyClicks(view.emailField()->lineEdit(), QStringLiteral(" ana@example.org "));

    // For a bug with debug info, this click only opens the preview; nothing is submitted until the
    // preview's own button is pressed.
    view.sendButton()->click();
    auto *preview = view.debugInfoPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->defaultButton()->text(), "Attach & Send");
    // Read whole by a screen reader, and no Alt+Space mnemonic that would send.
    EXPECT_EQ(preview->defaultButton()->accessibleName(), "Attach & Send");
    EXPECT_TRUE(preview->defaultButton()->shortcut().isEmpty());
    ASSERT_NE(preview->backButton(), nullptr);
    EXPECT_TRUE(preview->reportView()->toPlainText().contains("‹3 chars›"));
    for (const auto dark : {false, true}) {
        controller->window().setAppearance(dark ? WindowAppearance::dark : WindowAppearance::light);
        // The preview does not rely on the window's appearance here: it is given the matching
        // palette by hand before each picture.
        preview->setPalette(feedbackPalette(dark));
        QCoreApplication::processEvents();
        test::saveFeedbackScreenshot(*preview, "feedback-debug-info-preview", dark);
    }

    // Escape is Back: nothing is sent and the form is as it was.
    QTest::keyClick(preview, Qt::Key_Escape);
    // A whole second is far more than the 50 ms hand-over needs, so an empty list means that
    // nothing was sent, not that it is still on its way.
    settle(1s);
    EXPECT_EQ(view.debugInfoPreview(), nullptr);
    EXPECT_TRUE(submitted.empty());
    EXPECT_TRUE(view.sendButton()->isEnabled());

    view.sendButton()->click();
    ASSERT_NE(view.debugInfoPreview(), nullptr);
    view.debugInfoPreview()->defaultButton()->click();
    // No time passes here, so the form is already locked as sending while the submission has not
    // yet been handed over. The 50 ms further down complete it.
    settle();
    EXPECT_EQ(view.sendButton()->text(), "Sending…");
    EXPECT_FALSE(view.sendButton()->isEnabled());
    EXPECT_FALSE(view.cancelButton()->isEnabled());
    shoot(*controller, "feedback-sending");

    settle(50ms);
    ASSERT_EQ(submitted.size(), 1U);
    ASSERT_EQ(submitted[0].attachments.size(), 2U);
    // The debug report travels as one more attachment, after the user's own files.
    EXPECT_EQ(submitted[0].attachments[0].filename, "editor.png");
    EXPECT_EQ(submitted[0].attachments[1].filename, "tavlo-debug-info.md");
    EXPECT_EQ(submitted[0].email, "ana@example.org");
    answer(FeedbackSubmitOutcome::accepted);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.closeButton()->isVisible());
    EXPECT_FALSE(view.sendButton()->isVisible());
    EXPECT_EQ(view.sentMessageLabel()->text(),
              "It's on its way to the Tavlo team. We'll reply to ana@example.org.");
    EXPECT_TRUE(controller->needsFreshForm());
    // The window shrinks from 680 to 300 for the thanks. The height is polled for up to 5 s of
    // real time, as the new size need not be in place at once.
    QTRY_COMPARE_WITH_TIMEOUT(controller->window().height(), 300, 5000);
    shoot(*controller, "feedback-sent");

    // Close, reopen: a fresh, empty form at full height.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_FALSE(controller->window().isVisible());
    // Showing the window again after a successful send builds a new form. The view reference taken
    // at the start belongs to the old one, so the checks below ask the controller again.
    controller->show();
    EXPECT_EQ(controller->window().size(), QSize(580, 680));
    EXPECT_TRUE(controller->view().messageEditor()->text().isEmpty());
    EXPECT_TRUE(controller->view().attachmentRows().empty());
}

TEST_F(FeedbackWindowTest, FailedSendKeepsTheFormFilledAndLetsTheUserRetry) {
    auto controller = makeController();
    controller->show();
    auto &view = controller->view();
    drop(view, {folder.path() / "editor.png"});
    fillIn(view);
    view.sendButton()->click();
    // Passes the hand-over delay; before that, answer holds no callback to call.
    settle(50ms);
    answer(FeedbackSubmitOutcome::failed);
    QCoreApplication::processEvents();

    EXPECT_TRUE(view.sendButton()->isVisible());
    EXPECT_TRUE(view.sendButton()->isEnabled());
    EXPECT_EQ(view.sendButton()->text(), "Send Feedback");
    EXPECT_TRUE(view.sendErrorLabel()->isVisible());
    EXPECT_EQ(view.sendErrorLabel()->text(),
              "Tavlo couldn't send your feedback. Check your connection and try again.");
    EXPECT_EQ(view.attachmentRows().size(), 1U);
    EXPECT_TRUE(view.messageEditor()->text().startsWith("Could the picker"));
    // The window keeps its full height and no fresh form is due: a failure must not cost the user
    // what was typed or attached.
    EXPECT_EQ(controller->window().height(), 680);
    EXPECT_FALSE(controller->needsFreshForm());
    shoot(*controller, "feedback-send-failed");

    view.sendButton()->click();
    settle(50ms);
    ASSERT_EQ(submitted.size(), 2U);
    // The whole submission is compared, so the retry has to carry the same text, choices and
    // attachments as the first try.
    EXPECT_EQ(submitted[1], submitted[0]);
    // By now answer holds the callback of the second submission.
    answer(FeedbackSubmitOutcome::accepted);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.closeButton()->isVisible());
}

TEST_F(FeedbackWindowTest, CancelKeepsTheDraftForTheNextOpening) {
    auto controller = makeController(/*withDebugReport=*/false);
    controller->show();
    // Without a report to attach there is no switch at all, not merely a hidden one.
    EXPECT_EQ(controller->view().includeDebugInfoSwitch(), nullptr);
    fillIn(controller->view());
    // Cancel hides the window but keeps the form. Unlike after a successful send, the next show
    // brings back the same draft, ready to send.
    controller->view().cancelButton()->click();
    EXPECT_FALSE(controller->window().isVisible());
    controller->show();
    EXPECT_TRUE(controller->view().messageEditor()->text().startsWith("Could the picker"));
    EXPECT_TRUE(controller->view().sendButton()->isEnabled());
}

TEST_F(FeedbackWindowTest, ReturnSendsOnlyWhenSendIsEnabled) {
    auto controller = makeController(/*withDebugReport=*/false);
    controller->show();
    auto &view = controller->view();
    // Return on an incomplete form must do nothing. The 50 ms that follow would be enough for a
    // submission to arrive, so the empty list is conclusive.
    QTest::keyClick(view.emailField()->lineEdit(), Qt::Key_Return);
    settle(50ms);
    EXPECT_TRUE(submitted.empty());
    fillIn(view);
    // fillIn has just turned replies off; this second click turns them on again, so that the
    // address field is there to type in and to press Return in.
    view.allowRepliesSwitch()->click();
    QTest::keyClicks(view.emailField()->lineEdit(), QStringLiteral("ana@example.org"));
    QTest::keyClick(view.emailField()->lineEdit(), Qt::Key_Return);
    settle(50ms);
    EXPECT_EQ(submitted.size(), 1U);
}

TEST_F(FeedbackWindowTest, TheMessageTakesTheTriggerWhileItHasTheFocus) {
    auto controller = makeController();
    controller->show();
    // A widget gets the keyboard focus only while its window is the active one, so the window is
    // activated before setFocus.
    QApplication::setActiveWindow(&controller->window());
    auto *edit = controller->view().messageEditor()->textEdit();
    // Finds the marker that shares its parent with the text edit, as the list can hold markers of
    // other fields too. The cast on the last return is needed because both returns must have the
    // same type for the lambda.
    const auto markerOfMessage = [edit] {
        for (auto *marker : TriggerAcceptingField::markers()) {
            if (marker->parentWidget() == edit->parentWidget()) {
                return marker;
            }
        }
        return static_cast<TriggerAcceptingField::MarkerView *>(nullptr);
    };
    ASSERT_NE(markerOfMessage(), nullptr);
    edit->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(markerOfMessage()->isFieldFocused());
    controller->view().emailField()->lineEdit()->setFocus();
    // Focus changes reach the marker through events, so these are processed before each check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(markerOfMessage()->isFieldFocused());
}

} // namespace
} // namespace tavlo
