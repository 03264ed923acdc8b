/*
 * Drives the caret and focus observers, the focus poll scheduler and the focused-application state
 * against fakes, so nothing here depends on a real desktop or real waiting. The fake platform
 * records registrations and gives scripted answers, and send() plays a notification to the
 * observer. Callbacks arrive through a manual queue, so a test sees them after it drains or
 * advances that queue. Queue and focus observer share one manual clock, which makes delays and
 * retry limits exact. The order counts: start the caret observer, observe an element, send, then
 * move time.
 */
#include <gtest/gtest.h>

#include "accessibility/cursor_position_observer.h"
#include "accessibility/focus_poll_scheduler.h"
#include "accessibility/focused_app_state.h"
#include "accessibility/focused_element_change_observer.h"
#include "debug_log/debug_log.h"
#include "support/fake_accessibility_element.h"
#include "support/fake_accessibility_platform.h"
#include "support/fake_workspace.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

struct CountingDelegate final : CursorPositionObserverDelegate {
    int calls = 0;
    void cursorPositionDidChange() override { ++calls; }
};

class CursorPositionObserverTest : public testing::Test {
protected:
    // Members are built in this order: the queue takes the clock, and the observer takes platform
    // and queue, so those three must stay above it.
    ManualClock clock;
    ManualMainQueue queue{clock};
    FakeAccessibilityPlatform platform;
    CursorPositionObserver observer{platform, queue};
    CountingDelegate delegate;
    FakeElementRef field = makeFakeTextField(1, "x", 1);
};

TEST_F(CursorPositionObserverTest, ObservesNothingBeforeStart) {
    observer.observe(10, field);
    EXPECT_TRUE(platform.registrations.empty());
}

TEST_F(CursorPositionObserverTest, SameElementTwiceRegistersOnce) {
    observer.start();
    observer.observe(10, field);
    // Another object with the same id 1 counts as the same element, so it must not register again.
    observer.observe(10, FakeAccessibilityElement::make(1));
    EXPECT_EQ(platform.registrations.size(), 1U);
    observer.observe(11, field);
    observer.observe(11, makeFakeTextField(2, "y", 0));
    // The list also keeps ended registrations: one for process 10, one for the same field under
    // process 11, one for element 2. Only the last is still live.
    EXPECT_EQ(platform.registrations.size(), 3U);
    EXPECT_EQ(platform.liveRegistrations(kAXSelectedTextChangedNotification), 1);
}

// Each change restarts a 50 ms wait. The sends fall at 0, 20 and 40 ms and the loop ends at 60 ms,
// so the call is due at 90 ms: still absent at 89, there at 90.
TEST_F(CursorPositionObserverTest, BurstOfChangesGivesOneCallAfterTheLast) {
    observer.setDelegate(&delegate);
    observer.start();
    observer.observe(10, field);
    for (int i = 0; i < 3; ++i) {
        platform.send(kAXSelectedTextChangedNotification);
        queue.advance(20ms);
    }
    EXPECT_EQ(delegate.calls, 0);
    queue.advance(29ms);
    EXPECT_EQ(delegate.calls, 0);
    queue.advance(1ms);
    EXPECT_EQ(delegate.calls, 1);
}

TEST_F(CursorPositionObserverTest, OtherNotificationsAreIgnored) {
    observer.setDelegate(&delegate);
    observer.start();
    observer.observe(10, field);
    // The registration is the observed one but the delivered name differs, so the observer has to
    // check the name it receives.
    platform.send(kAXSelectedTextChangedNotification, "AXValueChanged");
    queue.advance(100ms);
    EXPECT_EQ(delegate.calls, 0);
}

TEST_F(CursorPositionObserverTest, StopCancelsThePendingCall) {
    observer.setDelegate(&delegate);
    observer.start();
    observer.observe(10, field);
    platform.send(kAXSelectedTextChangedNotification);
    // Draining the queue first lets the notification be handled, so that a delayed call is already
    // waiting when stop() comes. The 100 ms afterwards are twice the delay it would have needed.
    queue.runUntilIdle();
    observer.stop();
    queue.advance(100ms);
    EXPECT_EQ(delegate.calls, 0);
    EXPECT_EQ(platform.liveRegistrations(kAXSelectedTextChangedNotification), 0);
}

TEST_F(CursorPositionObserverTest, NoDelegateNoCall) {
    observer.start();
    observer.observe(10, field);
    // The delegate was not handed over, so the change comes due with nobody to tell and has to
    // pass without harm.
    platform.send(kAXSelectedTextChangedNotification);
    queue.advance(100ms);
    EXPECT_EQ(delegate.calls, 0);
}

TEST_F(CursorPositionObserverTest, FailedRegistrationLeavesNothingObserved) {
    observer.start();
    // One scripted answer serves one attempt. The first observe() uses it up and fails, and the
    // second finds the list empty and succeeds.
    platform.observeAnswers = {kAXErrorCannotComplete};
    observer.observe(10, field);
    EXPECT_FALSE(observer.hasObservation());
    observer.observe(10, field); // tried again: nothing was stored
    EXPECT_TRUE(observer.hasObservation());
}

class FocusedElementChangeObserverTest : public testing::Test {
protected:
    void SetUp() override {
        // Writing this attribute is how an application is asked for its tree. Tests replace the
        // code to make the request fail, or clear the map to make the attribute unsupported.
        application->attributeWrites["AXManualAccessibility"] = kAXErrorSuccess;
        platform.applications[10] = application;
        platform.applications[11] = FakeAccessibilityElement::make(101, "AXApplication");
        observer.setOnFocusedElementChange([this] { ++changes; });
    }
    // Renders the logged tree requests as "attribute=result code", oldest first. The log is not
    // cleared by stop(), so later expectations include the requests of earlier rounds.
    [[nodiscard]] std::vector<std::string> treeRequests() const {
        std::vector<std::string> out;
        for (const auto &event : log.snapshot()) {
            if (event.name == "focus.treeRequest") {
                out.push_back(event.fields[0].value + "=" + event.fields[1].value);
            }
        }
        return out;
    }
    ManualClock clock;
    ManualMainQueue queue{clock};
    DebugLog log{clock};
    FakeAccessibilityPlatform platform;
    FakeElementRef application = FakeAccessibilityElement::make(100, "AXApplication");
    // The lambdas given to the observer read both flags when they are called, so a test may change
    // them after construction, before the next observe().
    bool enhanced = false;
    bool hidesDocument = false;
    SystemFocusedElementChangeObserver observer{
        platform,
        queue,
        log,
        clock,
        &SystemFocusedElementChangeObserver::setBooleanAccessibilityAttribute,
        [this](std::int32_t) { return enhanced; },
        [this](std::int32_t) { return hidesDocument; }};
    int changes = 0;
};

TEST_F(FocusedElementChangeObserverTest, NonPositiveProcessStops) {
    observer.observe(10);
    EXPECT_TRUE(observer.isRegistered());
    observer.observe(0);
    EXPECT_FALSE(observer.isRegistered());
    EXPECT_EQ(observer.currentPID(), std::nullopt);
    // Observed again so that the negative process id has a live registration to end.
    observer.observe(10);
    observer.observe(-3);
    EXPECT_EQ(platform.liveRegistrations(kAXFocusedUIElementChangedNotification), 0);
}

TEST_F(FocusedElementChangeObserverTest, SameProcessRegistersOnceAndKeepsRecords) {
    observer.observe(10);
    observer.observe(10);
    EXPECT_EQ(platform.registrations.size(), 1U);
    EXPECT_TRUE(observer.registration().isSettled);
}

TEST_F(FocusedElementChangeObserverTest, CannotCompleteIsRetriedWithinItsWindow) {
    platform.observeAnswers = std::vector<AccessibilityErrorCode>(10, kAXErrorCannotComplete);
    // Each attempt takes one scripted answer, so the answers gone from the ten are the attempts
    // made.
    const auto attempts = [&] { return 10 - static_cast<int>(platform.observeAnswers.size()); };
    observer.observe(10); // 0 s
    EXPECT_EQ(attempts(), 1);
    clock.advance(200ms);
    observer.observe(10); // 0.2 s: too soon
    EXPECT_EQ(attempts(), 1);
    clock.advance(300ms);
    observer.observe(10); // 0.5 s
    EXPECT_EQ(attempts(), 2);
    // This brings the time to 14.9 s after the first attempt, just inside the 15 s window; the
    // next step to 15.1 s lies outside it.
    clock.advance(14400ms);
    observer.observe(10); // 14.9 s
    EXPECT_EQ(attempts(), 3);
    clock.advance(200ms);
    observer.observe(10); // 15.1 s: given up
    EXPECT_EQ(attempts(), 3);
}

// Retry times must come from uptime. By wall time, the jump back would make the last attempt seem
// to lie in the future and block the retry, and the jump forward would seem to use up the 15 s
// window. Each half second of uptime still allows one attempt, leaving 8 and then 7 answers.
TEST_F(FocusedElementChangeObserverTest, RetryWindowIgnoresWallClockJumps) {
    platform.observeAnswers = std::vector<AccessibilityErrorCode>(10, kAXErrorCannotComplete);
    observer.observe(10);
    clock.setWallTime(clock.now() - std::chrono::hours{24}); // the user sets the date back a day
    clock.advance(500ms);
    observer.observe(10);
    EXPECT_EQ(platform.observeAnswers.size(), 8U);
    clock.setWallTime(clock.now() + std::chrono::hours{48});
    clock.advance(500ms);
    observer.observe(10);
    EXPECT_EQ(platform.observeAnswers.size(), 7U);
}

TEST_F(FocusedElementChangeObserverTest, BurstOfNotificationsGivesOneCallback) {
    observer.observe(10);
    for (int i = 0; i < 3; ++i) {
        platform.send(kAXFocusedUIElementChangedNotification);
    }
    platform.send(kAXFocusedUIElementChangedNotification, "AXTitleChanged");
    queue.runUntilIdle();
    EXPECT_EQ(changes, 1);
    platform.send(kAXFocusedUIElementChangedNotification);
    // stop() ends the registration but does not recall a callback already on the queue, so the
    // owner must be ready for one more call after stopping.
    observer.stop();
    queue.runUntilIdle();
    EXPECT_EQ(changes, 2); // already queued before the stop
}

TEST_F(FocusedElementChangeObserverTest, TreeRequestOnlyForTheObservedProcess) {
    observer.observe(10);
    // Process 11 exists on the platform, so the request is dropped because 11 is not the observed
    // process, not because it cannot be found.
    observer.requestAccessibilityTree(11);
    EXPECT_TRUE(treeRequests().empty());
    EXPECT_TRUE(application->writes.empty());
}

TEST_F(FocusedElementChangeObserverTest, RefusedTreeRequestFallsBackForEnhancedApplications) {
    application->attributeWrites.clear(); // unsupported
    observer.observe(10);
    observer.requestAccessibilityTree(10);
    EXPECT_EQ(treeRequests(), (std::vector<std::string>{"AXManualAccessibility=-25205"}));
    observer.stop();
    // The second attribute is tried only when the first is refused and the application is marked
    // as enhanced. The first string expected below is left from the round before the stop.
    enhanced = true;
    observer.observe(10);
    observer.requestAccessibilityTree(10);
    EXPECT_EQ(treeRequests(), (std::vector<std::string>{"AXManualAccessibility=-25205",
                                                        "AXManualAccessibility=-25205",
                                                        "AXEnhancedUserInterface=-25205"}));
}

TEST_F(FocusedElementChangeObserverTest,
       HidingApplicationsAreAskedOnEveryObservationUnderTheRetryRule) {
    hidesDocument = true;
    application->attributeWrites["AXManualAccessibility"] = kAXErrorCannotComplete;
    observer.observe(10);
    // No time has passed since the failed request, so this call must not ask again; 400 ms later
    // the next one may.
    observer.observe(10);
    EXPECT_EQ(treeRequests().size(), 1U);
    clock.advance(400ms);
    observer.observe(10);
    EXPECT_EQ(treeRequests().size(), 2U);
}

TEST_F(FocusedElementChangeObserverTest,
       HiddenDocumentRequestTellsWhenTheApplicationWasFirstAsked) {
    observer.observe(10);
    EXPECT_EQ(observer.hiddenDocumentRequest(), std::nullopt); // shows its document anyway
    observer.stop();
    hidesDocument = true;
    application->attributeWrites["AXManualAccessibility"] = kAXErrorCannotComplete;
    // Kept before the first request, because the 500 ms that follow and the repeated request must
    // not move the reported time.
    const auto askedAt = clock.uptime();
    observer.observe(10);
    clock.advance(500ms);
    observer.observe(10); // asked again: the first request still counts
    ASSERT_TRUE(observer.hiddenDocumentRequest());
    EXPECT_EQ(observer.hiddenDocumentRequest()->requestedAt, askedAt);
    observer.stop();
    EXPECT_EQ(observer.hiddenDocumentRequest(), std::nullopt);
    // Not on the bus: it hides its document and cannot be asked.
    platform.applications.erase(10);
    observer.observe(10);
    ASSERT_TRUE(observer.hiddenDocumentRequest());
    // The outer optional says whether the application hides its document, the inner one whether it
    // could be asked. Here the first is set and the second empty.
    EXPECT_EQ(observer.hiddenDocumentRequest()->requestedAt, std::nullopt);
}

// Chromium comes to the front before it joins the bus: once it has, it is observed and asked for
// its tree like an application that was there from the start.
TEST_F(FocusedElementChangeObserverTest, ApplicationThatJoinsTheBusLaterIsObservedAndAskedThen) {
    hidesDocument = true;
    platform.applications.erase(10);
    observer.observe(10);
    EXPECT_TRUE(platform.registrations.empty());
    EXPECT_TRUE(treeRequests().empty());
    platform.applications[10] = application;
    clock.advance(500ms);
    observer.observe(10);
    EXPECT_EQ(platform.registrations.size(), 1U);
    EXPECT_EQ(treeRequests(), std::vector<std::string>{"AXManualAccessibility=0"});
    ASSERT_TRUE(observer.hiddenDocumentRequest());
    // The time is that of the request that reached the application, not of the first observe()
    // half a second earlier.
    EXPECT_EQ(observer.hiddenDocumentRequest()->requestedAt, clock.uptime());
}

TEST(SystemFocusPollScheduler, PollsAndFollowsActivationsUntilStopped) {
    ManualClock clock;
    ManualMainQueue queue(clock);
    FakeWorkspace workspace;
    SystemFocusPollScheduler scheduler(workspace, queue);
    int first = 0;
    int second = 0;
    scheduler.start([&] { ++first; });
    // A second start() replaces the first callback and must not leave a second activation observer
    // behind.
    scheduler.start([&] { ++second; });
    EXPECT_EQ(workspace.activationObservers(), 1U);
    queue.advance(1000ms);
    workspace.activate();
    EXPECT_EQ(first, 0);
    // One call comes from the activation, which leaves two for the second of polling.
    EXPECT_EQ(second, 3);
    scheduler.stop();
    scheduler.stop();
    queue.advance(2000ms);
    workspace.activate();
    EXPECT_EQ(second, 3);
    // No timer may remain after stop(), or polling would go on; the repeated stop() must change
    // nothing.
    EXPECT_EQ(queue.delayedCount(), 0U);
}

TEST(FocusedAppState, NotifiesOnChangeExceptDiagnosticsWhichAlwaysNotify) {
    FocusedAppState state;
    int elementChanges = 0;
    int diagnosticsChanges = 0;
    const auto c1 = state.focusedElement.observe([&](const std::string &) { ++elementChanges; });
    const auto c2 = state.focusedElementDiagnostics.observe(
        [&](const FocusedElementDiagnostics &) { ++diagnosticsChanges; });
    state.focusedElement.set("TextField");
    state.focusedElement.set("TextField");
    state.focusedElementDiagnostics.set(FocusedElementDiagnostics::unavailable());
    state.focusedElementDiagnostics.set(FocusedElementDiagnostics::unavailable());
    // Setting an equal text is silent, while equal diagnostics are told again. The exact counts
    // also show that observing does not itself trigger a call.
    EXPECT_EQ(elementChanges, 1);
    EXPECT_EQ(diagnosticsChanges, 2);
}

TEST(FocusedAppState, AccessibilityRequiredKeepsTheApplicationName) {
    FocusedAppState state;
    state.focusedAppName.set("Editor");
    state.showAccessibilityRequired();
    EXPECT_EQ(state.focusedAppName.value(), "Editor");
    EXPECT_EQ(state.focusedElement.value(), "Accessibility permission required");
    // Unlike the permission message, reset() also replaces the application name.
    state.reset();
    EXPECT_EQ(state.focusedAppName.value(), "No app focused");
    EXPECT_EQ(state.focusedElement.value(), "No element focused");
    EXPECT_EQ(AccessibilityPermissionWording::current().actionTitle, "Enable Accessibility\u2026");
}

} // namespace
} // namespace tavlo
