/*
 * Checks that access probes run through an executor and that their answers reach the handler given
 * to start. The executor is stepped by hand, so a test can change the access or stop the verifier
 * between queueing a probe and running it. Starting queues no probe itself; verify and access
 * change signals do.
 */
#include "input/event_tap_access_verifier.h"

#include "support/inline_executor.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavlo {
namespace {

class EventTapAccessVerifierTest : public testing::Test {
protected:
    SteppedExecutor queue;
    int probes = 0;
    bool allowed = true;
    Signal<> accessChanged;
    int subscriptions = 0;
    // Declared after the members its callbacks use, so it is destroyed before them.
    SystemEventTapAccessVerifier verifier{[this] {
                                              ++probes;
                                              return allowed;
                                          },
                                          queue, [this](std::function<void()> onChange) {
                                              ++subscriptions;
                                              return accessChanged.connect(std::move(onChange));
                                          }};
    std::vector<bool> answers;
};

TEST_F(EventTapAccessVerifierTest, VerifyBeforeStartProbesButReportsNothing) {
    verifier.verify();
    queue.runAll();
    EXPECT_EQ(probes, 1);
    EXPECT_TRUE(answers.empty());
}

TEST_F(EventTapAccessVerifierTest, SecondStartOnlyReplacesHandler) {
    // This handler inverts the answer, so if it were still in use the result below would be true
    // instead of false.
    verifier.start([this](bool answer) { answers.push_back(!answer); });
    verifier.start([this](bool answer) { answers.push_back(answer); });
    EXPECT_EQ(subscriptions, 1);
    allowed = false;
    verifier.verify();
    queue.runAll();
    EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST_F(EventTapAccessVerifierTest, StopWhileProbeQueuedDropsAnswer) {
    verifier.start([this](bool answer) { answers.push_back(answer); });
    verifier.verify();
    verifier.stop();
    queue.runAll();
    // Stopping does not cancel the queued probe; it still runs, and only its answer is dropped.
    EXPECT_EQ(probes, 1);
    EXPECT_TRUE(answers.empty());
}

TEST_F(EventTapAccessVerifierTest, EachAccessChangeIsProbedInOrder) {
    verifier.start([this](bool answer) { answers.push_back(answer); });
    accessChanged.notify();
    accessChanged.notify();
    EXPECT_EQ(queue.pendingCount(), 2u);
    // The probe reads this when its step runs, not when the signal fires, so the two queued probes
    // give different answers.
    allowed = false;
    queue.runOne();
    allowed = true;
    queue.runOne();
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
}

} // namespace
} // namespace tavlo
