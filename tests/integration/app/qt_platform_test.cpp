// The Qt adapters on a real event loop.
#include <csignal>
#include <filesystem>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "platform/qt/qt_main_queue.h"
#include "platform/qt/single_instance.h"
#include "platform/qt/tray_icon.h"
#include "platform/qt/unix_signal_watcher.h"

namespace tavlo {

namespace {

using namespace std::chrono_literals;

class QtPlatformTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "qt_platform_test";
        static char *argv[] = {name, nullptr};
        static QApplication application(argc, argv);
    }
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavlo-qt-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // Runs the event loop until `done` or a generous timeout.
    template <class Predicate> bool processEventsUntil(Predicate done) {
        const QDeadlineTimer deadline(10'000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return done();
    }

    std::filesystem::path root_;
};

} // namespace

TEST_F(QtPlatformTest, MainQueueRunsPostsFromOtherThreadsInOrder) {
    QtMainQueue queue;
    std::vector<int> ran;
    const auto mainThread = std::this_thread::get_id();
    bool allOnMain = true;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) {
            queue.post([&, i] {
                allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
                ran.push_back(i);
            });
        }
    });
    poster.join();
    ASSERT_TRUE(processEventsUntil([&] { return ran.size() == 100; }));
    EXPECT_TRUE(allOnMain);
    EXPECT_TRUE(std::is_sorted(ran.begin(), ran.end()));
}

TEST_F(QtPlatformTest, MainQueueDelayedTaskRunsOnceAndADroppedOneNever) {
    QtMainQueue queue;
    int kept = 0;
    int dropped = 0;
    auto keptTask = queue.postAfter(10ms, [&] { ++kept; });
    {
        auto droppedTask = queue.postAfter(10ms, [&] { ++dropped; });
    }
    ASSERT_TRUE(processEventsUntil([&] { return kept == 1; }));
    // Cancelling after it ran is harmless.
    keptTask.cancel();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(dropped, 0);
}

// A task that arms its successor and then drops its own handle, as the focus poll does, keeps the
// successor, although the successor's timer may get the id the running one just gave back.
TEST_F(QtPlatformTest, MainQueueTaskThatArmsItsSuccessorKeepsTicking) {
    QtMainQueue queue;
    ScheduledTask handle;
    int ticks = 0;
    std::function<void()> tick = [&] {
        ++ticks;
        handle = queue.postAfter(1ms, tick);
    };
    handle = queue.postAfter(1ms, tick);
    ASSERT_TRUE(processEventsUntil([&] { return ticks >= 5; }));
    handle.cancel();
    const auto stoppedAt = ticks;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(ticks, stoppedAt);
}

// Delayed tasks are the main thread's: posting or cancelling one from another thread would race
// with the timers unseen, so it stops the program with a message, in release builds too.
TEST_F(QtPlatformTest, MainQueueDelayedTaskTouchedOffTheMainThreadStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            QtMainQueue queue;
            auto task = queue.postAfter(1h, [] {});
            std::thread([&] { task.cancel(); }).join();
        },
        "a delayed task cancelled off the main thread");
    EXPECT_DEATH(
        {
            QtMainQueue queue;
            std::thread([&] { auto task = queue.postAfter(1h, [] {}); }).join();
        },
        "a delayed task posted off the main thread");
}

TEST_F(QtPlatformTest, SignalsArriveThroughTheEventLoop) {
    UnixSignalWatcher watcher({SIGTERM, SIGINT});
    ASSERT_TRUE(watcher.isWatching());
    std::vector<int> received;
    QObject::connect(&watcher, &UnixSignalWatcher::signalReceived,
                     [&](int number) { received.push_back(number); });
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_TRUE(received.empty()) << "the handler only writes to the pipe";
    ASSERT_TRUE(processEventsUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT}));
}

// The offscreen platform has no tray host: the icon is simply not shown and the menu still works.
TEST_F(QtPlatformTest, TrayMenuWorksWithoutATrayHost) {
    TrayIcon tray(QStringLiteral("Tavlo"));
    tray.setIcon(TrayIcon::drawnIcon());
    tray.setVisible(true);
    int triggered = 0;
    auto *quit = tray.menu().addAction(QStringLiteral("Quit Tavlo"));
    QObject::connect(quit, &QAction::triggered, [&] { ++triggered; });
    tray.menu().actions().front()->trigger();
    EXPECT_EQ(triggered, 1);
}

TEST_F(QtPlatformTest, SecondInstanceSignalsReopenToTheFirst) {
    const auto runtime = root_ / "runtime" / "io.orvane.tavlo";
    SingleInstance first(runtime);
    ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    struct stat status {};
    ASSERT_EQ(::stat(runtime.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    int reopens = 0;
    QObject::connect(&first, &SingleInstance::reopenRequested, [&] { ++reopens; });

    SingleInstance second(runtime);
    ASSERT_EQ(second.claim(), SingleInstance::Role::secondary);
    ASSERT_TRUE(second.signalReopen(2s));
    ASSERT_TRUE(processEventsUntil([&] { return reopens == 1; }));
}

TEST_F(QtPlatformTest, LockOfAnEndedInstanceIsFreeAgain) {
    const auto runtime = root_ / "io.orvane.tavlo";
    {
        SingleInstance ended(runtime);
        ASSERT_EQ(ended.claim(), SingleInstance::Role::primary);
    }
    SingleInstance next(runtime);
    EXPECT_EQ(next.claim(), SingleInstance::Role::primary);
}

// A folder that others can enter is made private before the socket goes in; one that cannot be made
// ours is not used at all.
TEST_F(QtPlatformTest, RuntimeFolderIsMadePrivateOrRefused) {
    const auto open = root_ / "open";
    std::filesystem::create_directories(open);
    std::filesystem::permissions(open, std::filesystem::perms(0755));
    SingleInstance instance(open);
    EXPECT_EQ(instance.claim(), SingleInstance::Role::primary);
    EXPECT_EQ(std::filesystem::status(open).permissions(), std::filesystem::perms::owner_all);

    const auto link = root_ / "link";
    std::filesystem::create_directory_symlink(open, link);
    SingleInstance throughLink(link);
    EXPECT_EQ(throughLink.claim(), SingleInstance::Role::alone);
}

} // namespace tavlo
