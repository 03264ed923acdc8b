/*
 * Tests the stored defaults in memory and in a JSON file: typed reads, change notices, damaged or
 * unknown content, failed saves and delayed saves. The file tests write through one object and
 * then read the file itself or a second object, so they see what was really saved. Delayed saves
 * run on queues the tests control: one moves with a manual clock, the other lets a save fall due
 * at an awkward moment.
 */
#include "foundation/user_defaults.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "foundation/file_io.h"
#include "foundation/json.h"
#include "support/manual_clock.h"
#include "support/manual_serial_queue.h"

namespace tavlo {
namespace {

class TemporaryFolder {
public:
    TemporaryFolder() {
        // mkdtemp replaces the X characters in place, so the pattern has to be a string of its own
        // that can be written to.
        auto pattern = (std::filesystem::temp_directory_path() / "tavlo-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        std::error_code error;
        // The overload with an error code reports a failed removal without throwing, which a
        // destructor must not do.
        std::filesystem::remove_all(path_, error);
    }
    [[nodiscard]] const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A serial queue whose worker takes a delayed task off its timers as it falls due: a cancel then
// comes too late to stop it, and the worker runs it before anything queued after it. The task may
// fall due when the test says, or the moment a sync's task has run.
class DueTaskQueue final : public SerialQueue {
public:
    // Everything runs on the caller's thread before this returns, with a task that has fallen due
    // going ahead of the new one.
    void execute(std::function<void()> task) override {
        runTaken();
        task();
    }
    [[nodiscard]] ScheduledTask executeAfter(std::chrono::nanoseconds,
                                             std::function<void()> task) override {
        // There is room for one delayed task, and the delay itself is ignored: the task waits
        // until fallDue is called. Its number lets the handle recognize it later.
        delayed_ = std::move(task);
        return ScheduledTask(std::make_unique<Canceller>(*this, ++lastNumber_));
    }
    void sync(std::function<void()> task) override {
        execute(std::move(task));
        // The task falls due only after the sync's own task has run, so it stays in taken_ until
        // the next execute or sync.
        if (fallsDueOnSync) {
            fallDue();
        }
    }

    void fallDue() {
        if (delayed_) {
            // The exchange leaves delayed_ empty, so a later cancel finds nothing to clear and the
            // task in taken_ still runs.
            taken_ = std::exchange(delayed_, nullptr);
        }
    }
    [[nodiscard]] bool hasTaskToRun() const { return static_cast<bool>(taken_); }

    bool fallsDueOnSync = false;

private:
    struct Canceller final : ScheduledTask::Canceller {
        Canceller(DueTaskQueue &queue, int number) : queue(queue), number(number) {}
        // A taken task is out of reach.
        void cancel() override {
            // An older handle must not cancel a newer task. If task 2 has replaced task 1,
            // dropping the first handle compares 2 with 1 and leaves delayed_ alone.
            if (queue.lastNumber_ == number) {
                queue.delayed_ = nullptr;
            }
        }
        // Held by reference, so the queue must outlive the handles it gives out.
        DueTaskQueue &queue;
        int number;
    };
    void runTaken() {
        // The slot is emptied before the call, so a task that itself uses the queue is not run a
        // second time.
        if (auto task = std::exchange(taken_, nullptr)) {
            task();
        }
    }

    std::function<void()> delayed_;
    std::function<void()> taken_;
    int lastNumber_ = 0;
};

} // namespace

TEST(UserDefaults, TypedReadersAnswerOnlyForTheStoredType) {
    InMemoryUserDefaults defaults;
    defaults.set("count", std::int64_t{3});
    defaults.set("name", std::string("colon"));
    EXPECT_EQ(defaults.integer("count"), 3);
    // An integer can be read as a double, but not as a string.
    EXPECT_EQ(defaults.doubleValue("count"), 3.0);
    EXPECT_EQ(defaults.string("count"), std::nullopt);
    EXPECT_EQ(defaults.integer("name"), std::nullopt);
    EXPECT_EQ(defaults.boolValue("missing"), std::nullopt);
}

TEST(UserDefaults, ObserversHearOnlyRealChangesOfTheirKey) {
    InMemoryUserDefaults defaults;
    int themeChanges = 0;
    const auto connection = defaults.observe("theme", [&] { ++themeChanges; });
    defaults.set("theme", std::string("dark"));
    defaults.set("theme", std::string("dark"));
    defaults.set("other", true);
    defaults.remove("theme");
    defaults.remove("theme");
    // The two changes are the first set and the first remove; repeating either, or setting another
    // key, is not heard.
    EXPECT_EQ(themeChanges, 2);
}

TEST(JsonFileUserDefaults, RoundTripsEveryTypeThroughTheFile) {
    TemporaryFolder folder;
    // The config folder does not exist yet, so the first save has to create it.
    const auto path = folder.path() / "config" / "defaults.json";
    {
        JsonFileUserDefaults defaults(path);
        defaults.set("flag", true);
        defaults.set("count", std::int64_t{-7});
        defaults.set("ratio", 2.0);
        defaults.set("name", std::string("\u00E9t\u00E9"));
        defaults.set("list", std::vector<std::string>{"a", "b"});
        // Text that is itself JSON must come back as the same text and not as a parsed array.
        defaults.setDataText("blob", "[{\"x\":1}]");
        EXPECT_FALSE(defaults.lastSaveFailed());
    }
    JsonFileUserDefaults reread(path);
    EXPECT_FALSE(reread.loadProblem().has_value());
    EXPECT_EQ(reread.boolValue("flag"), true);
    EXPECT_EQ(reread.integer("count"), -7);
    // A double that happens to be whole stays a double.
    EXPECT_EQ(reread.integer("ratio"), std::nullopt);
    EXPECT_EQ(reread.doubleValue("ratio"), 2.0);
    EXPECT_EQ(reread.string("name"), "\u00E9t\u00E9");
    EXPECT_EQ(reread.stringList("list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(reread.dataText("blob"), "[{\"x\":1}]");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits; what remains gives read and write to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(JsonFileUserDefaults, DamagedFileIsMovedAsideNotOverwritten) {
    TemporaryFolder folder;
    const auto path = folder.path() / "defaults.json";
    // Neither the array nor the object is closed, so parsing fails.
    ASSERT_TRUE(writeFileAtomically(path, "{\"favoriteEmojiIDs\": [\"emoji_1f600\"").has_value());
    JsonFileUserDefaults defaults(path);
    ASSERT_TRUE(defaults.loadProblem().has_value());
    EXPECT_EQ(defaults.loadProblem()->error, "unparsable");
    const auto keptAs = defaults.loadProblem()->keptAs;
    ASSERT_FALSE(keptAs.empty());
    // This save goes to the original path, where it would have destroyed the damaged content had
    // that not been moved first.
    defaults.set("theme", std::string("dark"));
    EXPECT_EQ(readFile(keptAs).value(), "{\"favoriteEmojiIDs\": [\"emoji_1f600\"");
    EXPECT_EQ(JsonFileUserDefaults(path).string("theme"), "dark");
}

// A value from a newer build or edited by hand must survive a save of another key.
TEST(JsonFileUserDefaults, KeepsValuesItCannotRepresentAcrossSaves) {
    TemporaryFolder folder;
    const auto path = folder.path() / "defaults.json";
    // None of these has a matching type here: null, an object, an array of mixed types, and a
    // number of 2^64 - 1, which is beyond a signed 64-bit integer.
    const auto kept = R"({"nothing":null,"window":{"x":1,"y":[2,3]},"big":18446744073709551615,)"
                      R"("mixed":[1,"a"],"replaced":{"old":true},"removed":[null]})";
    // Inserting at index 1 places the theme right behind the opening brace.
    ASSERT_TRUE(writeFileAtomically(path, std::string(kept).insert(1, R"("theme":"dark",)")));
    {
        JsonFileUserDefaults defaults(path);
        EXPECT_FALSE(defaults.loadProblem().has_value());
        // To a reader the key looks unset, although its value is still carried along for the next
        // save.
        EXPECT_EQ(defaults.value("window"), std::nullopt);
        defaults.set("theme", std::string("light"));
        // Setting or removing a key does give up the unreadable value it held; only untouched keys
        // keep theirs.
        defaults.set("replaced", std::string("now a string"));
        defaults.remove("removed");
    }
    const auto written = parseJson(readFile(path).value());
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, Json::parse(R"({"theme":"light","nothing":null,"window":{"x":1,"y":[2,3]},)"
                                    R"("big":18446744073709551615,"mixed":[1,"a"],)"
                                    R"("replaced":"now a string"})"));
}

// A regular file where the folder belongs fails every save, even for the superuser.
TEST(JsonFileUserDefaults, AFailedSaveIsReportedOnceUntilASaveSucceeds) {
    TemporaryFolder folder;
    const auto blocker = folder.path() / "config";
    ASSERT_TRUE(writeFileAtomically(blocker, "not a folder"));
    JsonFileUserDefaults defaults(blocker / "defaults.json");
    std::vector<std::string> reports;
    defaults.setSaveFailureHandler([&](std::string_view error) { reports.emplace_back(error); });

    defaults.set("a", true);
    defaults.set("b", true);
    EXPECT_TRUE(defaults.lastSaveFailed());
    // Both sets failed, but the second failure follows the first without a success between them
    // and is not reported again.
    EXPECT_EQ(reports, std::vector<std::string>{"unwritable"});

    std::filesystem::remove(blocker);
    defaults.set("c", true);
    EXPECT_FALSE(defaults.lastSaveFailed());
    // The values whose saves failed were kept in memory, so the first save that succeeds writes
    // them as well.
    EXPECT_EQ(JsonFileUserDefaults(blocker / "defaults.json").boolValue("a"), true);

    // By now config is a folder with the saved file in it, so it is removed with its contents
    // before a file takes its place.
    std::filesystem::remove_all(blocker);
    ASSERT_TRUE(writeFileAtomically(blocker, "not a folder"));
    defaults.set("d", true);
    // The successful save in between made the new failure worth a second report.
    EXPECT_EQ(reports, (std::vector<std::string>{"unwritable", "unwritable"}));
}

// Members are built in the order they are declared: the path needs the folder, and the queue needs
// the clock.
class CoalescedJsonFileUserDefaultsTest : public testing::Test {
protected:
    // A missing file and one that does not parse both give nothing.
    [[nodiscard]] std::optional<Json> onDisk() const {
        const auto text = readFile(path_);
        return text ? parseJson(*text) : std::nullopt;
    }

    TemporaryFolder folder_;
    std::filesystem::path path_ = folder_.path() / "defaults.json";
    ManualClock clock_;
    ManualSerialQueue queue_{clock_};
};

TEST_F(CoalescedJsonFileUserDefaultsTest, ABurstOfChangesIsOneDelayedSave) {
    JsonFileUserDefaults defaults(path_, queue_, std::chrono::milliseconds{500});
    defaults.set("usage", std::int64_t{1});
    defaults.set("choices", std::int64_t{2});
    defaults.set("history", std::int64_t{3});
    EXPECT_EQ(defaults.integer("history"), 3) << "readers see the change at once";
    // The three changes share a single delayed task.
    EXPECT_EQ(queue_.delayedCount(), 1U);
    // 499 ms is one short of the delay, so no file exists yet; the next millisecond completes the
    // 500.
    queue_.advance(std::chrono::milliseconds{499});
    EXPECT_FALSE(onDisk());
    queue_.advance(std::chrono::milliseconds{1});
    EXPECT_EQ(onDisk(), Json::parse(R"({"usage":1,"choices":2,"history":3})"));

    defaults.set("usage", std::int64_t{4});
    // Once a save has run, the next change must schedule a new one.
    EXPECT_EQ(queue_.delayedCount(), 1U);
}

TEST_F(CoalescedJsonFileUserDefaultsTest, FlushAndTheEndWriteWhatIsPending) {
    {
        JsonFileUserDefaults defaults(path_, queue_, std::chrono::milliseconds{500});
        defaults.set("usage", std::int64_t{1});
        // The clock is never advanced in this test, so what reaches the disk comes from the flush
        // and from the end of the object.
        defaults.flush();
        EXPECT_EQ(onDisk(), Json::parse(R"({"usage":1})"));
        defaults.set("history", std::int64_t{2});
    }
    EXPECT_EQ(onDisk(), Json::parse(R"({"usage":1,"history":2})"));
    // No delayed task may be left behind, as it would reach for defaults that no longer exist.
    EXPECT_EQ(queue_.delayedCount(), 0U);
}

// A delayed save that falls due as the defaults go, before their last write or while it runs, is
// done before they are gone, never after.
TEST(JsonFileUserDefaults, ASaveFallingDueAtTheEndRunsBeforeTheDefaultsGo) {
    for (const bool whileTheEndWrites : {false, true}) {
        SCOPED_TRACE(whileTheEndWrites ? "while the end writes" : "before the end");
        TemporaryFolder folder;
        const auto path = folder.path() / "defaults.json";
        // Declared outside the inner scope, so it outlives the defaults and can be asked about
        // leftovers.
        DueTaskQueue queue;
        {
            JsonFileUserDefaults defaults(path, queue, std::chrono::milliseconds{500});
            defaults.set("usage", std::int64_t{1});
            if (whileTheEndWrites) {
                // Here the delayed save may fall due right after a sync has written, too late for
                // that sync to run it.
                queue.fallsDueOnSync = true;
            } else {
                // Here it has already left the timer when the defaults go, so cancelling its
                // handle cannot stop it.
                queue.fallDue();
            }
        }
        // A task still waiting here would run after its defaults were destroyed.
        EXPECT_FALSE(queue.hasTaskToRun());
        const auto text = readFile(path);
        ASSERT_TRUE(text);
        EXPECT_EQ(parseJson(*text), Json::parse(R"({"usage":1})"));
    }
}

} // namespace tavlo
