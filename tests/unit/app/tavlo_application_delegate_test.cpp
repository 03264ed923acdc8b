#include "app/tavlo_application_delegate.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "debug_log/debug_log.h"
#include "debug_log/debug_log_store.h"
#include "foundation/notification_hub.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "support/manual_serial_queue.h"

namespace tavlo {

namespace {

using namespace std::chrono_literals;
using Reply = TavloApplicationDelegate::TerminateReply;

std::filesystem::path makeTemporaryFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tavlo-delegate-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

class TavloApplicationDelegateTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(root_.empty()); }
    ~TavloApplicationDelegateTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    ManualClock clock_;
    ManualMainQueue mainQueue_{clock_};
    ManualSerialQueue logQueue_{clock_};
    DebugLog log_{clock_};
    NotificationHub hub_;
    std::filesystem::path root_ = makeTemporaryFolder();
    DebugLogStore store_{log_, clock_, logQueue_, root_ / "DebugLog"};
    int replies_ = 0;
    TavloApplicationDelegate delegate_{mainQueue_, log_, store_, hub_, [this] { ++replies_; }};
};

} // namespace

TEST_F(TavloApplicationDelegateTest, QuitsAtOnceWithoutPreparation) {
    EXPECT_EQ(delegate_.applicationShouldTerminate(), Reply::now);
    EXPECT_FALSE(delegate_.isTerminationPending());
    EXPECT_EQ(replies_, 0);
}

TEST_F(TavloApplicationDelegateTest, PreparationThatFinishesRepliesOnceAndTheTimerStaysQuiet) {
    int preparations = 0;
    delegate_.setTerminationPreparation([&](std::function<void()> done) {
        ++preparations;
        done();
    });
    EXPECT_EQ(delegate_.applicationShouldTerminate(), Reply::later);
    EXPECT_TRUE(delegate_.isTerminationPending());
    EXPECT_EQ(replies_, 0) << "the preparation runs as a task, after the answer";
    mainQueue_.runUntilIdle();
    EXPECT_EQ(preparations, 1);
    EXPECT_EQ(replies_, 1);
    EXPECT_FALSE(delegate_.isTerminationPending());
    mainQueue_.advance(2s);
    EXPECT_EQ(replies_, 1);
}

TEST_F(TavloApplicationDelegateTest, HangingPreparationIsCutOffAfterOneSecond) {
    std::function<void()> heldDone;
    delegate_.setTerminationPreparation(
        [&](std::function<void()> done) { heldDone = std::move(done); });
    EXPECT_EQ(delegate_.applicationShouldTerminate(), Reply::later);
    mainQueue_.advance(999ms);
    EXPECT_EQ(replies_, 0);
    mainQueue_.advance(1ms);
    EXPECT_EQ(replies_, 1);
    // The preparation finishing late sends nothing more.
    ASSERT_TRUE(heldDone);
    heldDone();
    EXPECT_EQ(replies_, 1);
}

TEST_F(TavloApplicationDelegateTest, SecondQuitWhilePendingTerminatesAtOnce) {
    delegate_.setTerminationPreparation([](std::function<void()>) {});
    EXPECT_EQ(delegate_.applicationShouldTerminate(), Reply::later);
    EXPECT_EQ(delegate_.applicationShouldTerminate(), Reply::now);
}

TEST_F(TavloApplicationDelegateTest, WillTerminateLogsAndStopsTheStore) {
    (void)store_.start(5s);
    delegate_.applicationWillTerminate();
    const auto events = log_.snapshot();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "app.terminate");
    EXPECT_EQ(events[0].level, DebugEvent::Level::info);
    EXPECT_TRUE(events[0].fields.empty());
    EXPECT_FALSE(std::filesystem::exists(root_ / "DebugLog" / "running"));
    EXPECT_EQ(mainQueue_.delayedCount(), 0u);
}

TEST_F(TavloApplicationDelegateTest, ReopenPostsTheNotificationAndDoesNothingElse) {
    int reopens = 0;
    const auto connection = hub_.applicationReopenRequested.connect([&] { ++reopens; });
    EXPECT_FALSE(delegate_.applicationShouldHandleReopen());
    EXPECT_EQ(reopens, 1);
    EXPECT_FALSE(TavloApplicationDelegate::applicationShouldTerminateAfterLastWindowClosed());
}

} // namespace tavlo
