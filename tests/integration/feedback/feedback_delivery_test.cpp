// The feedback form against a local server, through the real crash reporter and its uploads: once
// while the reporter runs for diagnostics, once in a feedback-only run.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <gtest/gtest.h>

#include "debug_log/debug_log.h"
#include "diagnostics/debug_report.h"
#include "diagnostics/diagnostics_client.h"
#include "diagnostics/reporter/crash_reporter.h"
#include "diagnostics/reporter/crash_reporting_diagnostics_adapter.h"
#include "diagnostics/reporter/envelope.h"
#include "feedback/crash_reporting_feedback_adapter.h"
#include "feedback/view/feedback_category_picker.h"
#include "feedback/view/feedback_debug_info_preview.h"
#include "feedback/view/feedback_form_parts.h"
#include "feedback/view/feedback_message_editor.h"
#include "feedback/view/feedback_window_controller.h"
#include "feedback/view/system_feedback_attachment_files.h"
#include "foundation/json.h"
#include "integration/feedback/feedback_test_application.h"
#include "platform/linux/crash_reporting/curl_envelope_uploader.h"
#include "support/inline_executor.h"
#include "support/local_http_server.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "support/temporary_folder.h"
#include "ui_kit/view/styled_text_field.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

// The 42 is the project at the end of the address built in facts(); uploads for that address go to
// this path, so the two have to change together.
constexpr const char *kEnvelopePath = "/api/42/envelope/";

// One envelope item with the header fields the tests compare. A field that the header lacks is an
// empty string here.
struct Item {
    std::string type;
    std::string filename;
    std::string contentType;
    std::string payload;
};

// Gives one inner list per readable request, in the order received. A body that does not parse
// fails the test but is skipped, so the rest can still be checked; the function returns a value,
// which rules out the ASSERT macros here.
std::vector<std::vector<Item>> envelopes(const std::vector<LocalHttpServer::Request> &requests) {
    std::vector<std::vector<Item>> result;
    for (const auto &request : requests) {
        const auto envelope = Envelope::parse(request.body);
        EXPECT_TRUE(envelope);
        if (!envelope) {
            continue;
        }
        std::vector<Item> items;
        for (const auto &item : envelope->items) {
            const auto text = [&item](const char *key) {
                return item.header.contains(key) ? item.header[key].get<std::string>() : "";
            };
            items.push_back({text("type"), text("filename"), text("content_type"), item.payload});
        }
        result.push_back(std::move(items));
    }
    return result;
}

// A failed ASSERT leaves only this helper: the constructor that calls it goes on, and the test is
// marked as failed.
void writePicture(const std::filesystem::path &path, QColor colour) {
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

class FeedbackDeliveryTest : public testing::Test {
protected:
    // Everything a submission needs is in place before a test body starts: a server that answers
    // 200, two pictures to drop, and one log event. The app name in that event is what
    // expectOneBugFeedback later looks for in the attached report.
    FeedbackDeliveryTest() {
        test::feedbackApplication();
        server.route(kEnvelopePath, {200, {}, "{}"});
        writePicture(folder.path() / "first.png", QColor(40, 120, 220));
        writePicture(folder.path() / "second.png", QColor(220, 80, 40));
        log.record("trigger.start", DebugEvent::Level::info, {{"app", "org.gnome.TextEditor"}});
    }

    // The port is known only once the server runs, so the address is put together on each call.
    // Version 1.3.0 and build 9 correspond to the "1.3.0 (Build 9)" that makeForm passes as text.
    [[nodiscard]] DiagnosticsReleaseFacts facts() const {
        return {"http://publickey@127.0.0.1:" + std::to_string(server.port()) + "/42",
                "io.orvane.tavlo", "1.3.0", 9, "release"};
    }

    // The adapter wraps the fixture's one reporter, the same that the diagnostics adapter uses, so
    // reporter.isRunning() tells about both ways of sending. Progress checks run on the manual
    // queue and clock, so they advance only when a test moves them.
    std::unique_ptr<CrashReportingFeedbackClient> makeFeedbackClient() {
        auto client = CrashReportingFeedbackClient::make(
            facts(), folder.path(), std::make_unique<CrashReportingFeedbackAdapter>(reporter),
            {queue, manualClock});
        EXPECT_EQ(client->startOptions().cacheDirectoryPath,
                  (folder.path() / "io.orvane.tavlo" / "FeedbackReporter").string());
        return client;
    }

    // The form wired as the program wires it: the submission goes to the client, which takes the
    // running reporter when diagnostics has it started.
    std::unique_ptr<FeedbackWindowController> makeForm(FeedbackClient &client,
                                                       const DiagnosticsClient *diagnostics) {
        // The callbacks hold the client by reference and diagnostics as a plain pointer, so both
        // must outlive the form; the tests declare the form last. Whether diagnostics has started
        // is asked at each submission, not when the form is made.
        return std::make_unique<FeedbackWindowController>(FeedbackWindowController::Inputs{
            "1.3.0 (Build 9)",
            [&client, diagnostics](FeedbackSubmission submission,
                                   std::function<void(FeedbackSubmitOutcome)> done) {
                client.submit(submission, diagnostics != nullptr && diagnostics->isStarted(),
                              std::move(done));
            },
            [this](const DebugReportOptions &options) {
                // The report is rendered from the real log at the time of the call, which is how
                // the event recorded in the constructor gets into the attachment.
                DebugSnapshot snapshot;
                snapshot.generatedAt = wallClock.now();
                snapshot.timeZone = "UTC";
                return DebugReport::render(snapshot, log.chronologicalEvents(), options);
            },
            queue,
            executor,
            std::make_shared<SystemFeedbackAttachmentFiles>(),
            {},
            true,
            FeedbackSystemDetails{"", "Linux Debian GNU/Linux 12 (bookworm)", "x86_64"}});
    }

    // A bug with two dropped screenshots, sent with the debug info after the preview.
    void sendBugReport(FeedbackWindowController &controller) {
        // The order matters: the import of the dropped files is posted to the queue and must
        // finish before sending, and Send is enabled only with a category, a message and a valid
        // address. For a bug, Send opens the preview, and the preview's default button does the
        // sending.
        controller.show();
        auto &view = controller.view();
        QMimeData files;
        files.setUrls(
            {QUrl::fromLocalFile(QString::fromStdString((folder.path() / "first.png").string())),
             QUrl::fromLocalFile(QString::fromStdString((folder.path() / "second.png").string()))});
        ASSERT_TRUE(view.handleDrop(files));
        queue.runUntilIdle();
        view.categoryPicker()->segment(FeedbackCategory::bug)->click();
        view.messageEditor()->textEdit()->setPlainText(QStringLiteral("The picker opened twice."));
        view.emailField()->setText(QStringLiteral("ana@example.org"));
        ASSERT_TRUE(view.sendButton()->isEnabled());
        view.sendButton()->click();
        ASSERT_NE(view.debugInfoPreview(), nullptr);
        view.debugInfoPreview()->defaultButton()->click();
        // The form hands the submission over a moment after the click, so the manual clock has to
        // move before the client gets it.
        queue.advance(50ms);
        QCoreApplication::processEvents();
    }

    // Lets the feedback-only run watch its uploads until the form leaves "Sending…" (briefly).
    void waitWhileSending(FeedbackWindowController &controller) {
        // Two clocks are at work. The upload needs real time, hence the 10 ms sleep, while the
        // client's progress check waits for the manual clock, hence the advance. Send enabled
        // again means a failure and Close visible means success; after 5 s the loop just returns
        // and the caller's checks fail.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!controller.view().sendButton()->isEnabled() &&
               !controller.view().closeButton()->isVisible() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
            queue.advance(CrashReportingFeedbackClient::kProgressCheckInterval);
            QCoreApplication::processEvents();
        }
    }

    // Waits (briefly) until the server has read `count` requests.
    std::vector<LocalHttpServer::Request> requests(std::size_t count) {
        // The count is a minimum. On a timeout the shorter list is returned, so callers have to
        // check the size themselves.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (server.requests().size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        return server.requests();
    }

    // The order is part of the check: the feedback event first, then the pictures as they were
    // dropped, and the debug report last. The size is asserted first because the indexes below
    // rely on it.
    static void expectOneBugFeedback(const std::vector<Item> &items) {
        ASSERT_EQ(items.size(), 4U);
        EXPECT_EQ(items[0].type, "feedback");
        const auto event = parseJson(items[0].payload);
        ASSERT_TRUE(event);
        EXPECT_EQ((*event)["tags"]["feedback_category"], "bug");
        const auto &context = (*event)["contexts"]["feedback"];
        EXPECT_EQ(context["contact_email"], "ana@example.org");
        EXPECT_EQ(context["source"], "tavlo-form");
        // The form builds this text from several inputs: category, typed message, version text and
        // system details. A change to any of those in makeForm or sendBugReport has to be repeated
        // here.
        EXPECT_EQ(context["message"],
                  "Category: Bug\n\nThe picker opened twice.\n\nApp Context:\nVersion/build: 1.3.0 "
                  "(Build 9)\nOperating system: Linux Debian GNU/Linux 12 (bookworm)\n"
                  "Architecture: x86_64");
        EXPECT_EQ(items[1].type, "attachment");
        EXPECT_EQ(items[1].filename, "first.png");
        EXPECT_EQ(items[1].contentType, "image/png");
        EXPECT_EQ(items[2].filename, "second.png");
        EXPECT_EQ(items[3].filename, "tavlo-debug-info.md");
        EXPECT_EQ(items[3].contentType, "text/markdown");
        EXPECT_NE(items[3].payload.find("org.gnome.TextEditor"), std::string::npos)
            << items[3].payload;
    }

    // Looks at the directory itself, not at its subfolders. With the error code, a directory that
    // cannot be opened gives an empty iteration, so a missing outbox counts as holding nothing.
    static bool holdsEnvelopes(const std::filesystem::path &directory) {
        std::error_code error;
        for (const auto &file : std::filesystem::directory_iterator(directory, error)) {
            if (file.path().extension() == ".envelope") {
                return true;
            }
        }
        return false;
    }

    // The order of the members matters: queue uses manualClock, log uses wallClock, and the
    // reporter uses the uploader, the wall clock and the log. Destruction runs backwards, so the
    // reporter goes before all that it refers to.
    TemporaryFolder folder;
    LocalHttpServer server;
    SystemClock wallClock;
    ManualClock manualClock;
    ManualMainQueue queue{manualClock};
    InlineExecutor executor;
    DebugLog log{wallClock};
    CurlEnvelopeUploader uploader;
    CrashReporter reporter{{uploader, wallClock, nullptr, nullptr, &log, {3000ms, 200ms}, 250ms}};
};

TEST_F(FeedbackDeliveryTest, ThroughTheRunningReporter) {
    auto diagnostics = CrashReportingDiagnosticsClient::make(
        facts(),
        std::make_unique<CrashReportingDiagnosticsAdapter>(
            reporter, CrashReportIdentity{"ana", "anas-laptop", "/home/ana", "/opt/tavlo"},
            folder.path() / "io.orvane.tavlo" / "CrashReporter"),
        wallClock);
    // Started before the form sends, so isStarted() is true at submission and the client uses the
    // reporter that is already running.
    diagnostics->start();
    auto client = makeFeedbackClient();
    auto form = makeForm(*client, diagnostics.get());
    sendBugReport(*form);
    EXPECT_TRUE(form->view().closeButton()->isVisible());
    EXPECT_TRUE(reporter.isRunning()); // neither flushed nor closed by the feedback
    // Uploads end in their own time, so the server's requests are read only after the flush has
    // succeeded.
    ASSERT_TRUE(reporter.flush(5s));

    std::vector<std::vector<Item>> feedback;
    for (auto &items : envelopes(server.requests())) {
        // Diagnostics shares the reporter and may send envelopes of its own, so only those that
        // open with a feedback item are counted.
        if (!items.empty() && items[0].type == "feedback") {
            feedback.push_back(std::move(items));
        }
    }
    ASSERT_EQ(feedback.size(), 1U);
    expectOneBugFeedback(feedback[0]);
    diagnostics->stop();
}

TEST_F(FeedbackDeliveryTest, InAFeedbackOnlyRunThatSendsNothingElse) {
    auto client = makeFeedbackClient();
    // Without diagnostics the submission says that no reporter is started, so the client starts
    // one for this feedback and stops it again after delivery.
    auto form = makeForm(*client, nullptr);
    sendBugReport(*form);
    EXPECT_EQ(form->view().sendButton()->text(), QStringLiteral("Sending…"));
    EXPECT_TRUE(reporter.isRunning());
    waitWhileSending(*form);
    EXPECT_TRUE(form->view().closeButton()->isVisible());
    EXPECT_FALSE(reporter.isRunning());

    const auto received = envelopes(requests(1));
    ASSERT_EQ(received.size(), 1U); // no session, no report of its own
    expectOneBugFeedback(received[0]);
    // The delivered envelope must also be gone from the disk, or a later start could send it a
    // second time.
    EXPECT_FALSE(holdsEnvelopes(folder.path() / "io.orvane.tavlo" / "FeedbackReporter"));
}

// Nothing answers: after the stall limit the run gives up, and the feedback stays in the outbox
// for the next feedback-only start instead of being deleted or sent twice.
TEST_F(FeedbackDeliveryTest, AFeedbackOnlyRunThatCannotDeliverKeepsTheFeedbackForLater) {
    std::uint16_t closedPort = 0;
    {
        // The server lives just long enough to be given a port. The block ends it, so the number
        // belongs to a port on which this test no longer listens.
        const LocalHttpServer gone;
        closedPort = gone.port();
    }
    auto unreachable = facts();
    unreachable.crashReportingDSN =
        "http://publickey@127.0.0.1:" + std::to_string(closedPort) + "/42";
    // Made by hand because makeFeedbackClient takes its address from facts(), which points to the
    // live server. The cache folder is the same, as only the address differs.
    auto options = FeedbackStartOptions::make(unreachable, folder.path());
    ASSERT_TRUE(options);
    CrashReportingFeedbackClient client(
        *options, std::make_unique<CrashReportingFeedbackAdapter>(reporter), {queue, manualClock});
    auto form = makeForm(client, nullptr);
    sendBugReport(*form);

    auto &view = form->view();
    // Stops just short of the limit. Counted from the click, the 50 ms of sendBugReport plus the
    // limit less 1 s leave 950 ms to go, so the run must still be on; the next second takes it 50
    // ms past. All of it is manual time, so the test does not wait.
    queue.advance(CrashReportingFeedbackClient::kStallLimit - 1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.sendButton()->text(), QStringLiteral("Sending…"));
    EXPECT_TRUE(reporter.isRunning());
    queue.advance(1s);
    QCoreApplication::processEvents();
    // The form ends as it does after a delivery, since the feedback is kept on disk and the user
    // has nothing to repeat.
    EXPECT_TRUE(view.closeButton()->isVisible());
    EXPECT_FALSE(reporter.isRunning());
    EXPECT_TRUE(holdsEnvelopes(folder.path() / "io.orvane.tavlo" / "FeedbackReporter"));
}

} // namespace
} // namespace tavlo
