/*
 * Exercises DebugLogStore against real files in a temporary folder, with a clock and a queue that
 * move only when a test advances them. A test builds a Run, which pairs a new DebugLog with a
 * store, calls start to restore what earlier runs left, records events, and lets the timer,
 * requestFlush or stop carry them to events.jsonl. Successive runs over one folder stand for
 * restarts of the program, so what the next snapshot holds shows what really reached the disk.
 * Several tests write the files by hand instead. Doing so before start tests reading and
 * compaction, doing so after start tests the append and rotation paths.
 */
#include "debug_log/debug_log_store.h"

#include <csignal>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "support/manual_clock.h"
#include "support/manual_serial_queue.h"

namespace tavlo {

namespace {

using namespace std::chrono_literals;

// A file that cannot be opened reads as an empty string, so a check that some text is absent also
// passes when the file is missing; tests pair it with a check on the contents or the line count.
std::string readText(const std::filesystem::path &path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream buffer;
    buffer << stream.rdbuf();
    return buffer.str();
}

// Replaces whatever the file held. The temporary stream closes at the end of the statement, so the
// bytes are on the file before the next call looks at it. It does not create the parent folder,
// which is why tests that write before start create directory_ first.
void writeText(const std::filesystem::path &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A final newline adds no empty entry: "a\nb\n" gives two lines. An unfinished last line still
// counts as one, and so does a blank line in the middle.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        result.push_back(line);
    }
    return result;
}

// Caps the size of files this process writes, as a full disk does: a write past the cap is cut
// short or fails with EFBIG (SIGXFSZ is ignored meanwhile). Restored when it goes.
class FileSizeCap {
public:
    // The signal has to be ignored before the limit drops, because the default action of SIGXFSZ
    // ends the process and would take the test program with it.
    explicit FileSizeCap(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit capped = previous_;
        // Only the soft limit changes. The hard limit stays as it was, so the destructor may raise
        // the soft one again without privileges.
        capped.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &capped);
    }
    ~FileSizeCap() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        // Put back after the limit, so there is no moment when the low cap and the old signal
        // action hold together.
        std::signal(SIGXFSZ, previousHandler_);
    }
    // A copy would restore the limit when it goes, lifting the cap while the first object still
    // stands.
    FileSizeCap(const FileSizeCap &) = delete;
    FileSizeCap &operator=(const FileSizeCap &) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

// Masks off the file type bits so the result compares directly with modes such as 0700. The zeroed
// status makes a failed stat come out as 0, which matches none of the expected modes.
unsigned permissions(const std::filesystem::path &path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

std::vector<std::string> names(const std::vector<DebugEvent> &events) {
    std::vector<std::string> result;
    for (const auto &event : events) {
        result.push_back(event.name);
    }
    return result;
}

// A line as the store writes it, dated `age` before the clock's now.
std::string storedLine(const ManualClock &clock, std::chrono::seconds age,
                       const std::string &name) {
    // A negative age gives a date in the future. encodeLine returns the line without its newline,
    // so it is added here; without it two stored lines would run together.
    const DebugEvent event{clock.now() - age, name, DebugEvent::Level::info, {}};
    return DebugLogStore::encodeLine(event) + "\n";
}

class DebugLogStoreTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and root_
        // may be taken from it only after the call.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavlo-log-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Left uncreated on purpose of the tests: start has to make both levels, and a test that
        // needs the folder sooner creates it itself.
        directory_ = root_ / "io.orvane.tavlo" / "DebugLog";
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // A fresh process: a new log and store over the same folder.
    struct Run {
        Run(ManualClock &clock, SerialQueue &queue, const std::filesystem::path &directory)
            : log(clock), store(log, clock, queue, directory) {}
        // Declared before the store because the store is constructed from it; members are built in
        // this order and destroyed in reverse, so the log outlives the store.
        DebugLog log;
        DebugLogStore store;
    };
    // Runs share the clock, the queue and the folder but no memory. An event that shows up in a
    // later run can therefore only have come through the files.
    std::unique_ptr<Run> newRun() { return std::make_unique<Run>(clock_, queue_, directory_); }

    std::filesystem::path file(std::string_view name) const { return directory_ / name; }

    ManualClock clock_;
    // Built from clock_, so it must stay declared after it.
    ManualSerialQueue queue_{clock_};
    std::filesystem::path root_;
    std::filesystem::path directory_;
};

} // namespace

TEST_F(DebugLogStoreTest, FirstStartMakesPrivateFolderAndMarkerButNoEventsFile) {
    auto run = newRun();
    // start reports whether the previous run ended without stop. In a new folder there is no
    // marker to find, so the answer is false, and the events files are not created until there is
    // something to write.
    EXPECT_FALSE(run->store.start(5s));
    EXPECT_EQ(permissions(directory_), 0700u);
    ASSERT_TRUE(std::filesystem::exists(file("running")));
    EXPECT_EQ(std::filesystem::file_size(file("running")), 0u);
    EXPECT_EQ(permissions(file("running")), 0600u);
    EXPECT_FALSE(std::filesystem::exists(file("events.jsonl")));
    EXPECT_FALSE(std::filesystem::exists(file("events.1.jsonl")));
}

TEST_F(DebugLogStoreTest, ExistingOpenFolderIsMadePrivate) {
    std::filesystem::create_directories(directory_);
    // Set explicitly, since the mode that create_directories gives depends on the process's umask.
    std::filesystem::permissions(directory_, std::filesystem::perms(0755));
    auto run = newRun();
    (void)run->store.start(5s);
    EXPECT_EQ(permissions(directory_), 0700u);
}

// No main queue takes part: the timer runs on the store's own queue, so a hung main thread does
// not keep the events from the disk.
TEST_F(DebugLogStoreTest, TimerFlushesEachIntervalAndStopWritesTheRest) {
    auto run = newRun();
    // Recorded before start, so it stays in memory and is never queued for the disk; the search
    // further down confirms that it did not reach the file.
    run->log.record("before.start");
    (void)run->store.start(5s);
    run->log.record("first");
    // 4900 ms and then 100 ms make exactly 5 s: nothing is written just before the interval ends,
    // and the flush comes at the interval itself, not after it.
    queue_.advance(4900ms);
    EXPECT_FALSE(std::filesystem::exists(file("events.jsonl")));
    queue_.advance(100ms);
    ASSERT_EQ(lines(readText(file("events.jsonl"))).size(), 1u);
    EXPECT_EQ(permissions(file("events.jsonl")), 0600u);

    run->log.record("second");
    queue_.advance(5s);
    // No interval passes after this one, so only the final write in stop can bring the count to
    // three.
    run->log.record("third");
    run->store.stop();
    EXPECT_FALSE(std::filesystem::exists(file("running")));
    const auto written = lines(readText(file("events.jsonl")));
    ASSERT_EQ(written.size(), 3u);
    EXPECT_NE(written[2].find("\"third\""), std::string::npos);
    EXPECT_EQ(readText(file("events.jsonl")).find("before.start"), std::string::npos);

    // Stopped: nothing is scheduled and later events stay in memory.
    EXPECT_EQ(queue_.delayedCount(), 0u);
    run->log.record("after.stop");
    queue_.advance(10s);
    EXPECT_EQ(lines(readText(file("events.jsonl"))).size(), 3u);
}

// An idle program is not woken to write nothing: the timer waits for the first event that waits.
TEST_F(DebugLogStoreTest, TimerIsArmedOnlyWhileEventsWait) {
    auto run = newRun();
    (void)run->store.start(5s);
    queue_.advance(5s);
    EXPECT_EQ(queue_.delayedCount(), 0u);
    // A long idle stretch: an interval counted from start would be long over, and the first event
    // would then be written at once instead of 5 s later.
    queue_.advance(1h);
    run->log.record("first");
    // Only the clock moves here, by 2 s. With the 2.9 s below, 4.9 s have passed since the first
    // event and nothing may be written; the last 0.1 s completes the 5 s. Had the second event
    // restarted the wait, the flush would come 2 s later.
    clock_.advance(2s);
    run->log.record("second");
    EXPECT_EQ(queue_.delayedCount(), 1u);
    queue_.advance(2900ms); // the interval counts from the first of them
    EXPECT_FALSE(std::filesystem::exists(file("events.jsonl")));
    queue_.advance(100ms);
    EXPECT_EQ(lines(readText(file("events.jsonl"))).size(), 2u);
    EXPECT_EQ(queue_.delayedCount(), 0u);
    run->log.record("third");
    queue_.advance(5s);
    EXPECT_EQ(lines(readText(file("events.jsonl"))).size(), 3u);
}

TEST_F(DebugLogStoreTest, MarkerLeftBehindMeansTheRunDidNotStop) {
    {
        // Leaving the block destroys the store without stop, and the marker has to survive that.
        // If the destructor removed it, a run that never stopped would look like one that did.
        auto crashed = newRun();
        EXPECT_FALSE(crashed->store.start(5s));
        // No stop: the process ends here.
    }
    {
        auto next = newRun();
        EXPECT_TRUE(next->store.start(5s));
        next->store.stop();
    }
    // The second run did call stop, which removed the marker, so the third start reports false
    // again.
    auto afterCleanStop = newRun();
    EXPECT_FALSE(afterCleanStop->store.start(5s));
}

TEST_F(DebugLogStoreTest, ReadsBackEventsAndOnlyLengthsOfSensitiveValues) {
    {
        auto run = newRun();
        (void)run->store.start(5s);
        // Two fields share the key "app": repeated keys must come back as separate entries in
        // their order, which storing them under a JSON object's keys would not allow.
        run->log.record("trigger.start", DebugEvent::Level::warning,
                        {{"app", "org.gnome.TextEditor"}, {"app", "x"}},
                        {{"query", "caf\u00E9s"}, {"flag", "\U0001F1E9\U0001F1EA"}});
        clock_.advance(1500ms);
        run->log.record("app.terminate", DebugEvent::Level::error);
        run->store.stop();
    }
    const auto text = readText(file("events.jsonl"));
    EXPECT_EQ(text.find("caf"), std::string::npos);
    EXPECT_EQ(text.find("\U0001F1E9"), std::string::npos);
    // Equal positions rule out a second occurrence. That the key is there at all follows from the
    // lengths read back below.
    EXPECT_EQ(text.find("withheld"), text.rfind("withheld"))
        << "only the event with sensitive fields has the key";

    auto run = newRun();
    (void)run->store.start(5s);
    const auto events = run->log.snapshot();
    ASSERT_EQ(events.size(), 2u);
    // Lengths count characters as a reader sees them, not bytes or code points. The query has 5
    // characters in 6 UTF-8 bytes; the flag is two code points in 8 bytes and counts as 1.
    const DebugEvent expectedFirst{WallTime(std::chrono::seconds{1767225600}),
                                   "trigger.start",
                                   DebugEvent::Level::warning,
                                   {{"app", "org.gnome.TextEditor", false, std::nullopt},
                                    {"app", "x", false, std::nullopt},
                                    {"query", "", true, 5},
                                    {"flag", "", true, 1}}};
    EXPECT_EQ(events[0], expectedFirst);
    // The 1500 ms added to the clock must come back whole, so the stored time keeps fractions of a
    // second.
    EXPECT_EQ(events[1].date, WallTime(std::chrono::milliseconds{1767225601500}));
    EXPECT_EQ(events[1].level, DebugEvent::Level::error);
    EXPECT_TRUE(events[1].fields.empty());
}

// A length read back from the files is written again as that length, not as the empty value's.
TEST_F(DebugLogStoreTest, WithheldLengthSurvivesASecondWrite) {
    const DebugEvent event{
        clock_.now(), "search", DebugEvent::Level::info, {{"query", "", true, 12}}};
    const auto decoded = DebugLogStore::decodeLine(DebugLogStore::encodeLine(event));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, event);
}

TEST_F(DebugLogStoreTest, InvalidUtf8KeepsTheEvent) {
    // The byte 0xff occurs nowhere in valid UTF-8, and 0xc3 begins a two-byte sequence that is cut
    // off here. Encoding has to replace such bytes with U+FFFD instead of failing, or one bad
    // value would cost the entire event.
    const DebugEvent event{clock_.now(),
                           "data.bad\xff",
                           DebugEvent::Level::info,
                           {{"error", "a\xc3", false, std::nullopt}}};
    const auto decoded = DebugLogStore::decodeLine(DebugLogStore::encodeLine(event));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->name, "data.bad\uFFFD");
}

TEST_F(DebugLogStoreTest, KeepsSevenDaysAndFutureEvents) {
    std::filesystem::create_directories(directory_);
    // Seven days are 604800 s, so the first line is one second too old, while 6 days and 23 hours
    // is still inside. The clock can have been set back since a line was written, so a date ahead
    // of now is no reason to drop it.
    writeText(file("events.1.jsonl"), storedLine(clock_, std::chrono::seconds{604801}, "tooOld") +
                                          storedLine(clock_, 6 * 24h + 23h, "sixDays23Hours"));
    writeText(file("events.jsonl"), storedLine(clock_, std::chrono::seconds{0}, "now") +
                                        storedLine(clock_, std::chrono::seconds{-3600}, "future"));
    auto run = newRun();
    (void)run->store.start(5s);
    EXPECT_EQ(names(run->log.snapshot()),
              (std::vector<std::string>{"sixDays23Hours", "now", "future"}));
    // Compaction rewrote the files without the old line; it all fits in one file.
    EXPECT_FALSE(std::filesystem::exists(file("events.1.jsonl")));
    EXPECT_EQ(readText(file("events.jsonl")).find("tooOld"), std::string::npos);
    EXPECT_EQ(permissions(file("events.jsonl")), 0600u);
}

TEST_F(DebugLogStoreTest, DamagedLinesAreSkippedAndTheirNeighboursRestored) {
    std::filesystem::create_directories(directory_);
    // The same second as the manual clock's now, so the age limit cannot be what removes a line;
    // each one missing below was dropped for its own damage.
    const auto time = std::to_string(std::chrono::seconds{1767225600}.count());
    writeText(
        file("events.jsonl"),
        storedLine(clock_, 0s, "first") + R"({"time":)" + time +
            R"(,"name":"debugLevel","level":"debug","fields":[]})"
            "\n"
            "this is not json\n"
            "\n"
            R"({"time":)" +
            time +
            R"(,"name":"noFields","level":"info"})"
            "\n"
            R"({"time":)" +
            time +
            R"(,"name":"fieldsNotArray","level":"info","fields":{}})"
            "\n"
            R"({"time":"soon","name":"timeAsText","level":"info","fields":[]})"
            "\n"
            R"({"time":1e300,"name":"timeTooFar","level":"info","fields":[]})"
            "\n"
            R"({"time":5e10,"name":"timePastTheClocksRange","level":"info","fields":[]})"
            "\n"
            R"({"time":-5e10,"name":"timeBeforeTheClocksRange","level":"info","fields":[]})"
            "\n"
            R"({"time":)" +
            time +
            R"(,"name":"oddEntries","level":"info","fields":[["a","1"],["b"],["c",2],["d","4"]],)"
            R"("withheld":[["query","12"],["word","abc"],["neg","-4"],["plus","+3"],["x"]]})"
            "\n"
            "[1,2,3]\n" +
            storedLine(clock_, 0s, "last"));
    auto run = newRun();
    (void)run->store.start(5s);
    const auto events = run->log.snapshot();
    // Damage to an event's frame drops the line: an unknown level, fields that are missing or not
    // an array, or a time that is text or out of range. As nanoseconds, 5e10 s would be 5e19,
    // beyond the 9.2e18 of a signed 64-bit count. Bad entries inside sound arrays cost only
    // themselves, so "oddEntries" stays.
    ASSERT_EQ(names(events), (std::vector<std::string>{"first", "oddEntries", "last"}));
    // "b" has no value and the value of "c" is a number, so both go. Among the withheld lengths
    // "abc", "-4" and the entry without a length go, while "+3" is read as 3.
    EXPECT_EQ(events[1].fields, (std::vector<DebugEvent::Field>{{"a", "1", false, std::nullopt},
                                                                {"d", "4", false, std::nullopt},
                                                                {"query", "", true, 12},
                                                                {"plus", "", true, 3}}));
}

TEST_F(DebugLogStoreTest, EventsFromFilesComeBeforeThisRunsAndAreNotWrittenTwice) {
    {
        auto run = newRun();
        (void)run->store.start(5s);
        run->log.record("old");
        run->store.stop();
    }
    auto run = newRun();
    run->log.record("early");
    (void)run->store.start(5s);
    run->log.record("new");
    run->store.stop();
    // "early" was recorded before start yet follows "old": restoring puts events from the files
    // ahead of those already in memory.
    EXPECT_EQ(names(run->log.snapshot()), (std::vector<std::string>{"old", "early", "new"}));
    const auto written = lines(readText(file("events.jsonl")));
    // Two lines, not three or more: "early" came before collecting began, and "old" was restored
    // without being queued again. Were it queued, each restart would add another copy.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_NE(written[0].find("\"old\""), std::string::npos);
    EXPECT_NE(written[1].find("\"new\""), std::string::npos);
}

TEST_F(DebugLogStoreTest, AppendCutShortByAFullDiskLeavesNoFragment) {
    auto run = newRun();
    (void)run->store.start(std::nullopt);
    run->log.record("beforeTheDiskFilled");
    run->store.requestFlush();
    const auto sizeBefore = std::filesystem::file_size(file("events.jsonl"));
    {
        // The cap leaves room for 10 bytes, while the next line holds a value of 200, so the
        // append must break off partway. The flush has to happen inside this block, while the cap
        // is in force.
        const FileSizeCap fullDisk(sizeBefore + 10);
        run->log.record("lostToTheFullDisk", DebugEvent::Level::info,
                        {{"detail", std::string(200, 'x')}});
        run->store.requestFlush();
    }
    // The bytes that did fit must be cut off again, or the next append would continue the broken
    // line. The event itself is given up, not kept for a later flush, as the names read back at
    // the end show.
    EXPECT_EQ(std::filesystem::file_size(file("events.jsonl")), sizeBefore);
    run->log.record("afterSpaceWasFreed");
    run->store.stop();

    auto next = newRun();
    (void)next->store.start(std::nullopt);
    EXPECT_EQ(names(next->log.snapshot()),
              (std::vector<std::string>{"beforeTheDiskFilled", "afterSpaceWasFreed"}));
}

TEST_F(DebugLogStoreTest, LineCutShortByACrashDoesNotSwallowTheNextEvent) {
    auto run = newRun();
    (void)run->store.start(std::nullopt);
    // Written after start, so it is the append that meets the unfinished line and not the reading
    // at start. Joined directly to the fragment, the new event would form one unreadable line with
    // it and be lost too.
    writeText(file("events.jsonl"), storedLine(clock_, 0s, "whole") + R"({"time":17672)");
    run->log.record("afterTheCrash");
    run->store.stop();

    auto next = newRun();
    (void)next->store.start(std::nullopt);
    EXPECT_EQ(names(next->log.snapshot()), (std::vector<std::string>{"whole", "afterTheCrash"}));
}

// Compaction rewrites the newer file from both; when that write fails, the older file must stay.
TEST_F(DebugLogStoreTest, CompactionOnAFullDiskKeepsTheOlderFile) {
    std::filesystem::create_directories(directory_);
    writeText(file("events.1.jsonl"),
              storedLine(clock_, 3s, "older1") + storedLine(clock_, 2s, "older2"));
    writeText(file("events.jsonl"), storedLine(clock_, 1s, "newer"));
    const auto olderText = readText(file("events.1.jsonl"));
    {
        // The merged file needs three lines and the cap equals the size of the two older ones, so
        // the rewrite cannot complete. Reading is not limited, so the snapshot inside the block
        // still has the three events.
        const FileSizeCap fullDisk(olderText.size());
        auto run = newRun();
        (void)run->store.start(std::nullopt);
        EXPECT_EQ(names(run->log.snapshot()),
                  (std::vector<std::string>{"older1", "older2", "newer"}));
    }
    EXPECT_EQ(readText(file("events.1.jsonl")), olderText);

    // With the cap gone, the same compaction succeeds. The three names show that the failed
    // attempt damaged neither file, and only now may the older one disappear.
    auto next = newRun();
    (void)next->store.start(std::nullopt);
    EXPECT_EQ(names(next->log.snapshot()), (std::vector<std::string>{"older1", "older2", "newer"}));
    EXPECT_FALSE(std::filesystem::exists(file("events.1.jsonl")));
}

// A regular file where a folder belongs: even the superuser cannot write the log there.
TEST_F(DebugLogStoreTest, UnwritableFolderKeepsTheLogInMemoryAndSaysSoOnce) {
    writeText(root_ / "io.orvane.tavlo", "not a folder");
    auto run = newRun();
    EXPECT_FALSE(run->store.start(5s));
    run->log.record("first");
    queue_.advance(5s);
    run->log.record("second");
    queue_.advance(5s);
    run->store.stop();
    const auto events = run->log.snapshot();
    // Two intervals and stop each had a chance to complain, yet there is one warning. It comes
    // first because start records it, before the test's own events.
    ASSERT_EQ(names(events),
              (std::vector<std::string>{"debugLog.persistenceOff", "first", "second"}));
    EXPECT_EQ(events[0].level, DebugEvent::Level::warning);
    ASSERT_EQ(events[0].fields.size(), 2u);
    EXPECT_EQ(events[0].fields[0].value, "folder");
    EXPECT_FALSE(std::filesystem::exists(directory_));
}

struct CompactionCase {
    std::string_view name;
    std::size_t lineCount;
    std::size_t firstKept;    // index of the oldest line that survives
    std::size_t linesInOlder; // how many of them end in events.1.jsonl
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the struct's raw bytes.
void PrintTo(const CompactionCase &row, std::ostream *out) { *out << row.name; }
class DebugLogStoreCompactionTest : public DebugLogStoreTest,
                                    public testing::WithParamInterface<CompactionCase> {};
TEST_P(DebugLogStoreCompactionTest, SplitsRetainedEventsIntoFileSizedChunks) {
    // Lines of exactly 100 bytes: 10,000 fill one file.
    std::filesystem::create_directories(directory_);
    std::string all;
    // Encodes the line once to learn its length, then pads the name. An underscore takes one byte
    // in JSON, so the padded line comes to exactly 100 bytes, newline included. The unpadded line
    // must not be longer than that, since the subtraction is unsigned.
    const auto lineFor = [&](std::size_t i) {
        auto line = storedLine(clock_, 0s, "e" + std::to_string(i));
        const auto padding = 100 - line.size();
        return storedLine(clock_, 0s, "e" + std::to_string(i) + std::string(padding, '_'));
    };
    for (std::size_t i = 0; i < GetParam().lineCount; ++i) {
        const auto line = lineFor(i);
        ASSERT_EQ(line.size(), 100u);
        all += line;
    }
    writeText(file("events.jsonl"), all);
    auto run = newRun();
    (void)run->store.start(5s);
    const auto older = lines(readText(file("events.1.jsonl")));
    const auto newer = lines(readText(file("events.jsonl")));
    // Stops the test on a mismatch, so front is not called on an empty vector. With 25000 lines
    // the chunks are 0-9999, 10000-19999 and 20000-24999; the first is dropped, the second becomes
    // the older file and the last 5000 stay in the newer.
    ASSERT_EQ(older.size(), GetParam().linesInOlder);
    EXPECT_EQ(older.front() + "\n", lineFor(GetParam().firstKept));
    EXPECT_EQ(newer.size() + older.size(), GetParam().lineCount - GetParam().firstKept);
    EXPECT_EQ(newer.back() + "\n", lineFor(GetParam().lineCount - 1));
    EXPECT_LE(std::filesystem::file_size(file("events.1.jsonl")), DebugLogStore::kMaximumFileSize);
}
INSTANTIATE_TEST_SUITE_P(Rows, DebugLogStoreCompactionTest,
                         testing::Values(CompactionCase{"oneAndAHalfMegabytes", 15000, 0, 10000},
                                         CompactionCase{"twoAndAHalfMegabytesDropsOldestChunk",
                                                        25000, 10000, 10000}),
                         [](const auto &row) { return std::string(row.param.name); });

struct RotationCase {
    std::string_view name;
    long spareBytes; // room left below the limit before the flush, minus the flush's size
    bool rotates;
};
void PrintTo(const RotationCase &row, std::ostream *out) { *out << row.name; }
class DebugLogStoreRotationTest : public DebugLogStoreTest,
                                  public testing::WithParamInterface<RotationCase> {};
TEST_P(DebugLogStoreRotationTest, RotatesOnlyWhenTheAppendWouldPassTheLimit) {
    auto run = newRun();
    (void)run->store.start(5s);
    // Both files are written after start, since compaction at start would otherwise read and
    // rewrite them before the flush under test.
    writeText(file("events.1.jsonl"), "previous older file\n");
    run->log.record("flushed");
    const auto flushed = DebugLogStore::encodeLine(run->log.snapshot().back()) + "\n";
    // Worked out in signed numbers because spareBytes can be negative. With -1 the old contents
    // and the flush add up to one byte over the limit, with 0 exactly to it, with 10 to ten bytes
    // under.
    const auto existing =
        static_cast<std::size_t>(static_cast<long>(DebugLogStore::kMaximumFileSize) -
                                 static_cast<long>(flushed.size()) - GetParam().spareBytes);
    // Ends with a newline so the append does not meet an unfinished line, whose handling could
    // change the byte count.
    writeText(file("events.jsonl"), std::string(existing - 1, 'x') + "\n");
    queue_.advance(5s);
    if (GetParam().rotates) {
        // Rotation moves the full file over the older one, whose previous contents are gone, and
        // the flush begins a new file. The flush is not split between the two.
        EXPECT_EQ(std::filesystem::file_size(file("events.1.jsonl")), existing);
        EXPECT_EQ(readText(file("events.jsonl")), flushed);
    } else {
        EXPECT_EQ(readText(file("events.1.jsonl")), "previous older file\n");
        EXPECT_EQ(std::filesystem::file_size(file("events.jsonl")), existing + flushed.size());
    }
}
INSTANTIATE_TEST_SUITE_P(Rows, DebugLogStoreRotationTest,
                         testing::Values(RotationCase{"oneByteOverRotates", -1, true},
                                         RotationCase{"exactlyAtLimitAppends", 0, false},
                                         RotationCase{"belowLimitAppends", 10, false}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(DebugLogStoreTest, ClearEmptiesMemoryAndFilesAndKeepsRunning) {
    auto run = newRun();
    (void)run->store.start(5s);
    run->log.record("flushed");
    queue_.advance(5s);
    writeText(file("events.1.jsonl"), "older\n");
    // Still waiting for the timer when clear runs. It must vanish from the waiting events too, or
    // the next flush would bring it back after the user cleared the log.
    run->log.record("pending");
    run->store.clear();
    EXPECT_TRUE(run->log.snapshot().empty());
    EXPECT_FALSE(std::filesystem::exists(file("events.jsonl")));
    EXPECT_FALSE(std::filesystem::exists(file("events.1.jsonl")));
    EXPECT_TRUE(std::filesystem::exists(file("running")));

    run->log.record("afterClear");
    queue_.advance(5s);
    const auto written = lines(readText(file("events.jsonl")));
    // A single line shows that neither "flushed" nor "pending" returned, and that recording and
    // the timer still work after clear.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(written[0].find("afterClear"), std::string::npos);
}

// The program's own queue: a worker thread, with events arriving from other threads meanwhile.
TEST_F(DebugLogStoreTest, WritesEverythingFromItsOwnSerialQueue) {
    // Declared outside the block so the worker thread outlives the store that hands it work.
    SerialExecutor queue{std::string(DebugLogStore::kQueueName)};
    {
        DebugLog log(clock_);
        DebugLogStore store(log, clock_, queue, directory_);
        (void)store.start(5s);
        std::thread writer([&log] {
            for (int i = 0; i < 300; ++i) {
                log.record("background");
            }
        });
        for (int i = 0; i < 10; ++i) {
            log.record("main");
            // The store was given the other queue, so advancing this one runs none of its work.
            queue_.advance(5s);
        }
        // Joined before stop, so the last write covers the 300 background events as well as the 10
        // from this thread. The total of 310 is under the thousand that may wait, so none can be
        // pushed out.
        writer.join();
        store.stop();
    }
    EXPECT_EQ(lines(readText(file("events.jsonl"))).size(), 310u);
}

} // namespace tavlo
