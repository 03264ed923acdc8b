/*
 * Drives the trust poller by hand, with no waiting in real time: a tick comes when a test moves
 * the clock. start() arms one delayed task on the queue, and advance() runs it once it is due; the
 * tick asks the checker, passes the answer to the handler and leaves the next tick armed. Work
 * that pollNow() leaves behind is let through by runAll() instead. The last tests end the polling
 * while something is still pending, by stop() or by destroying the poller, and expect no answer
 * afterwards.
 */
#include "accessibility/accessibility_trust_poller.h"

#include <gtest/gtest.h>

#include "support/fake_trust.h"
#include "support/inline_executor.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

namespace tavlo {
namespace {

using std::chrono::milliseconds;

// A serial queue whose tasks wait for runAll(), and whose delayed tasks wait for the clock.
class SteppedSerialQueue final : public SerialQueue {
public:
    // Only the delayed tasks depend on the clock. tasks_ knows nothing of time, so advance() and
    // runAll() step the two kinds of work independently.
    explicit SteppedSerialQueue(ManualClock &clock) : timers_(clock) {}
    void execute(std::function<void()> task) override { tasks_.execute(std::move(task)); }
    [[nodiscard]] ScheduledTask executeAfter(std::chrono::nanoseconds delay,
                                             std::function<void()> task) override {
        return timers_.postAfter(delay, std::move(task));
    }
    // Runs the task at once and returns with it done, even while earlier execute() tasks still
    // wait. Holding it back for runAll() would block a single-threaded test for good.
    void sync(std::function<void()> task) override { task(); }
    void advance(std::chrono::nanoseconds delta) { timers_.advance(delta); }
    std::size_t runAll() { return tasks_.runAll(); }
    // Counts timers alone; work waiting in tasks_ is not included, so zero here means that no
    // further tick is armed.
    [[nodiscard]] std::size_t delayedCount() const { return timers_.delayedCount(); }

private:
    SteppedExecutor tasks_;
    ManualMainQueue timers_;
};

class SystemAccessibilityTrustPollerTest : public testing::Test {
protected:
    FakePermissionChecker checker{true};
    ManualClock clock;
    // Must stay below clock: members are built in declaration order, and the queue takes a
    // reference to the clock.
    SteppedSerialQueue queue{clock};
    std::vector<std::string> answers;
};

TEST_F(SystemAccessibilityTrustPollerTest, TicksOnItsQueueEveryIntervalAndFollowsTheFlag) {
    SystemAccessibilityTrustPoller poller(checker, milliseconds{1000}, queue);
    poller.start([&](const TrustAnswer &a) { answers.emplace_back(a.trusted ? "1" : "0"); });
    // start() itself gives no answer, and one millisecond short of the interval there is still
    // none. The ticks then fall at 1000, 2000 and 3000 ms, and the flag drops after the first,
    // hence 1, 0, 0.
    queue.advance(milliseconds{999});
    EXPECT_TRUE(answers.empty());
    queue.advance(milliseconds{1});
    checker.trusted = false;
    queue.advance(milliseconds{1000});
    queue.advance(milliseconds{1000});
    EXPECT_EQ(answers, (std::vector<std::string>{"1", "0", "0"}));
    // One armed tick at a time: the timer is the queue's, never a thread of its own.
    EXPECT_EQ(queue.delayedCount(), 1U);
}

// Each tick asks the checker again and hands on the condition it found missing, so a condition that
// fails and then passes again is seen on the first tick after.
TEST_F(SystemAccessibilityTrustPollerTest, EveryTickAsksAnewAndNamesTheMissingCondition) {
    SystemAccessibilityTrustPoller poller(checker, milliseconds{1000}, queue);
    std::vector<TrustAnswer> seen;
    poller.start([&](const TrustAnswer &a) { seen.push_back(a); });
    const std::vector<std::optional<TrustCheck>> steps{
        std::nullopt,         TrustCheck::busConnection,   TrustCheck::accessibilityEnabled,
        TrustCheck::registry, TrustCheck::inputExtensions, std::nullopt};
    for (const auto &step : steps) {
        checker.fail(step);
        queue.advance(milliseconds{1000});
    }
    const std::vector<TrustAnswer> expected{{true, std::nullopt},
                                            {false, TrustCheck::busConnection},
                                            {false, TrustCheck::accessibilityEnabled},
                                            {false, TrustCheck::registry},
                                            {false, TrustCheck::inputExtensions},
                                            {true, std::nullopt}};
    EXPECT_EQ(seen, expected);
    // Six steps, six checks: start() does not ask, and a tick asks once whatever the result.
    EXPECT_EQ(checker.checks.load(), static_cast<int>(steps.size()));
}

TEST_F(SystemAccessibilityTrustPollerTest, SecondStartSwapsTheHandlerAndKeepsOneTimer) {
    SystemAccessibilityTrustPoller poller(checker, milliseconds{1000}, queue);
    poller.start([&](const TrustAnswer &a) {
        answers.push_back(std::string("first:") + (a.trusted ? "1" : "0"));
    });
    poller.start([&](const TrustAnswer &a) {
        answers.push_back(std::string("second:") + (a.trusted ? "1" : "0"));
    });
    // Two timers here would double every answer. The single one left must also call the new
    // handler, as the "second:" prefix shows.
    EXPECT_EQ(queue.delayedCount(), 1U);
    queue.advance(milliseconds{1000});
    checker.trusted = false;
    queue.advance(milliseconds{1000});
    EXPECT_EQ(answers, (std::vector<std::string>{"second:1", "second:0"}));
}

TEST_F(SystemAccessibilityTrustPollerTest, HandlerThatStopsThePollerEndsTheTicks) {
    SystemAccessibilityTrustPoller poller(checker, milliseconds{1000}, queue);
    poller.start([&](const TrustAnswer &) {
        answers.emplace_back("answer");
        poller.stop();
    });
    queue.advance(milliseconds{1000});
    // Five more intervals pass. The stop comes from inside the running tick, so that tick must not
    // leave a new timer armed once its handler returns.
    queue.advance(milliseconds{5000});
    EXPECT_EQ(answers, (std::vector<std::string>{"answer"}));
    EXPECT_EQ(queue.delayedCount(), 0U);
}

TEST_F(SystemAccessibilityTrustPollerTest, PollQueuedBeforeStopReportsNothing) {
    SystemAccessibilityTrustPoller poller(checker, milliseconds{1000}, queue);
    poller.start([&](const TrustAnswer &) { answers.emplace_back("answer"); });
    poller.pollNow();
    poller.stop();
    queue.runAll();
    // The queued poll has already been let through by runAll(); this covers the timer armed by
    // start(), which stop() must cancel too.
    queue.advance(milliseconds{3000});
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(queue.delayedCount(), 0U);
}

TEST_F(SystemAccessibilityTrustPollerTest, TickAfterThePollerIsGoneDoesNothing) {
    auto poller =
        std::make_unique<SystemAccessibilityTrustPoller>(checker, milliseconds{1000}, queue);
    poller->start([&](const TrustAnswer &) { answers.emplace_back("answer"); });
    poller->pollNow();
    poller.reset();
    // Both the timer and the queued poll now outlive the poller. Neither may touch it, and zero
    // checks shows that they give up before asking the checker, not merely before reporting.
    queue.advance(milliseconds{1000});
    queue.runAll();
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(checker.checks.load(), 0);
}

} // namespace
} // namespace tavlo
