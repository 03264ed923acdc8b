#include "accessibility/accessibility_trust_poller.h"

#include <gtest/gtest.h>

#include "support/fake_trust.h"
#include "support/inline_executor.h"

namespace tavlo {
namespace {

class SystemAccessibilityTrustPollerTest : public testing::Test {
protected:
    FakePermissionChecker checker{true};
    SteppedExecutor queue;
    FakeRepeatingTimerFactory timers;
    std::vector<std::string> answers;
};

TEST_F(SystemAccessibilityTrustPollerTest, SecondStartSwapsTheHandlerAndKeepsOneTimer) {
    SystemAccessibilityTrustPoller poller(checker, std::chrono::milliseconds{1000}, queue, timers);
    poller.start([&](bool t) { answers.push_back(std::string("first:") + (t ? "1" : "0")); });
    poller.start([&](bool t) { answers.push_back(std::string("second:") + (t ? "1" : "0")); });
    EXPECT_EQ(timers.intervals,
              (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds{1000}}));
    timers.fire();
    queue.runAll();
    checker.trusted = false;
    timers.fire();
    queue.runAll();
    EXPECT_EQ(answers, (std::vector<std::string>{"second:1", "second:0"}));
}

TEST_F(SystemAccessibilityTrustPollerTest, PollQueuedBeforeStopReportsNothing) {
    SystemAccessibilityTrustPoller poller(checker, std::chrono::milliseconds{1000}, queue, timers);
    poller.start([&](bool) { answers.emplace_back("answer"); });
    poller.pollNow();
    poller.stop();
    queue.runAll();
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(timers.liveTimers(), 0);
}

TEST_F(SystemAccessibilityTrustPollerTest, TickAfterThePollerIsGoneDoesNothing) {
    auto poller = std::make_unique<SystemAccessibilityTrustPoller>(
        checker, std::chrono::milliseconds{1000}, queue, timers);
    poller->start([&](bool) { answers.emplace_back("answer"); });
    poller->pollNow();
    poller.reset();
    timers.fire();
    queue.runAll();
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(checker.checks.load(), 0);
}

} // namespace
} // namespace tavlo
