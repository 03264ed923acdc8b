/*
 * Sends diagnostics over real HTTP to a server inside the test and inspects what arrives and what
 * stays on disk. A log record passes through the session, the client and the adapter to the
 * reporter, which keeps envelopes in a folder and hands them to the uploader. The tests vary the
 * server's answer, from prompt to refusing to silent, and stop the session or withdraw consent in
 * between. Other tests run the reporter for feedback alone or call the uploader directly.
 */
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debug_log/debug_log.h"
#include "diagnostics/diagnostic_data_session.h"
#include "diagnostics/diagnostics_client.h"
#include "diagnostics/reporter/crash_reporter.h"
#include "diagnostics/reporter/crash_reporting_diagnostics_adapter.h"
#include "diagnostics/reporter/diagnostics_consent.h"
#include "diagnostics/reporter/envelope.h"
#include "foundation/file_io.h"
#include "foundation/notification_hub.h"
#include "platform/linux/crash_reporting/curl_envelope_uploader.h"
#include "support/local_http_server.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "support/temporary_folder.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

constexpr const char *kEnvelopePath = "/api/42/envelope/";

// Lists the item types of all requests in order of arrival, flattened across envelopes. A body
// that does not parse fails the test but is skipped, so the remaining types can still be compared.
std::vector<std::string> itemTypes(const std::vector<LocalHttpServer::Request> &requests) {
    std::vector<std::string> types;
    for (const auto &request : requests) {
        const auto envelope = Envelope::parse(request.body);
        EXPECT_TRUE(envelope) << request.body;
        if (!envelope) {
            continue;
        }
        for (const auto &item : envelope->items) {
            types.push_back(item.header["type"].get<std::string>());
        }
    }
    return types;
}

bool hasEnvelopes(const std::filesystem::path &directory) {
    std::error_code error;
    // With the error code, a folder that does not exist yields no entries instead of throwing, and
    // so counts as empty.
    for (const auto &file : std::filesystem::directory_iterator(directory, error)) {
        const auto extension = file.path().extension();
        if (extension == ".envelope" || extension == ".crash") {
            return true;
        }
    }
    return false;
}

// The program's wiring of reporter, adapter, client and session, against a local server.
class CrashReportingUploadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()); }

    // The address carries what later checks look for: publickey returns in the authentication
    // header and 42 in the request path. Version 1.3.0 and build 9 become the release name ending
    // in 1.3.0+9.
    DiagnosticsReleaseFacts facts() const {
        return {"http://publickey@127.0.0.1:" + std::to_string(server.port()) + "/42",
                "io.orvane.tavlo", "1.3.0", 9, "release"};
    }
    // The adapter refers to the fixture's reporter, which outlives the client because the client
    // is local to each test.
    std::unique_ptr<CrashReportingDiagnosticsClient> makeClient() {
        return CrashReportingDiagnosticsClient::make(
            facts(),
            std::make_unique<CrashReportingDiagnosticsAdapter>(
                reporter,
                CrashReportIdentity{"alice", "alices-laptop", "/home/alice", "/opt/tavlo"},
                directory),
            wallClock);
    }
    // Waits (briefly) until the server has read `count` requests.
    std::vector<LocalHttpServer::Request> requests(std::size_t count) {
        // On timeout the requests received so far are returned, and there may also be more than
        // asked for, so callers check the size themselves.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (server.requests().size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        return server.requests();
    }

    TemporaryFolder folder;
    std::filesystem::path directory = folder.path() / "io.orvane.tavlo" / "CrashReporter";
    LocalHttpServer server;
    SystemClock wallClock;
    ManualClock manualClock;
    ManualMainQueue mainQueue{manualClock};
    DebugLog log{wallClock};
    NotificationHub notifications;
    CurlEnvelopeUploader uploader;
    // Declared last and therefore destroyed first, while the uploader, clock, queue and log it
    // points to still exist.
    CrashReporter reporter{
        {uploader, wallClock, &mainQueue, nullptr, &log, {3000ms, 1000ms}, 250ms}};
};

TEST_F(CrashReportingUploadTest, ReportsArriveAsEnvelopesWithTheRightHeadersAndItems) {
    server.route(kEnvelopePath, {200, {}, "{}"});
    auto client = makeClient();
    ASSERT_TRUE(client);
    // Starting with consent already given sends the first session envelope by itself. The log
    // record adds the event and the stop adds the closing session, which makes the three requests
    // expected below.
    DiagnosticDataSession session(true, client.get(), notifications, log, wallClock, mainQueue);
    log.record("insert.result", DebugEvent::Level::error, {{"result", "aborted"}});
    session.stop();

    const auto received = requests(3);
    // Must be fatal, since the second request is indexed further down.
    ASSERT_EQ(received.size(), 3U);
    for (const auto &request : received) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, kEnvelopePath);
        EXPECT_EQ(request.header("Content-Type"), "application/x-sentry-envelope");
        EXPECT_EQ(
            request.header("X-Sentry-Auth"),
            "Sentry sentry_version=7, sentry_key=publickey, sentry_client=tavlo.reporter/1.0");
    }
    EXPECT_EQ(itemTypes(received), (std::vector<std::string>{"session", "event", "session"}));
    const auto envelope = Envelope::parse(received[1].body);
    const auto event = parseJson(envelope->items[0].payload);
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)["release"], "io.orvane.tavlo@1.3.0+9");
    // The release channel is reported as the production environment, while the channel tag keeps
    // its own name.
    EXPECT_EQ((*event)["environment"], "production");
    // The record insert.result with the result aborted is reported under the single code
    // insert.aborted, which also decides the grouping.
    EXPECT_EQ((*event)["fingerprint"], Json({"tavlo", "insert.aborted"}));
    EXPECT_EQ((*event)["tags"], Json({{"channel", "release"}, {"feature", "insertion"}}));
    EXPECT_EQ((*event)["contexts"]["tavlo"]["code"], "insert.aborted");
    // The adapter was given a user name and a host name, yet neither of these fields may appear in
    // the event.
    EXPECT_FALSE(event->contains("user"));
    EXPECT_FALSE(event->contains("server_name"));
    std::vector<std::string> messages;
    for (const auto &breadcrumb : (*event)["breadcrumbs"]["values"]) {
        messages.push_back(breadcrumb["message"]);
    }
    // The event's own record is also the last breadcrumb, after the one from the start.
    EXPECT_EQ(messages, (std::vector<std::string>{"diagnostics.started", "insert.aborted"}));
    // Delivered envelopes are removed from the folder, so nothing is sent twice on a later run.
    EXPECT_FALSE(hasEnvelopes(directory));
}

TEST_F(CrashReportingUploadTest, AStalledServerDoesNotHoldTheStopBeyondItsFlushTime) {
    // The answer is held back for 30 s, far longer than the stop may take, so only giving up can
    // end the wait.
    server.route(kEnvelopePath, {200, {}, "{}", 30s});
    auto client = makeClient();
    DiagnosticDataSession session(true, client.get(), notifications, log, wallClock, mainQueue);
    log.record("insert.result", DebugEvent::Level::error, {{"result", "aborted"}});

    const auto before = std::chrono::steady_clock::now();
    session.stop(); // end the session, flush for 2 s, close
    const auto took = std::chrono::steady_clock::now() - before;

    // Leaves room above the 2 s flush for closing and a slow machine, but stays far below the
    // server's delay.
    EXPECT_LT(took, 4s);
    EXPECT_FALSE(reporter.isRunning());
    EXPECT_TRUE(hasEnvelopes(directory)); // kept for the next run
}

TEST_F(CrashReportingUploadTest, WithdrawnConsentSendsNothingMoreAndEmptiesTheOutbox) {
    // The first envelope fails and the service asks for a pause, so later ones wait.
    server.route(kEnvelopePath, {503, {{"Retry-After", "60"}}, ""});
    auto client = makeClient();
    DiagnosticDataSession session(true, client.get(), notifications, log, wallClock, mainQueue);
    // Waits for the first attempt to reach the server before recording more, so that the event
    // comes after the refused envelope.
    ASSERT_EQ(requests(1).size(), 1U);
    log.record("insert.result", DebugEvent::Level::error, {{"result", "aborted"}});
    // Shows that there is something to delete. Without this, the check for an empty folder at the
    // end could pass for the wrong reason.
    ASSERT_TRUE(hasEnvelopes(directory));

    applyDiagnosticDataConsent(false, session, reporter, directory);
    // A request that should not come cannot be waited for, so the test gives a stray upload some
    // real time to show up.
    std::this_thread::sleep_for(300ms);

    EXPECT_EQ(server.requests().size(), 1U);
    EXPECT_FALSE(hasEnvelopes(directory));
    EXPECT_FALSE(reporter.isRunning());
}

TEST_F(CrashReportingUploadTest, AFeedbackOnlyRunSendsOnlyTheFeedback) {
    server.route(kEnvelopePath, {200, {}, "{}"});
    // What a run without consent left behind stays where it is and unsent.
    ASSERT_TRUE(createPrivateDirectories(directory));
    folder.write("io.orvane.tavlo/CrashReporter/00000000000000000001.envelope", "{}\n");
    folder.write("io.orvane.tavlo/CrashReporter/77-1.crash", "left by a crash");
    ReporterOptions feedbackOnly;
    feedbackOnly.dsn = *facts().crashReportingDSN;
    feedbackOnly.releaseName = "io.orvane.tavlo@1.3.0+9";
    // A folder of its own keeps this run away from the envelopes and the crash file planted above,
    // which a run sharing their folder could pick up.
    feedbackOnly.cacheDirectory = folder.path() / "io.orvane.tavlo" / "FeedbackReporter";
    // An empty result drops the item. Both hooks drop everything they are given, yet the feedback
    // must still arrive, so it does not depend on the report hook letting it through.
    feedbackOnly.beforeBreadcrumb = [](const CrashReportBreadcrumb &) {
        return std::optional<CrashReportBreadcrumb>();
    };
    feedbackOnly.beforeSend = [](CrashReport) { return std::optional<CrashReport>(); };

    ASSERT_TRUE(reporter.start(feedbackOnly));
    reporter.setTag("feedback_category", "bug");
    // This breadcrumb and the error after it are offered only to prove that they are dropped:
    // neither may show up among the received items.
    reporter.addBreadcrumb({"tavlo", "info", "tap.start", wallClock.now(), {}, {}});
    reporter.captureError({"DiagnosticEvent", "insert.aborted", {}}, {});
    ASSERT_TRUE(reporter.captureFeedback({"Category: Bug\n\nIt broke.",
                                          std::nullopt,
                                          std::nullopt,
                                          "tavlo-form",
                                          std::nullopt,
                                          {{"screenshot.png", "PNGDATA", "image/png"}}}));
    reporter.removeTag("feedback_category");
    // A true result means that the queue was emptied within the limit, so the requests can be read
    // afterwards without waiting.
    EXPECT_TRUE(reporter.flush(2s));
    reporter.close();

    const auto received = server.requests();
    EXPECT_EQ(itemTypes(received), (std::vector<std::string>{"feedback", "attachment"}));
    EXPECT_TRUE(std::filesystem::exists(directory / "77-1.crash"));
    EXPECT_TRUE(std::filesystem::exists(directory / "00000000000000000001.envelope"));
}

TEST(CurlEnvelopeUploader, RefusesPlainHttpOffTheMachine) {
    EXPECT_TRUE(isPermittedUploadURL("https://reports.example.com/api/1/envelope/"));
    EXPECT_TRUE(isPermittedUploadURL("http://127.0.0.1:8080/api/1/envelope/"));
    EXPECT_FALSE(isPermittedUploadURL("http://reports.example.com/api/1/envelope/"));
    // The host only begins like the loopback address. Comparing prefixes would let plain HTTP
    // leave the machine.
    EXPECT_FALSE(isPermittedUploadURL("http://127.0.0.1.example.com/api/1/envelope/"));
    CurlEnvelopeUploader uploader;
    const std::atomic<bool> cancelled{false};
    // Status 0 stands for no HTTP answer, as the address is refused before any request.
    EXPECT_EQ(uploader.upload("http://reports.example.com/x", {}, "", 1s, cancelled, {}).status, 0);
}

// The time limit is on silence, not on the whole upload: bytes moving are reported, and a server
// that stops answering is left after the stall time.
TEST(CurlEnvelopeUploader, ReportsMovingBytesAndLeavesASilentServer) {
    LocalHttpServer server;
    server.route(kEnvelopePath, {200, {}, "{}", 10s});
    CurlEnvelopeUploader uploader;
    const std::atomic<bool> cancelled{false};
    int moves = 0;
    const std::string body(2 * 1024 * 1024, 'x');
    const auto before = std::chrono::steady_clock::now();
    // The server stays silent for 10 s after the body, while the stall limit is 500 ms. Returning
    // within 5 s therefore shows that the upload gave up by itself, and the counter shows that
    // bytes had moved before that.
    const auto result =
        uploader.upload(server.url(kEnvelopePath), {}, body, 500ms, cancelled, [&] { ++moves; });
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.reason, "stalled");
    EXPECT_GT(moves, 0);

    // The opposite case: 100 ms of silence is well within the 2 s limit, so the same body
    // succeeds. The progress callback may be left empty.
    server.route(kEnvelopePath, {200, {}, "{}", 100ms});
    EXPECT_EQ(uploader.upload(server.url(kEnvelopePath), {}, body, 2s, cancelled, {}).status, 200);
}

} // namespace
} // namespace tavlo
