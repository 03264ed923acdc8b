/*
 * Checks how crash reports are configured, scoped and delivered, from the start options down to
 * the envelope bodies handed to an uploader. The fixture wires a CrashReporter to a fake uploader,
 * a clock the tests move and a main queue they run by hand. Captured errors and hang reports both
 * end up in that uploader, where a helper turns them back into JSON for comparison. The watchdog
 * works on its own thread in real time, so the hang test polls for its effects instead of
 * expecting them at once.
 */
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "diagnostics/reporter/crash_reporting_diagnostics_adapter.h"
#include "diagnostics/reporter/envelope.h"
#include "support/fake_envelope_uploader.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "support/temporary_folder.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

const CrashReportIdentity kIdentity{"alice", "alices-laptop", "/home/alice", "/opt/tavlo"};

DiagnosticsStartOptions startOptions() {
    return *DiagnosticsStartOptions::make(
        {"https://key@reports.example.com/3", "io.orvane.tavlo", "1.4.0", 812, "release"});
}

// Returns the event payloads in upload order and skips envelope items of other types. Each body
// must parse as an envelope and each event payload as JSON, since the results are dereferenced
// directly.
std::vector<Json> eventsOf(const FakeEnvelopeUploader &uploader) {
    std::vector<Json> events;
    for (const auto &upload : uploader.uploads()) {
        const auto envelope = Envelope::parse(upload.body);
        for (const auto &item : envelope->items) {
            if (item.header["type"] == "event") {
                events.push_back(*parseJson(item.payload));
            }
        }
    }
    return events;
}

// Polls on the real steady clock, so moving the test clock cannot shorten the five-second limit.
// The condition runs many times and must tolerate that; the last call after the loop still accepts
// a result that arrived during the final sleep.
bool eventually(const std::function<bool()> &done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

TEST(CrashReportingDiagnosticsAdapter, ConfiguresTheReporterFromTheStartOptions) {
    const auto options =
        CrashReportingDiagnosticsAdapter::configure(startOptions(), kIdentity, "/tmp/x");
    EXPECT_EQ(options.dsn, "https://key@reports.example.com/3");
    // Bundle, version and build are joined as id@version+build, and the channel "release" becomes
    // the environment "production".
    EXPECT_EQ(options.releaseName, "io.orvane.tavlo@1.4.0+812");
    EXPECT_EQ(options.dist, "812");
    EXPECT_EQ(options.environment, "production");
    EXPECT_EQ(options.cacheDirectory, "/tmp/x");
    EXPECT_EQ(options.shutdownTimeInterval, 2000ms);
    EXPECT_FALSE(options.sendsPersonalData);
    EXPECT_TRUE(options.crashHandlerEnabled);
    EXPECT_FALSE(options.automaticSessionsEnabled);
    EXPECT_TRUE(options.hangDetectionEnabled);
    EXPECT_EQ(options.hangThreshold, 5000ms);
    EXPECT_EQ(options.maximumBreadcrumbs, 50U);
    EXPECT_EQ(options.tracesSampleRate, 0);
    // The same "tap.start" entry is refused under "http" and accepted under "tavlo".
    EXPECT_FALSE(options.beforeBreadcrumb({"http", "info", "tap.start", WallTime{}, {}, {}}));
    EXPECT_TRUE(options.beforeBreadcrumb({"tavlo", "debug", "tap.start", WallTime{}, {}, {}}));
    CrashReport report;
    report.user = std::map<std::string, std::string>{{"name", "alice"}};
    report.images = {{"/home/alice/lib/libx.so", "", 0, 0}};
    // The user entry must be gone, and the image path must shrink to its file name, because the
    // directory part contains the home folder.
    const auto sent = options.beforeSend(report);
    ASSERT_TRUE(sent);
    EXPECT_FALSE(sent->user);
    EXPECT_EQ(sent->images[0].codeFile, "libx.so");
}

// A clock the watchdog thread may read while the test moves it.
class SharedClock final : public Clock {
public:
    // Wall time is the uptime plus a fixed 500,000 hours, so one advance() moves both by the same
    // amount.
    [[nodiscard]] WallTime now() const override {
        return WallTime(elapsed()) + std::chrono::hours{500000};
    }
    [[nodiscard]] MonotonicTime uptime() const override { return MonotonicTime(elapsed()); }
    void advance(std::chrono::milliseconds delta) { milliseconds_ += delta.count(); }

private:
    [[nodiscard]] std::chrono::milliseconds elapsed() const {
        return std::chrono::milliseconds{milliseconds_.load()};
    }
    std::atomic<std::int64_t> milliseconds_{3'600'000};
};

// Declaration order matters: the reporter holds the uploader, clock and queue, and the adapter
// holds the reporter, so each is built after what it uses and destroyed before it.
class CrashReportingAdapterTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    SharedClock clock;
    ManualClock queueClock;
    ManualMainQueue mainQueue{queueClock};
    FakeEnvelopeUploader uploader;
    CrashReporter reporter{{uploader, clock, &mainQueue, nullptr, nullptr, {1000ms, 1000ms}, 5ms}};
    CrashReportingDiagnosticsAdapter adapter{reporter, kIdentity, folder.path()};
};

TEST_F(CrashReportingAdapterTest, ScopedErrorReportsCarryTheirScopeAndLeaveNoneBehind) {
    adapter.start(startOptions());
    adapter.capture(DiagnosticEvent::insertionAborted,
                    {{"feature", "insertion"}, {"channel", "release"}},
                    {{"tavlo", {{"code", "insert.aborted"}, {"path", "/home/alice/x"}}}},
                    std::vector<std::string>{"tavlo", "insert.aborted"});
    // Has fewer tags than the first capture and no fingerprint, so anything left over from that
    // scope would show up in this event.
    adapter.capture(KeystrokeTapDisabled{}, {{"feature", "keystroke-monitor"}},
                    {{"tavlo", {{"reason", "timeout"}}}}, std::nullopt);
    adapter.flush(2s);
    adapter.close();

    const auto events = eventsOf(uploader);
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0]["exception"]["values"][0]["type"], "DiagnosticEvent");
    EXPECT_EQ(events[0]["exception"]["values"][0]["value"], "insert.aborted");
    EXPECT_EQ(events[0]["fingerprint"], Json({"tavlo", "insert.aborted"}));
    // Equality with the whole object proves that the "path" entry, which lies in the home folder,
    // was dropped.
    EXPECT_EQ(events[0]["contexts"]["tavlo"], Json({{"code", "insert.aborted"}}));
    EXPECT_EQ(events[1]["exception"]["values"][0]["type"], "KeystrokeTapDisabled");
    EXPECT_FALSE(events[1].contains("fingerprint"));
    EXPECT_EQ(events[1]["tags"], Json({{"feature", "keystroke-monitor"}}));
    EXPECT_EQ(events[1]["contexts"]["tavlo"]["reason"], "timeout");
}

TEST_F(CrashReportingAdapterTest, ABlockedMainThreadGivesOneHangReportPerEpisode) {
    adapter.start(startOptions());
    // The watchdog's first ping is out and waits for the main thread.
    ASSERT_TRUE(eventually([&] { return mainQueue.pendingCount() == 1U; }));
    // One millisecond short of the 5000ms threshold. The real sleep gives the watchdog time to
    // notice the new clock value, and the flush brings out a report sent too early.
    clock.advance(4999ms);
    std::this_thread::sleep_for(50ms);
    adapter.flush(1s);
    EXPECT_TRUE(eventsOf(uploader).empty());

    clock.advance(1ms);
    ASSERT_TRUE(eventually([&] { return eventsOf(uploader).size() == 1U; }));
    clock.advance(30s);
    std::this_thread::sleep_for(50ms);
    adapter.flush(1s);
    EXPECT_EQ(eventsOf(uploader).size(), 1U) << "the same episode";

    // The main thread answers; the next ping opens a new episode.
    mainQueue.runUntilIdle();
    ASSERT_TRUE(eventually([&] { return mainQueue.pendingCount() == 1U; }));
    // Needs the new ping to be pending first, so that the full threshold passes while it is
    // unanswered.
    clock.advance(5s);
    ASSERT_TRUE(eventually([&] { return eventsOf(uploader).size() == 2U; }));
    adapter.close();

    const auto hang = eventsOf(uploader)[0];
    EXPECT_EQ(hang["exception"]["values"][0]["type"], "AppHang");
    EXPECT_EQ(hang["exception"]["values"][0]["value"], "Main thread blocked");
    EXPECT_EQ(hang["level"], "error");
}

} // namespace
} // namespace tavlo
