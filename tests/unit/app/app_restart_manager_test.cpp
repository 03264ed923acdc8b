/*
 * Drives AppRestartManager with fakes for everything around it and checks what it logs, what it
 * tells its observer and what it does on a relaunch. Evidence about trust arrives from the poller,
 * from the event tap verifier and from a reported tap creation failure, and the log marks these as
 * P1, P2 and P3. Answers from the first two take effect when the main queue runs, which the tests
 * do by hand, so they can also look at the state between a report and its handling.
 */
#include "app/restart/app_restart_manager.h"

#include <gtest/gtest.h>

#include "accessibility/accessibility_trust_poller.h"
#include "debug_log/debug_log.h"
#include "support/fake_trust.h"
#include "support/logged_event_lines.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "support/manual_serial_queue.h"

namespace tavlo {
namespace {

// The manager refers to the fixture's members and the hooks capture the fixture itself. Each test
// keeps its manager in a local variable, so it is gone before those members are destroyed.
class AppRestartManagerTest : public testing::Test {
protected:
    // The starting state is read from the checker during construction, so a test that wants an
    // untrusted start must change the checker before calling this. The observer is added
    // afterwards and hears only later changes.
    std::unique_ptr<AppRestartManager> make() {
        RelaunchHooks hooks;
        // The space and the quotes would show up as a changed string if the path were escaped or
        // split on its way to the launch hook.
        hooks.executablePath = [] { return std::string("/opt/my \"apps\"/tavlo"); };
        hooks.launchDetached = [this](const std::string &path) -> Expected<void, std::string> {
            launched.push_back(path);
            // Read when the hook is called, so a test can set the flag after the manager has been
            // made.
            if (launchFails) {
                return makeUnexpected(std::string("No such file or directory"));
            }
            return {};
        };
        hooks.writePendingDefaults = [this] { steps.emplace_back("defaults"); };
        hooks.stopDebugLogStore = [this] {
            ++storeStops;
            steps.emplace_back("log store");
        };
        // Only records the status and returns, so the test carries on after the manager has asked
        // for the process to end.
        hooks.exitProcess = [this](int status) {
            exitStatus = status;
            steps.emplace_back("exit");
        };
        auto manager =
            std::make_unique<AppRestartManager>(checker, poller, &verifier, queue, log, hooks);
        manager->addTrustObserver("observer", [this](bool trusted) { told.push_back(trusted); });
        return manager;
    }
    [[nodiscard]] std::vector<std::string> events() const { return loggedEventLines(log); }
    // Reports an answer and then runs the main queue, so its effects are visible on return. Tests
    // about queueing call poller.report directly instead.
    void poll(bool trusted) {
        poller.report(trusted);
        queue.runUntilIdle();
    }
    void probe(bool allowed) {
        verifier.report(allowed);
        queue.runUntilIdle();
    }
    // Declared first because the queue and the log are built from it; members are constructed in
    // this order and destroyed in reverse.
    ManualClock clock;
    ManualMainQueue queue{clock};
    DebugLog log{clock};
    FakePermissionChecker checker{true};
    FakeTrustPoller poller;
    FakeEventTapAccessVerifier verifier;
    std::vector<bool> told;
    std::vector<std::string> launched;
    bool launchFails = false;
    int storeStops = 0;
    // Shared by three hooks, so it shows the order of the calls across them.
    std::vector<std::string> steps;
    // Stays empty until the exit hook runs, which keeps "never exited" apart from status 0.
    std::optional<int> exitStatus;
};

// The first record carries no evidence field, and the starting state is not announced to the
// observer.
TEST_F(AppRestartManagerTest, UntrustedStartRecordsOnlyTheGrantedField) {
    checker.trusted = false;
    const auto manager = make();
    EXPECT_FALSE(manager->isAccessibilityTrusted());
    EXPECT_EQ(events(), (std::vector<std::string>{"permissions.accessibility granted=false"}));
    EXPECT_TRUE(told.empty());
}

// The first denial comes while trust is already off, so the observer hears nothing until the poll
// changes to true. That change clears the denial and grants trust in one step. A denial after it
// counts again and turns trust off with evidence P2.
TEST_F(AppRestartManagerTest, GrantClearsAnEarlierDenialInTheSameRecomputation) {
    checker.trusted = false;
    const auto manager = make();
    probe(false);
    EXPECT_TRUE(manager->isEventTapAccessDenied());
    poll(true);
    EXPECT_TRUE(manager->isAccessibilityTrusted());
    EXPECT_EQ(told, (std::vector<bool>{true}));
    probe(false);
    EXPECT_FALSE(manager->isAccessibilityTrusted());
    EXPECT_EQ(events().back(), "permissions.accessibility granted=false evidence=P2");
}

// The polls repeat the starting answer, so they do not clear the denial as a fresh grant would,
// but they are still counted. Polls 1 to 4 ask nothing, the 5th asks the verifier once, and the
// 10th asks again.
TEST_F(AppRestartManagerTest, DeniedAccessIsRecheckedEveryFifthPoll) {
    const auto manager = make();
    probe(false);
    for (int tick = 1; tick <= 4; ++tick) {
        poll(true);
    }
    EXPECT_EQ(verifier.verifyCalls, 0);
    poll(true);
    EXPECT_EQ(verifier.verifyCalls, 1);
    for (int tick = 6; tick <= 10; ++tick) {
        poll(true);
    }
    EXPECT_EQ(verifier.verifyCalls, 2);
}

TEST_F(AppRestartManagerTest, OnlyAChangedPollAnswerGoesToTheMainQueue) {
    const auto manager = make();
    // Start-up may leave work of its own in the queue, so the test compares against this count and
    // not against zero.
    const auto pendingAfterStart = queue.pendingCount();
    poller.report(true);
    poller.report(true);
    EXPECT_EQ(queue.pendingCount(), pendingAfterStart);
    poller.report(false);
    poller.report(false);
    // The second false adds nothing even though the first is still waiting, so answers are
    // compared when they are reported and not when the queued work runs.
    EXPECT_EQ(queue.pendingCount(), pendingAfterStart + 1);
    queue.runUntilIdle();
    poll(true);
    EXPECT_EQ(told, (std::vector<bool>{false, true}));
}

// The log names the condition each time the poll finds another one missing, so a verdict that stays
// false says why; the verdict itself follows the poll both ways.
TEST_F(AppRestartManagerTest, EachNewlyMissingConditionIsNamedOnce) {
    const auto manager = make();
    // Trusted is derived from the absence of a failed check, so the two fields of an answer cannot
    // disagree.
    const auto answer = [&](std::optional<TrustCheck> failed) {
        poller.report(TrustAnswer{!failed.has_value(), failed});
        queue.runUntilIdle();
    };
    answer(TrustCheck::busConnection);
    answer(TrustCheck::busConnection);
    answer(TrustCheck::accessibilityEnabled);
    answer(std::nullopt);
    answer(TrustCheck::registry);
    answer(TrustCheck::inputExtensions);
    answer(std::nullopt);
    // The second busConnection adds no line. The move to accessibilityEnabled is named, but the
    // verdict is already false, so no new verdict follows. After a recovery the same pattern
    // repeats with registry and inputExtensions. When the verdict changes too, the check is named
    // before it.
    EXPECT_EQ(events(), (std::vector<std::string>{
                            "permissions.accessibility granted=true",
                            "permissions.checkFailed check=busConnection",
                            "permissions.accessibility granted=false evidence=P1",
                            "permissions.checkFailed check=accessibilityEnabled",
                            "permissions.accessibility granted=true evidence=P1",
                            "permissions.checkFailed check=registry",
                            "permissions.accessibility granted=false evidence=P1",
                            "permissions.checkFailed check=inputExtensions",
                            "permissions.accessibility granted=true evidence=P1",
                        }));
    // Nine records but only four calls: the observer hears changes of the verdict, not changes of
    // the missing condition.
    EXPECT_EQ(told, (std::vector<bool>{false, true, false, true}));
}

// At the start the verdict is logged before the missing condition. The condition is remembered, so
// the first poll that gives the same answer is not news.
TEST_F(AppRestartManagerTest, UntrustedStartNamesTheMissingCondition) {
    checker.fail(TrustCheck::accessibilityEnabled);
    const auto manager = make();
    EXPECT_EQ(events(),
              (std::vector<std::string>{"permissions.accessibility granted=false",
                                        "permissions.checkFailed check=accessibilityEnabled"}));
    poller.report(TrustAnswer{false, TrustCheck::accessibilityEnabled});
    queue.runUntilIdle();
    EXPECT_EQ(events().size(), 2u) << "the same answer again records nothing";
}

// With the system poller, which hands each answer to a copy of the handler: trust lost and found
// again, twice, comes back each time on the first poll that finds it.
TEST_F(AppRestartManagerTest, TrustComesBackOnTheFirstPollThatFindsIt) {
    ManualSerialQueue trustQueue(clock);
    // The poller runs on a queue of its own, apart from the main queue, and is declared before the
    // manager so that it outlives it.
    SystemAccessibilityTrustPoller systemPoller(checker, std::chrono::milliseconds{1000},
                                                trustQueue);
    AppRestartManager manager(checker, systemPoller, nullptr, queue, log, RelaunchHooks{});
    manager.addTrustObserver("observer", [this](bool trusted) { told.push_back(trusted); });
    const auto tick = [&](std::optional<TrustCheck> failed) {
        checker.fail(failed);
        // Advancing by exactly one interval lets one poll run. The main queue must run after it,
        // because that is where the manager takes in the answer.
        trustQueue.advance(std::chrono::milliseconds{1000});
        queue.runUntilIdle();
        return manager.isAccessibilityTrusted();
    };
    // Each round asks twice in each state. The second round shows that a full loss and recovery
    // leaves nothing behind that would delay the next one.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(tick(TrustCheck::accessibilityEnabled));
        EXPECT_FALSE(tick(TrustCheck::accessibilityEnabled));
        EXPECT_TRUE(tick(std::nullopt)) << "round " << round;
        EXPECT_TRUE(tick(std::nullopt));
    }
    EXPECT_EQ(told, (std::vector<bool>{false, true, false, true}));
    systemPoller.stop();
}

// The first denial is recorded before the count is taken, so only the repeat is measured.
TEST_F(AppRestartManagerTest, RepeatedProbeAnswerRecordsNothing) {
    const auto manager = make();
    probe(false);
    const auto count = events().size();
    probe(false);
    EXPECT_EQ(events().size(), count);
}

TEST_F(AppRestartManagerTest, TapCreationFailureTurnsTrustOffOnce) {
    const auto manager = make();
    manager->eventTapCreationFailed();
    manager->eventTapCreationFailed();
    // events() returns a new vector on every call, so one copy is kept to give both iterators
    // below the same source.
    const auto all = events();
    // If the second failure had been recorded as well, the verdict from the first would no longer
    // be directly preceded by its own verification line, or the observer would have been told
    // twice.
    EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()),
              (std::vector<std::string>{"permissions.verified allowed=false evidence=P3",
                                        "permissions.accessibility granted=false evidence=P3"}));
    EXPECT_EQ(told, (std::vector<bool>{false}));
}

TEST_F(AppRestartManagerTest, LateAnswersAfterTheManagerIsGoneAreDropped) {
    auto manager = make();
    const auto handler = poller.handler; // copied before the manager stops the poller
    manager.reset();
    // This answer differs from the trusted start, so a living manager would have queued it and
    // told the observer. The copied handler must cope with the manager being gone.
    handler(TrustAnswer{false, std::nullopt});
    queue.runUntilIdle();
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(verifier.stops, 1);
}

// The reason is kept word for word for the alert to show.
TEST_F(AppRestartManagerTest, RestartRequestRaisesTheAlert) {
    const auto manager = make();
    manager->requestRestart("keyboard monitoring was repeatedly disabled by the system (timeout)");
    EXPECT_TRUE(manager->showRestartAlert().value());
    EXPECT_EQ(manager->restartReason().value(),
              "keyboard monitoring was repeatedly disabled by the system (timeout)");
}

// A failed launch does not keep the process alive: the error is logged, the shutdown steps still
// run and the exit status is 0. Pending defaults are written first, then the log store is stopped
// once, and the exit comes last because nothing can run after it.
TEST_F(AppRestartManagerTest, RelaunchPassesThePathAsItIsAndExits) {
    const auto manager = make();
    launchFails = true;
    manager->relaunchApplication();
    EXPECT_EQ(launched, (std::vector<std::string>{"/opt/my \"apps\"/tavlo"}));
    const auto all = events();
    EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()),
              (std::vector<std::string>{"app.restartFailed error=No such file or directory",
                                        "app.terminate"}));
    EXPECT_EQ(storeStops, 1);
    EXPECT_EQ(exitStatus, 0);
    EXPECT_EQ(steps, (std::vector<std::string>{"defaults", "log store", "exit"}))
        << "what is pending is written before the process ends";
}

} // namespace
} // namespace tavlo
