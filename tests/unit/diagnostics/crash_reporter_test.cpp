/*
 * Exercises the path of a report from capture to upload, and the reading of crash records left by
 * an earlier run. A reporter is started with options, turns captures into envelopes, stores them
 * as files in an outbox, and a sender uploads them oldest first; flush waits for that. A fake
 * uploader records what was sent and can be told to refuse. The outbox, the sender and the crash
 * record reader are also tested on their own, with files and bytes made by hand. One suite stops a
 * capture at each of its clock readings while the main thread closes, restarts or empties the
 * reporter.
 */
#include "diagnostics/reporter/crash_reporter.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "debug_log/debug_log.h"
#include "diagnostics/reporter/crash_record.h"
#include "diagnostics/reporter/envelope.h"
#include "diagnostics/reporter/envelope_sender.h"
#include "foundation/file_io.h"
#include "support/fake_envelope_uploader.h"
#include "support/manual_clock.h"
#include "support/temporary_folder.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

// A body that does not parse fails the test but is left out of the result, so later indexes may
// then no longer match the uploads. ASSERT_TRUE cannot be used here, because it needs a function
// that returns void.
std::vector<Envelope> envelopesOf(const FakeEnvelopeUploader &uploader) {
    std::vector<Envelope> envelopes;
    for (const auto &upload : uploader.uploads()) {
        auto envelope = Envelope::parse(upload.body);
        EXPECT_TRUE(envelope);
        if (envelope) {
            envelopes.push_back(std::move(*envelope));
        }
    }
    return envelopes;
}

// Flattens the item types in upload order, so one comparison checks both what was sent and in
// which order.
std::vector<std::string> itemTypes(const std::vector<Envelope> &envelopes) {
    std::vector<std::string> types;
    for (const auto &envelope : envelopes) {
        for (const auto &item : envelope.items) {
            types.push_back(item.header["type"].get<std::string>());
        }
    }
    return types;
}

class CrashReporterTest : public ::testing::Test {
protected:
    // Each test takes a copy and changes what it needs. Without a feedback directory, feedback and
    // error reports go to the same cache folder.
    ReporterOptions options() const {
        ReporterOptions options;
        options.dsn = "https://publickey@reports.example.com/42";
        options.releaseName = "io.orvane.tavlo@1.2.0+7";
        options.dist = "7";
        options.environment = "production";
        options.cacheDirectory = folder.path() / "CrashReporter";
        return options;
    }

    TemporaryFolder folder;
    ManualClock clock;
    DebugLog log{clock};
    FakeEnvelopeUploader uploader;
    // Declared last and so destroyed first, while the folder, clock, log and uploader it was built
    // with still exist. Keep it below them.
    CrashReporter reporter{{uploader, clock, nullptr, nullptr, &log, {1000ms, 1000ms}, 250ms}};
};

TEST_F(CrashReporterTest, FeedbackGoesOutWithItsAttachmentsTagAndHeaders) {
    ASSERT_TRUE(reporter.start(options()));
    reporter.setTag("feedback_category", "idea");
    ReporterFeedback feedback{"Category: Idea\n\nMore cats.",
                              std::nullopt,
                              "a@example.com",
                              ReporterFeedback::kOwnFormSource,
                              std::nullopt,
                              {{"tavlo-debug-info.md", "# Report", "text/markdown"}}};
    const auto eventId = reporter.captureFeedback(feedback);
    // The tag is removed before anything has been flushed, yet the payload below must carry it:
    // tags are taken at the moment of capture, not when the envelope is sent.
    reporter.removeTag("feedback_category");
    ASSERT_TRUE(eventId);
    EXPECT_TRUE(reporter.flush(2s));

    const auto uploads = uploader.uploads();
    ASSERT_EQ(uploads.size(), 1U);
    // The parts of the DSN are split up: the project number 42 goes into the upload path, and the
    // key before the @ goes into the authentication header checked below.
    EXPECT_EQ(uploads[0].url, "https://reports.example.com/api/42/envelope/");
    EXPECT_EQ(uploads[0].headers.at(0).second, "application/x-sentry-envelope");
    EXPECT_EQ(uploads[0].headers.at(1).second,
              "Sentry sentry_version=7, sentry_key=publickey, sentry_client=tavlo.reporter/1.0");
    const auto envelopes = envelopesOf(uploader);
    EXPECT_EQ(envelopes[0].header["event_id"], *eventId);
    EXPECT_EQ(itemTypes(envelopes), (std::vector<std::string>{"feedback", "attachment"}));
    const auto payload = parseJson(envelopes[0].items[0].payload);
    EXPECT_EQ((*payload)["tags"]["feedback_category"], "idea");
    EXPECT_EQ((*payload)["release"], "io.orvane.tavlo@1.2.0+7");
    EXPECT_EQ(envelopes[0].items[1].payload, "# Report");
}

TEST_F(CrashReporterTest, FeedbackIsSentEvenWhenTheBeforeSendFilterDropsEveryReport) {
    auto feedbackOnly = options();
    // This filter rejects every report and the next one every breadcrumb. The captured error must
    // vanish, while feedback, which the user sends on purpose, does not pass through beforeSend.
    feedbackOnly.beforeSend = [](CrashReport) { return std::optional<CrashReport>(); };
    feedbackOnly.beforeBreadcrumb = [](const CrashReportBreadcrumb &) {
        return std::optional<CrashReportBreadcrumb>();
    };
    ASSERT_TRUE(reporter.start(feedbackOnly));
    reporter.addBreadcrumb({"tavlo", "info", "tap.start", clock.now(), {}, {}});
    reporter.captureError({"DiagnosticEvent", "insert.aborted", {}}, {});
    reporter.captureFeedback({"hello", std::nullopt, std::nullopt, "tavlo-form", std::nullopt, {}});
    EXPECT_TRUE(reporter.flush(2s));
    EXPECT_EQ(itemTypes(envelopesOf(uploader)), (std::vector<std::string>{"feedback"}));
}

TEST_F(CrashReporterTest, ErrorReportsPassTheFilterAndCarryTheScopeAndBreadcrumbs) {
    auto filtered = options();
    filtered.beforeSend = [](CrashReport report) {
        // The tags can be dereferenced without a check because the capture below supplies some. A
        // filter for captures without tags would have to test the optional first.
        report.tags->erase("secret");
        return std::optional<CrashReport>(std::move(report));
    };
    ASSERT_TRUE(reporter.start(filtered));
    reporter.startSession();
    reporter.addBreadcrumb({"tavlo", "info", "tap.start", clock.now(), {}, {}});
    reporter.captureError({"DiagnosticEvent", "insert.aborted", {}},
                          {{{"feature", "insertion"}, {"secret", "x"}},
                           {{"tavlo", {{"code", std::string("insert.aborted")}}}},
                           std::vector<std::string>{"tavlo", "insert.aborted"}});
    reporter.endSession();
    EXPECT_TRUE(reporter.flush(2s));

    const auto envelopes = envelopesOf(uploader);
    // The session is sent twice, at its start and at its end, with the error between them. The
    // second copy reports the final state: status "exited" and the one error captured meanwhile.
    EXPECT_EQ(itemTypes(envelopes), (std::vector<std::string>{"session", "event", "session"}));
    const auto event = parseJson(envelopes[1].items[0].payload);
    EXPECT_EQ((*event)["tags"], Json({{"feature", "insertion"}}));
    EXPECT_EQ((*event)["fingerprint"], Json({"tavlo", "insert.aborted"}));
    EXPECT_EQ((*event)["contexts"]["tavlo"]["code"], "insert.aborted");
    EXPECT_EQ((*event)["breadcrumbs"]["values"][0]["message"], "tap.start");
    EXPECT_EQ((*event)["exception"]["values"][0]["mechanism"]["handled"], true);
    const auto ended = parseJson(envelopes[2].items[0].payload);
    EXPECT_EQ((*ended)["status"], "exited");
    EXPECT_EQ((*ended)["errors"], 1);
}

TEST_F(CrashReporterTest, FailedUploadsStayAndGoOutOldestFirstAfterThePause) {
    // Only the first upload is refused. A 503 counts as temporary, so the envelope stays in the
    // outbox and the second one must wait behind it: the uploads are first, first again, second.
    uploader.answerNext({503, std::nullopt, "unavailable"});
    ASSERT_TRUE(reporter.start(options()));
    reporter.captureFeedback({"first", std::nullopt, std::nullopt, "tavlo-form", std::nullopt, {}});
    reporter.captureFeedback(
        {"second", std::nullopt, std::nullopt, "tavlo-form", std::nullopt, {}});
    EXPECT_TRUE(reporter.flush(5s));
    const auto uploads = uploader.uploads();
    ASSERT_EQ(uploads.size(), 3U);
    EXPECT_EQ(uploads[0].body, uploads[1].body); // the same envelope again
    EXPECT_NE(uploads[1].body.find("first"), std::string::npos);
    EXPECT_NE(uploads[2].body.find("second"), std::string::npos);
}

// Whoever waits on the outbox sees moving bytes and finished envelopes as progress.
TEST_F(CrashReporterTest, TellsWhatIsUnsentAndHowFarTheUploadsMoved) {
    uploader.progressSteps = 3;
    // The refusal also makes the check after the capture independent of timing: even if the first
    // upload has already run by then, the envelope is still unsent.
    uploader.answerNext({503, std::nullopt, "unavailable"});
    ASSERT_TRUE(reporter.start(options()));
    EXPECT_FALSE(reporter.hasUnsent());
    reporter.captureFeedback({"x", std::nullopt, std::nullopt, "tavlo-form", std::nullopt, {}});
    EXPECT_TRUE(reporter.hasUnsent());
    EXPECT_TRUE(reporter.flush(5s));
    EXPECT_FALSE(reporter.hasUnsent());
    // Bytes moved by the refused upload count as progress as well, hence 3 steps twice plus 1 for
    // the envelope, which makes 7.
    EXPECT_EQ(reporter.deliveryProgress(), 3U + 3U + 1U); // two uploads, one envelope finished
}

TEST_F(CrashReporterTest, AnEnvelopeRefusedForGoodIsDroppedWithALoggedReason) {
    // Unlike a 503, a 400 is final: there is one upload and no retry, and flush succeeds because
    // nothing is left to send.
    uploader.answerNext({400, std::nullopt, "bad request"});
    ASSERT_TRUE(reporter.start(options()));
    reporter.captureFeedback({"x", std::nullopt, std::nullopt, "tavlo-form", std::nullopt, {}});
    EXPECT_TRUE(reporter.flush(2s));
    EXPECT_EQ(uploader.uploads().size(), 1U);
    const auto events = log.snapshot();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "diagnostics.reportDropped");
}

TEST_F(CrashReporterTest, DiscardingEmptiesTheOutboxAndKeepsNothingMore) {
    // The flush tries once more at once, then the pause holds.
    uploader.answerNext({503, std::nullopt, ""});
    uploader.answerNext({503, std::nullopt, ""});
    ASSERT_TRUE(reporter.start(options()));
    reporter.captureError({"DiagnosticEvent", "insert.aborted", {}}, {});
    // Has to fail, as it proves that the report is still waiting in the outbox when it is
    // discarded.
    ASSERT_FALSE(reporter.flush(200ms));
    reporter.discardPending();
    // Discarding also stops later captures from being stored: neither this error nor the end of
    // the session may leave a file, and close must not send anything more.
    reporter.captureError({"DiagnosticEvent", "insert.aborted", {}}, {});
    reporter.endSession();
    // A second outbox on the same folder reads the files that are on disk, independently of what
    // the reporter remembers.
    EXPECT_TRUE(EnvelopeOutbox(options().cacheDirectory).isEmpty());
    reporter.close();
    EXPECT_EQ(uploader.uploads().size(), 2U);
    EXPECT_TRUE(EnvelopeOutbox(options().cacheDirectory).isEmpty());
}

// Feedback the form called sent is the user's, not diagnostic data: withdrawing the consent
// deletes the reports waiting, never the feedback.
TEST_F(CrashReporterTest, WithdrawnConsentDeletesReportsButNotTheFeedbackTaken) {
    // More refusals than the test has attempts, so neither envelope can be delivered and leave its
    // folder for that reason.
    for (int i = 0; i < 10; ++i) {
        uploader.answerNext({503, std::nullopt, ""});
    }
    auto withFeedbackApart = options();
    // The feedback folder lies inside the cache folder, so deleting the stored reports must not
    // reach into this subfolder.
    withFeedbackApart.feedbackDirectory = folder.path() / "CrashReporter" / "Feedback";
    ASSERT_TRUE(reporter.start(withFeedbackApart));
    reporter.captureError({"DiagnosticEvent", "insert.aborted", {}}, {});
    ASSERT_TRUE(reporter.captureFeedback(
        {"kept", std::nullopt, std::nullopt, "tavlo-form", std::nullopt, {}}));
    // Both tried once and failed; each waits out its pause now.
    const auto patience = std::chrono::steady_clock::now() + 5s;
    // Reports and feedback are uploaded separately, so both have had their attempt only when two
    // uploads are recorded. The loop gives up after 5 s, and the assertion below then fails
    // instead of the test hanging.
    while (uploader.uploads().size() < 2 && std::chrono::steady_clock::now() < patience) {
        std::this_thread::yield();
    }
    ASSERT_EQ(uploader.uploads().size(), 2U);

    reporter.discardPending();
    CrashReporter::discardStored(options().cacheDirectory);
    EXPECT_TRUE(EnvelopeOutbox(options().cacheDirectory).isEmpty());
    const auto feedback = EnvelopeOutbox(*withFeedbackApart.feedbackDirectory).entries();
    ASSERT_EQ(feedback.size(), 1U);
    EXPECT_NE(readFile(feedback[0].path)->find("kept"), std::string::npos);
    reporter.close();
}

TEST_F(CrashReporterTest, AnInvalidEndpointStartsNothing) {
    auto bad = options();
    bad.dsn = "http://key@reports.example.com/1"; // plain http off the machine
    EXPECT_FALSE(reporter.start(bad));
    EXPECT_FALSE(reporter.isRunning());
    // Without a running reporter the caller gets no event id, so it can tell that the feedback was
    // not taken.
    EXPECT_FALSE(reporter.captureFeedback({"x", {}, {}, "tavlo-form", {}, {}}));
}

// A clock that, at its n-th reading on the thread that armed it, lets the test's main thread act
// and waits until it has: a capture on another thread interleaved with the main thread at a chosen
// point, without timing.
class HandOverClock final : public Clock {
public:
    [[nodiscard]] WallTime now() const override {
        std::unique_lock lock(mutex_);
        // Only readings on the armed thread are counted, since the first condition short-circuits
        // for the others. The count runs on past handOverAt_, so the equality holds once and later
        // readings pass straight through.
        if (std::this_thread::get_id() == armed_ && ++readings_ == handOverAt_) {
            state_ = State::handedOver;
            changed_.notify_all();
            // Waiting releases the mutex, so other threads, including the one that acts, can read
            // the clock meanwhile.
            changed_.wait(lock, [this] { return state_ == State::actedOn; });
        }
        return inner_.now();
    }
    [[nodiscard]] MonotonicTime uptime() const override { return inner_.uptime(); }

    // The calling thread's `reading`-th reading hands over.
    void arm(int reading) {
        // Must be called on the thread that captures, because it stores the caller's id. Neither
        // the count nor the state is reset, so a clock serves for one capture and the test creates
        // a new one for each round.
        const std::lock_guard lock(mutex_);
        armed_ = std::this_thread::get_id();
        handOverAt_ = reading;
    }
    // The armed thread is done; a hand-over that never came will not.
    void disarm() {
        const std::lock_guard lock(mutex_);
        // A default-constructed id equals that of no running thread, so nobody hands over from
        // here on.
        armed_ = {};
        // A state of actedOn is left alone, as the hand-over did take place. Only a clock still
        // idle becomes finished, which frees the main thread from its wait.
        if (state_ == State::idle) {
            state_ = State::finished;
            changed_.notify_all();
        }
    }
    // Runs `act` once the armed thread hands over and lets it go on; false, without acting, when
    // that thread was done before its reading came.
    bool actWhenHandedOver(const std::function<void()> &act) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return state_ != State::idle; });
        if (state_ == State::finished) {
            return false;
        }
        // The action closes or restarts the reporter, which may read this clock. Holding the mutex
        // meanwhile would deadlock in now().
        lock.unlock();
        act();
        lock.lock();
        state_ = State::actedOn;
        changed_.notify_all();
        return true;
    }

private:
    // The state goes from idle to handedOver to actedOn, or directly from idle to finished when
    // the chosen reading never comes.
    enum class State { idle, handedOver, actedOn, finished };
    ManualClock inner_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable State state_ = State::idle;
    mutable int readings_ = 0;
    std::thread::id armed_;
    int handOverAt_ = 0;
};

struct CaptureRaceCase {
    std::string name;
    // What the main thread does while another thread captures an error.
    std::function<void(CrashReporter &, const ReporterOptions &)> act;
    // When false, neither a stored file nor an upload may be left. When true, the test only asks
    // that whatever exists is whole, not that something exists.
    bool keepsReports;
};

class CrashReporterCaptureRace : public testing::TestWithParam<CaptureRaceCase> {};

// An error captured on another thread (the hang watchdog's) while the main thread closes, restarts
// or empties the reporter: whichever of the capture's clock readings the main thread acts at, the
// process lives, what is stored or sent is whole, and after a withdrawn consent nothing is kept.
TEST_P(CrashReporterCaptureRace, ACaptureMeetsTheReporterWholeOrStopped) {
    // Has no upper bound by design: the round whose reading never comes ends the loop, so the test
    // adapts when a capture reads the clock more or less often.
    for (int reading = 1;; ++reading) {
        SCOPED_TRACE("the main thread acts at reading " + std::to_string(reading));
        TemporaryFolder folder;
        HandOverClock clock;
        FakeEnvelopeUploader uploader;
        CrashReporter reporter{
            {uploader, clock, nullptr, nullptr, nullptr, {1000ms, 1000ms}, 250ms}};
        ReporterOptions options;
        options.dsn = "https://publickey@reports.example.com/42";
        options.cacheDirectory = folder.path() / "CrashReporter";
        ASSERT_TRUE(reporter.start(options));
        // No fatal assertion may stand between here and the join: returning with a joinable thread
        // ends the whole process through std::terminate.
        std::thread capturing([&] {
            clock.arm(reading);
            reporter.captureError({"AppHang", "Main thread blocked", {}}, {});
            clock.disarm();
        });
        // The capture is blocked inside now() while the action runs. Close, start and
        // discardPending must therefore return without waiting for that capture, or both threads
        // stand still.
        const bool acted = clock.actWhenHandedOver([&] { GetParam().act(reporter, options); });
        capturing.join();
        if (!acted) {
            break; // the capture reads the clock fewer times
        }
        // Closing comes before the folder is read, so that the reporter is no longer sending or
        // deleting files during the checks.
        reporter.close();
        const auto stored = EnvelopeOutbox(options.cacheDirectory).entries();
        for (const auto &entry : stored) {
            EXPECT_TRUE(Envelope::parse(readFile(entry.path).value_or("")));
        }
        (void)envelopesOf(uploader); // each one parses
        if (!GetParam().keepsReports) {
            EXPECT_TRUE(stored.empty());
            EXPECT_TRUE(uploader.uploads().empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CrashReporterCaptureRace,
    testing::Values(CaptureRaceCase{"closed",
                                    [](CrashReporter &reporter, const ReporterOptions &) {
                                        reporter.close();
                                    },
                                    true},
                    CaptureRaceCase{"restarted",
                                    [](CrashReporter &reporter, const ReporterOptions &options) {
                                        reporter.close();
                                        EXPECT_TRUE(reporter.start(options));
                                    },
                                    true},
                    CaptureRaceCase{"consentWithdrawn",
                                    [](CrashReporter &reporter, const ReporterOptions &) {
                                        reporter.discardPending();
                                    },
                                    false}),
    [](const auto &row) { return row.param.name; });

TEST(EnvelopeOutbox, KeepsTheNewestWithinItsCountAndBytes) {
    TemporaryFolder folder;
    // Room for 3 entries and 100 bytes. Four entries of 10 bytes exceed the count, so "a" goes and
    // "b" becomes the oldest.
    EnvelopeOutbox outbox(folder.path(), 3, 100);
    for (const auto *text : {"a", "b", "c", "d"}) {
        ASSERT_TRUE(outbox.add(std::string(10, *text)));
    }
    auto entries = outbox.entries();
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(*readFile(entries.front().path), std::string(10, 'b'));
    // 30 bytes are stored, and 90 more would make 120. Dropping "b" gives 110 and dropping "c"
    // gives exactly 100, which fits, so "d" and "e" remain.
    ASSERT_TRUE(outbox.add(std::string(90, 'e'))); // pushes out the oldest until it fits
    entries = outbox.entries();
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(*readFile(entries.front().path), std::string(10, 'd'));
    // An entry larger than the whole bound is refused before anything is evicted. The count
    // therefore stays at 3: "a", "b" and "c".
    EXPECT_FALSE(outbox.add(std::string(101, 'f')));
    EXPECT_EQ(outbox.entries().size(), 2U);
    EXPECT_EQ(outbox.evictedCount(), 3U);
}

TEST(EnvelopeOutbox, ContinuesTheSequenceOfAnEarlierRun) {
    TemporaryFolder folder;
    {
        EnvelopeOutbox first(folder.path());
        ASSERT_TRUE(first.add("old"));
    }
    // The second outbox knows the first only through the files in the folder. If its numbering
    // started afresh, "new" could replace "old" or sort before it, and the order of sending would
    // be lost across runs.
    EnvelopeOutbox second(folder.path());
    ASSERT_TRUE(second.add("new"));
    const auto entries = second.entries();
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(*readFile(entries.front().path), "old");
}

constexpr const char *kSenderDsn = "https://publickey@reports.example.com/42";

// A minimal envelope: the DSN in the header, which the sender compares with its own, and a single
// event item.
std::string envelopeFor(const std::string &dsn, const std::string &payload = "{}") {
    return Envelope{{{"dsn", dsn}}, {{{{"type", "event"}}, payload}}}.serialize();
}

// An uploader that runs a step of the test while the upload is in flight.
class InterruptedUploader final : public EnvelopeUploading {
public:
    InterruptedUploader(FakeEnvelopeUploader &inner, std::function<void()> during)
        : inner_(inner), during_(std::move(during)) {}
    EnvelopeUploadResult upload(const std::string &url,
                                const std::vector<std::pair<std::string, std::string>> &headers,
                                const std::string &body, std::chrono::milliseconds timeout,
                                const std::atomic<bool> &cancelled,
                                const UploadProgress &onProgress) override {
        // Runs before the inner uploader records anything. The body has already been read by now,
        // so the step may change or remove the file without altering what is sent.
        during_();
        return inner_.upload(url, headers, body, timeout, cancelled, onProgress);
    }

private:
    FakeEnvelopeUploader &inner_;
    std::function<void()> during_;
};

struct OutboxFileCase {
    std::string name;
    // Each row must also create "elsewhere", since the test checks at the end that it still
    // exists.
    std::function<void(TemporaryFolder &)> place; // puts 00000000000000000001.envelope
    std::size_t uploads;
    std::vector<std::string> dropped;
};

class EnvelopeSenderFiles : public testing::TestWithParam<OutboxFileCase> {};

// The folder is not trusted: only a regular file within the bound that parses as an envelope for
// this DSN goes out; the rest is deleted unsent and logged.
TEST_P(EnvelopeSenderFiles, SendsOnlyWholeEnvelopesForItsOwnDsn) {
    TemporaryFolder folder;
    ASSERT_TRUE(createPrivateDirectories(folder.path() / "outbox"));
    GetParam().place(folder);
    // At most 40 entries and 4096 bytes, so the row with a payload of 5000 bytes is over the
    // limit.
    EnvelopeOutbox outbox(folder.path() / "outbox", 40, 4096);
    FakeEnvelopeUploader uploader;
    std::mutex mutex;
    std::vector<std::string> dropped;
    {
        // The callback may run on the sender's own thread, hence the lock. The block ends the
        // sender's life before the reasons are compared without it.
        EnvelopeSender sender(outbox, uploader, *ReporterDsn::parse(kSenderDsn), {1000ms, 1000ms},
                              [&](std::string_view reason) {
                                  const std::lock_guard lock(mutex);
                                  dropped.emplace_back(reason);
                              });
        sender.wake();
        EXPECT_TRUE(sender.flush(2s));
    }
    EXPECT_EQ(uploader.uploads().size(), GetParam().uploads);
    EXPECT_EQ(dropped, GetParam().dropped);
    // Holds for every row: a sent file is deleted after its upload and a refused one without any
    // upload, so a bad file cannot block the outbox.
    EXPECT_TRUE(outbox.isEmpty());
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "elsewhere")) << "a link's target stays";
}

// The link points to a perfectly valid envelope, so only its being a link can explain the refusal.
// A cut envelope fails in parsing, whereas one with a foreign DSN or none at all parses and is
// refused for its address. In each row the reason must match exactly.
INSTANTIATE_TEST_SUITE_P(
    Rows, EnvelopeSenderFiles,
    testing::Values(OutboxFileCase{"envelope",
                                   [](TemporaryFolder &folder) {
                                       folder.write("elsewhere", "");
                                       folder.write("outbox/00000000000000000001.envelope",
                                                    envelopeFor(kSenderDsn));
                                   },
                                   1,
                                   {}},
                    OutboxFileCase{"symbolicLink",
                                   [](TemporaryFolder &folder) {
                                       folder.write("elsewhere", envelopeFor(kSenderDsn));
                                       std::filesystem::create_symlink(
                                           folder.path() / "elsewhere",
                                           folder.path() / "outbox/00000000000000000001.envelope");
                                   },
                                   0,
                                   {"outbox file unopenable"}},
                    OutboxFileCase{"beyondTheBound",
                                   [](TemporaryFolder &folder) {
                                       folder.write("elsewhere", "");
                                       folder.write(
                                           "outbox/00000000000000000001.envelope",
                                           envelopeFor(kSenderDsn, std::string(5000, 'x')));
                                   },
                                   0,
                                   {"outbox file too large"}},
                    OutboxFileCase{"notAnEnvelope",
                                   [](TemporaryFolder &folder) {
                                       folder.write("elsewhere", "");
                                       folder.write("outbox/00000000000000000001.envelope",
                                                    "GET / HTTP/1.1\r\n");
                                   },
                                   0,
                                   {"outbox file not an envelope"}},
                    OutboxFileCase{"cutEnvelope",
                                   [](TemporaryFolder &folder) {
                                       folder.write("elsewhere", "");
                                       const auto whole = envelopeFor(kSenderDsn, "{\"a\":1}");
                                       folder.write("outbox/00000000000000000001.envelope",
                                                    whole.substr(0, whole.size() - 4));
                                   },
                                   0,
                                   {"outbox file not an envelope"}},
                    OutboxFileCase{"foreignDsn",
                                   [](TemporaryFolder &folder) {
                                       folder.write("elsewhere", "");
                                       folder.write(
                                           "outbox/00000000000000000001.envelope",
                                           envelopeFor("https://otherkey@collector.example.net/9"));
                                   },
                                   0,
                                   {"outbox file addressed elsewhere"}},
                    OutboxFileCase{"noDsn",
                                   [](TemporaryFolder &folder) {
                                       folder.write("elsewhere", "");
                                       folder.write("outbox/00000000000000000001.envelope",
                                                    Envelope{{{"event_id", "1"}}, {}}.serialize());
                                   },
                                   0,
                                   {"outbox file addressed elsewhere"}}),
    [](const auto &row) { return row.param.name; });

// A file that stays after its upload (an immutable file, a folder remounted read-only; here a
// folder put in its place while it was sent) is sent once in the run, never again.
TEST(EnvelopeSender, AFileThatCannotBeDeletedIsSentOnceAndSendingGoesOn) {
    TemporaryFolder folder;
    EnvelopeOutbox outbox(folder.path());
    ASSERT_TRUE(outbox.add(envelopeFor(kSenderDsn, "\"stuck\"")));
    ASSERT_TRUE(outbox.add(envelopeFor(kSenderDsn, "\"next\"")));
    const auto stuck = outbox.entries().front().path;
    FakeEnvelopeUploader inner;
    bool swapped = false;
    InterruptedUploader uploader(inner, [&] {
        if (!swapped) {
            swapped = true;
            std::filesystem::remove(stuck);
            // A folder that is not empty cannot be removed with a plain delete, so the sender
            // finds something at this path that it cannot get rid of. The swap happens during the
            // first upload only.
            std::filesystem::create_directories(stuck / "kept");
        }
    });
    EnvelopeSender sender(outbox, uploader, *ReporterDsn::parse(kSenderDsn), {1000ms, 10ms});
    sender.wake();
    EXPECT_TRUE(sender.flush(2s));
    // Every wake makes the sender look at the folder again, where the stuck path still has the
    // name of an envelope. The count of 2 below shows that it was remembered, and flush returning
    // true shows that it no longer counts as waiting.
    for (int i = 0; i < 5; ++i) {
        sender.wake();
        EXPECT_TRUE(sender.flush(50ms));
    }
    const auto uploads = inner.uploads();
    ASSERT_EQ(uploads.size(), 2U);
    EXPECT_NE(uploads[0].body.find("stuck"), std::string::npos);
    EXPECT_NE(uploads[1].body.find("next"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(stuck));
}

// A record as the signal handler writes it: the prefix, the crash, then the stack it walked.
std::string crashPrefix() {
    CrashReport facts;
    // Deliberately a different release from the one in the fixture's options: an event made from
    // this record must name the version that crashed, not the one that sends it.
    facts.release = "io.orvane.tavlo@1.1.0+6";
    facts.dist = "6";
    facts.environment = "production";
    // Each module has a start address and a size. The first covers 0x400000 up to 0x410000, so
    // 0x400123 belongs to it, while 0x999 lies in neither module.
    return crashRecordPrefix(
        {{"tavlo", "0011aabb", 0x400000, 0x10000}, {"libc.so.6", "", 0x7f0000000000, 0x200000}},
        facts, WallTime(std::chrono::seconds{1767225600}));
}

std::string crashPart(int signal, std::uint64_t instruction,
                      std::int64_t crashedAtMilliseconds = 1767225000123) {
    CrashRecordCrash crash{};
    // Clears the padding bytes too. They are part of what the checksum covers and of the bytes
    // copied out below, so they need a fixed value.
    std::memset(&crash, 0, sizeof crash);
    std::memcpy(crash.magic, kCrashRecordCrashMagic, sizeof crash.magic);
    crash.signal = signal;
    crash.instructionAddress = instruction;
    crash.crashedAtMilliseconds = crashedAtMilliseconds;
    crash.breadcrumbCount = 1;
    crash.breadcrumbs[0].timestampMilliseconds = 1767225600000;
    copyCrashRecordText(crash.breadcrumbs[0].message, kCrashRecordMessageSize, "tap.start");
    // Covers the bytes in front of the checksum field and therefore has to come after every other
    // assignment. A field set later would make the record read as corrupt.
    crash.checksum = crashRecordChecksum(&crash, offsetof(CrashRecordCrash, checksum));
    return std::string(reinterpret_cast<const char *>(&crash), sizeof crash);
}

std::string stackPart(const std::vector<std::uint64_t> &frames) {
    CrashRecordStack stack{};
    std::memset(&stack, 0, sizeof stack);
    std::memcpy(stack.magic, kCrashRecordStackMagic, sizeof stack.magic);
    // The frames must fit the fixed array in the record; the tests pass three at most.
    stack.frameCount = static_cast<std::uint32_t>(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        stack.frames[i] = frames[i];
    }
    stack.checksum = crashRecordChecksum(&stack, offsetof(CrashRecordStack, checksum));
    return std::string(reinterpret_cast<const char *>(&stack), sizeof stack);
}

std::string crashRecord(int signal, const std::vector<std::uint64_t> &frames) {
    // The first frame also serves as the faulting instruction. Because of at(), an empty list
    // throws instead of reading past the end.
    return crashPrefix() + crashPart(signal, frames.at(0)) + stackPart(frames);
}

std::vector<std::uint64_t> frameAddresses(const CrashReport &report) {
    std::vector<std::uint64_t> addresses;
    for (const auto &frame : report.exception->frames) {
        addresses.push_back(frame.instructionAddress);
    }
    return addresses;
}

TEST(CrashRecord, ReadsSignalStackModulesAndBreadcrumbs) {
    // The result is a variant of a report or a reason why the record is unreadable. The three
    // addresses fall into the first module, the second module and none; the last frame is kept
    // with an empty module name.
    const auto reading = readCrashRecord(crashRecord(11, {0x400123, 0x7f0000001000, 0x999}));
    const auto *report = std::get_if<CrashReport>(&reading);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->level, "fatal");
    EXPECT_EQ(report->release, "io.orvane.tavlo@1.1.0+6");
    EXPECT_EQ(report->exception->type, "SIGSEGV");
    ASSERT_EQ(report->exception->frames.size(), 3U);
    EXPECT_EQ(report->exception->frames[0].module, "tavlo");
    EXPECT_EQ(report->exception->frames[1].module, "libc.so.6");
    EXPECT_EQ(report->exception->frames[2].module, "");
    EXPECT_EQ(report->images[0].buildId, "0011aabb");
    ASSERT_TRUE(report->breadcrumbs);
    EXPECT_EQ(report->breadcrumbs->at(0).message, "tap.start");
}

// The handler syncs the crash before it walks: a walk that faulted or was cut short still leaves
// the signal and the faulting instruction.
TEST(CrashRecord, WithoutAWholeStackTheFaultingInstructionIsTheStack) {
    // The faulting instruction 0x400200 appears in none of the stacks, so finding it alone in the
    // report proves that the damaged stack was ignored as a whole and not used in part.
    const auto crash = crashPrefix() + crashPart(7, 0x400200);
    auto flippedStack = stackPart({0x400300, 0x400400});
    // Changed after stackPart has computed the checksum, so the two no longer agree.
    flippedStack[20] ^= 0x5A;
    for (const auto &[name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"noStack", crash},
             {"cutStack", crash + stackPart({0x400300}).substr(0, 30)},
             {"corruptStack", crash + flippedStack}}) {
        const auto reading = readCrashRecord(bytes);
        const auto *report = std::get_if<CrashReport>(&reading);
        ASSERT_TRUE(report) << name;
        EXPECT_EQ(report->exception->type, "SIGBUS") << name;
        EXPECT_EQ(frameAddresses(*report), (std::vector<std::uint64_t>{0x400200})) << name;
        EXPECT_EQ(report->exception->frames[0].module, "tavlo") << name;
    }
}

TEST(CrashRecord, ARecordItsWriterNeverFinishedReadsAsACrashWithoutDetails) {
    const auto prefix = crashPrefix();
    // The prefix already holds the release and the start time, so a crash can be reported even
    // when its part is missing or cut to 100 bytes. With no crash time to read, the report takes
    // the start time from the prefix.
    for (const auto &bytes : {prefix, prefix + crashPart(11, 0x400123).substr(0, 100)}) {
        const auto reading = readCrashRecord(bytes);
        const auto *report = std::get_if<CrashReport>(&reading);
        ASSERT_TRUE(report) << bytes.size();
        EXPECT_EQ(report->level, "fatal");
        EXPECT_EQ(report->exception->type, "Crash");
        EXPECT_EQ(report->exception->value, "crashed, no details");
        EXPECT_TRUE(report->exception->frames.empty());
        EXPECT_EQ(report->release, "io.orvane.tavlo@1.1.0+6");
        EXPECT_EQ(report->timestamp, WallTime(std::chrono::seconds{1767225600})) << "its start";
    }
}

TEST(CrashRecord, ATimeBeyondTheClockIsClampedNotOverflowed) {
    for (const auto milliseconds :
         {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
        // Converting milliseconds to a finer clock tick multiplies them, and with these limits the
        // product would overflow and could change its sign. The test therefore compares signs and
        // leaves the clamped value open.
        const auto reading = readCrashRecord(crashPrefix() + crashPart(11, 0x400123, milliseconds));
        const auto *report = std::get_if<CrashReport>(&reading);
        ASSERT_TRUE(report);
        ASSERT_TRUE(report->timestamp);
        EXPECT_EQ(report->timestamp->time_since_epoch().count() > 0, milliseconds > 0);
    }
}

TEST(CrashRecord, RefusesDamagedRecordsWithAReason) {
    const auto whole = crashRecord(6, {0x400123});
    const auto prefixSize = crashPrefix().size();
    auto flipped = whole;
    // Changes a byte inside the crash part, whose length stays right. A part that is too short
    // counts as an unfinished write and still gives a report, but a complete one with a wrong
    // checksum is refused.
    flipped[prefixSize + 40] ^= 0x5A;
    const std::vector<std::pair<std::string, std::string>> damaged{
        {"", "truncated header"},
        {whole.substr(0, 20), "truncated header"},
        {"X" + whole.substr(1), "bad header"},
        {whole.substr(0, prefixSize - 3), "truncated module list"},
        {flipped, "corrupt crash"},
    };
    for (const auto &[bytes, reason] : damaged) {
        const auto reading = readCrashRecord(bytes);
        const auto *unreadable = std::get_if<UnreadableCrashRecord>(&reading);
        ASSERT_TRUE(unreadable) << reason;
        EXPECT_EQ(unreadable->reason, reason);
    }
}

TEST_F(CrashReporterTest, StoredCrashesBecomeFilteredEventsAndDamagedOnesAreDroppedWithAReason) {
    const auto directory = options().cacheDirectory;
    // The records must be in place before start, which picks them up, so the test creates the
    // folder itself.
    ASSERT_TRUE(createPrivateDirectories(directory));
    // Three records: a whole one, one that ends after its prefix, and one with a damaged crash
    // part. The first two become events; the third is only logged.
    folder.write("CrashReporter/100-1.crash", crashRecord(11, {0x400123, 0x400456}));
    const auto whole = crashRecord(11, {0x400123});
    folder.write("CrashReporter/101-1.crash", crashPrefix());
    auto corrupt = whole;
    corrupt[crashPrefix().size() + 40] ^= 0x5A;
    folder.write("CrashReporter/102-1.crash", corrupt);
    auto withCrashes = options();
    withCrashes.crashHandlerEnabled = true;
    int filtered = 0;
    withCrashes.beforeSend = [&filtered](CrashReport report) {
        ++filtered;
        return std::optional<CrashReport>(std::move(report));
    };
    ASSERT_TRUE(reporter.start(withCrashes));
    EXPECT_TRUE(reporter.flush(2s));

    const auto envelopes = envelopesOf(uploader);
    ASSERT_EQ(itemTypes(envelopes), (std::vector<std::string>{"event", "event"}));
    std::vector<std::string> values;
    for (const auto &envelope : envelopes) {
        const auto event = parseJson(envelope.items[0].payload);
        EXPECT_EQ((*event)["level"], "fatal");
        EXPECT_EQ((*event)["release"], "io.orvane.tavlo@1.1.0+6");
        values.push_back((*event)["exception"]["values"][0]["value"].get<std::string>());
        // The crash time in the record is 1767225000123 ms, just under ten minutes before the
        // start time in the prefix. The timestamp must show the former, down to its 123
        // milliseconds.
        if (values.back() == "SIGSEGV") {
            EXPECT_EQ((*event)["timestamp"], "2025-12-31T23:50:00.123Z") << "when it crashed";
            EXPECT_EQ((*event)["exception"]["values"][0]["stacktrace"]["frames"].size(), 2U);
        }
    }
    // Sorted so that the check does not depend on which record is read first. Capitals sort before
    // small letters, which puts "SIGSEGV" in front.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::string>{"SIGSEGV", "crashed, no details"}));
    // Stored crashes pass through beforeSend like captured errors, once for each readable record;
    // the corrupt one never reaches the filter.
    EXPECT_EQ(filtered, 2);
    std::vector<std::string> reasons;
    for (const auto &logged : log.snapshot()) {
        for (const auto &field : logged.fields) {
            if (field.key == "reason") {
                reasons.push_back(field.value);
            }
        }
    }
    EXPECT_EQ(reasons, (std::vector<std::string>{"corrupt crash"}));
    // Records are deleted once they have been handled, the damaged one included. Otherwise the
    // next start would report the same crash again.
    bool anyRecordLeft = false;
    for (const auto &file : std::filesystem::directory_iterator(directory)) {
        anyRecordLeft |= file.path().extension() == ".crash";
    }
    EXPECT_FALSE(anyRecordLeft);
}

} // namespace
} // namespace tavlo
