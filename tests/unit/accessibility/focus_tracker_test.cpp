#include "accessibility/focus_tracker.h"

#include "accessibility/cursor_position_observer.h"
#include "accessibility/focus_poll_scheduler.h"
#include "accessibility/focused_element_change_observer.h"
#include "accessibility/focused_element_provider.h"
#include "accessibility/trigger_anchor_resolver.h"
#include "accessibility/trigger_text_observer.h"
#include "debug_log/debug_log.h"
#include "personal/disabled_application_store.h"
#include "support/fake_accessibility_element.h"
#include "support/fake_accessibility_platform.h"
#include "support/fake_restart_manager.h"
#include "support/fake_trigger_session.h"
#include "support/fake_trust.h"
#include "support/fake_workspace.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

using namespace std::chrono_literals;

struct RecordingExclusions final : DisabledApplicationEditing {
    std::vector<std::string> calls;
    void add(const DisabledApplication &application) override { calls.push_back("add:" + application.bundleIdentifier); }
    void remove(const DisabledApplication &application) override {
        calls.push_back("remove:" + application.bundleIdentifier);
    }
};

// An editor (pid 10) with two fields and a second application (pid 20) with one.
class FocusTrackerTest : public testing::Test {
protected:
    void SetUp() override {
        editor->focused = focusOn(subject);
        other->focused = focusOn(search);
        platform.applications[10] = editor;
        platform.applications[20] = other;
        subject->attributes["AXTitle"] = "Subject";
        workspace.frontmost = editorApp;
        changeObserver.setOnFocusedElementChange([this] { tracker.refresh(); });
    }
    static Expected<AccessibilityElementRef, AccessibilityErrorCode> focusOn(const FakeElementRef &element) {
        return AccessibilityElementRef(element);
    }
    [[nodiscard]] int eventCount(std::string_view name) const {
        int n = 0;
        for (const auto &event : log.snapshot()) {
            n += event.name == name ? 1 : 0;
        }
        return n;
    }
    [[nodiscard]] std::vector<std::string> eventsNamed(std::string_view name) const {
        std::vector<std::string> out;
        for (const auto &event : log.snapshot()) {
            if (event.name == name) {
                std::string line;
                for (const auto &field : event.fields) {
                    line += (line.empty() ? "" : " ") + field.key + "=" + field.value;
                }
                out.push_back(line);
            }
        }
        return out;
    }
    void setTrust(bool trusted) {
        restartManager.setTrusted(trusted);
        queue.runUntilIdle();
    }

    ManualClock clock;
    ManualMainQueue queue{clock};
    DebugLog log{clock};
    FakeAccessibilityPlatform platform;
    FakeWorkspace workspace;
    FakePermissionChecker checker{true};
    FakeRestartManager restartManager;
    RecordingExclusions exclusions;
    SystemFocusedElementProvider provider{platform, [this] { return workspace.frontmostApplication(); }};
    TriggerTextObserver textObserver{checker, provider};
    TriggerAnchorResolver anchorResolver{[](std::int32_t) { return std::nullopt; },
                                         [] { return std::vector<ScreenRect>{}; }, clock, log};
    FakeTriggerSession session;
    CursorPositionObserver cursorObserver{platform, queue};
    SystemFocusedElementChangeObserver changeObserver{
        platform, queue, log, clock, &SystemFocusedElementChangeObserver::setBooleanAccessibilityAttribute,
        [](std::int32_t) { return false; }, [](std::int32_t) { return false; }};
    SystemFocusPollScheduler pollScheduler{workspace, queue};
    FocusTracker tracker{{restartManager, exclusions, checker, provider, textObserver, anchorResolver, session,
                          cursorObserver, changeObserver, pollScheduler, workspace, platform, log}};

    FocusedApplication editorApp{10, "Editor", "org.example.Editor"};
    FocusedApplication otherApp{20, std::nullopt, std::nullopt};
    FakeElementRef editor = FakeAccessibilityElement::make(100, "AXApplication");
    FakeElementRef other = FakeAccessibilityElement::make(200, "AXApplication");
    FakeElementRef subject = makeFakeTextField(1, "hello", 5);
    FakeElementRef body = makeFakeTextField(2, "dear", 4, "AXTextArea");
    FakeElementRef search = makeFakeTextField(3, "", 0, "AXSearchField");
};

TEST_F(FocusTrackerTest, StartTwiceRegistersOnceAndRefreshes) {
    tracker.start();
    tracker.start();
    EXPECT_EQ(restartManager.trustObserverCount(), 1U);
    EXPECT_EQ(workspace.activationObservers(), 1U);
    EXPECT_EQ(session.count("start"), 1);
    EXPECT_EQ(tracker.state().focusedAppName.value(), "Editor");
    EXPECT_EQ(tracker.state().focusedElement.value(), "TextField 'Subject'");
    EXPECT_TRUE(tracker.state().focusedElementDiagnostics.value().editable);
    EXPECT_EQ(eventsNamed("focus.app"), (std::vector<std::string>{"bundleID=org.example.Editor version=unknown"}));
    EXPECT_EQ(eventsNamed("focus.element"),
              (std::vector<std::string>{"role=AXTextField editable=true inputRole=true text=R1 anchor=A5"}));
    EXPECT_EQ(platform.liveRegistrations(kAXSelectedTextChangedNotification), 1);
    EXPECT_EQ(platform.liveRegistrations(kAXFocusedUIElementChangedNotification), 1);
}

TEST_F(FocusTrackerTest, SameElementAgainReusesItsDescriptionButStillTellsTheSession) {
    tracker.start();
    const auto titleReads = subject->readCount("AXTitle");
    queue.advance(500ms);
    tracker.refresh();
    EXPECT_EQ(eventCount("focus.element"), 1);
    EXPECT_EQ(subject->readCount("AXTitle"), titleReads);
    EXPECT_EQ(session.count("focusChanged"), 3);
    EXPECT_EQ(session.count("appChanged:org.example.Editor"), 3);
    const auto &last = session.focusChanges.back();
    EXPECT_TRUE(sameElement(last.previous, subject));
    EXPECT_TRUE(sameElement(last.current, subject));
}

TEST_F(FocusTrackerTest, MovesBetweenFieldsOfOneApplication) {
    tracker.start();
    editor->focused = focusOn(body);
    platform.send(kAXFocusedUIElementChangedNotification);
    queue.runUntilIdle();
    editor->focused = focusOn(subject);
    tracker.refresh();
    EXPECT_EQ(eventCount("focus.element"), 3);
    EXPECT_EQ(eventCount("focus.app"), 1);
    EXPECT_EQ(tracker.lastFocusedIdentity()->element->identityHash(), 1U);
}

TEST_F(FocusTrackerTest, UnreadableFocusIsRecordedOncePerCodeAndApplication) {
    editor->focused = Expected<AccessibilityElementRef, AccessibilityErrorCode>(makeUnexpected(kAXErrorCannotComplete));
    tracker.start();
    tracker.refresh();
    tracker.refresh();
    EXPECT_EQ(eventsNamed("focus.none"), (std::vector<std::string>{"axError=-25204"}));
    EXPECT_EQ(tracker.state().focusedElement.value(), "No element focused (-25204)");
    EXPECT_EQ(session.count("focusLost"), 3);
    EXPECT_EQ(platform.liveRegistrations(kAXSelectedTextChangedNotification), 0);

    workspace.frontmost = otherApp;
    tracker.refresh();
    workspace.frontmost = editorApp;
    tracker.refresh();
    EXPECT_EQ(eventCount("focus.none"), 2);
    EXPECT_EQ(eventsNamed("focus.app").back(), "bundleID=org.example.Editor version=unknown");
    EXPECT_EQ(eventsNamed("focus.app")[1], "bundleID=unknown version=unknown");
    EXPECT_EQ(tracker.state().focusedAppName.value(), "Editor");
}

TEST_F(FocusTrackerTest, NoElementValueIsCodeZero) {
    editor->focused = Expected<AccessibilityElementRef, AccessibilityErrorCode>(AccessibilityElementRef{});
    tracker.start();
    EXPECT_EQ(tracker.state().focusedElement.value(), "No element focused (0)");
}

TEST_F(FocusTrackerTest, RevokedOnceThenRegainedStartsEverythingAgain) {
    tracker.start();
    setTrust(false);
    tracker.refresh();
    queue.advance(1000ms);
    EXPECT_EQ(session.count("revoked"), 1);
    EXPECT_TRUE(tracker.isAccessibilityUnavailable());
    EXPECT_EQ(tracker.state().focusedElement.value(), "Accessibility permission required");
    EXPECT_EQ(platform.liveRegistrations(kAXSelectedTextChangedNotification), 0);
    // The session stops the cursor observer when access is revoked.
    cursorObserver.stop();

    setTrust(true);
    EXPECT_FALSE(tracker.isAccessibilityUnavailable());
    EXPECT_EQ(session.count("start"), 2);
    EXPECT_EQ(tracker.state().focusedElement.value(), "TextField 'Subject'");
    EXPECT_TRUE(cursorObserver.isObserving());
    EXPECT_EQ(platform.liveRegistrations(kAXSelectedTextChangedNotification), 1);
}

TEST_F(FocusTrackerTest, ProcessWithoutIdentifierReleasesTheObservers) {
    tracker.start();
    workspace.frontmost = FocusedApplication{0, "Ghost", "org.example.Ghost"};
    tracker.refresh();
    EXPECT_EQ(tracker.state().focusedElement.value(), "No process ID");
    EXPECT_EQ(tracker.state().focusedAppName.value(), "Ghost");
    EXPECT_EQ(eventsNamed("focus.app").back(), "bundleID=org.example.Ghost version=unknown");
    EXPECT_EQ(platform.liveRegistrations(kAXSelectedTextChangedNotification), 0);
    EXPECT_EQ(platform.liveRegistrations(kAXFocusedUIElementChangedNotification), 0);
    EXPECT_FALSE(tracker.lastFocusedIdentity().has_value());
}

TEST_F(FocusTrackerTest, NoFrontmostApplication) {
    tracker.start();
    workspace.frontmost.reset();
    tracker.refresh();
    EXPECT_EQ(tracker.state().focusedAppName.value(), "No app focused");
    EXPECT_EQ(tracker.state().focusedElement.value(), "No element focused");
    EXPECT_EQ(session.calls.back(), "appLost");
}

TEST_F(FocusTrackerTest, StopThenStartUsesANewObserverButRecordsTheApplicationOnce) {
    tracker.start();
    const auto firstID = tracker.accessibilityTrustObserverID();
    tracker.stop();
    EXPECT_EQ(restartManager.trustObserverCount(), 0U);
    EXPECT_EQ(tracker.state().focusedAppName.value(), "No app focused");
    EXPECT_EQ(session.calls.back(), "stop");
    tracker.start();
    EXPECT_NE(tracker.accessibilityTrustObserverID(), firstID);
    EXPECT_EQ(eventCount("focus.app"), 1);
}

TEST_F(FocusTrackerTest, PollAndActivationRefresh) {
    tracker.start();
    const auto before = workspace.frontmostCalls;
    queue.advance(1000ms);
    workspace.activate();
    EXPECT_EQ(workspace.frontmostCalls - before, 3);
    tracker.stop();
    queue.advance(1000ms);
    EXPECT_EQ(workspace.frontmostCalls - before, 3);
}

TEST_F(FocusTrackerTest, MenuToggleEditsTheExclusionsAndDismisses) {
    tracker.start();
    tracker.setApplication(DisabledApplication{"org.example.Editor", "Editor", std::nullopt}, true);
    tracker.setApplication(DisabledApplication{"org.example.Editor", "Editor", std::nullopt}, false);
    EXPECT_EQ(exclusions.calls, (std::vector<std::string>{"add:org.example.Editor", "remove:org.example.Editor"}));
    EXPECT_EQ(session.count("dismiss"), 2);
}

TEST_F(FocusTrackerTest, FieldTextNeverReachesTheLog) {
    subject->attributes.erase("AXTitle");
    subject->text = "my secret draft";
    tracker.start();
    EXPECT_EQ(tracker.state().focusedElement.value(), "TextField 'my secret draft'");
    editor->focused = focusOn(body);
    tracker.refresh();
    for (const auto &event : log.snapshot()) {
        for (const auto &field : event.fields) {
            EXPECT_EQ(field.value.find("secret"), std::string::npos) << event.name << " " << field.key;
            EXPECT_EQ(field.value.find("dear"), std::string::npos) << event.name << " " << field.key;
        }
    }
}

TEST_F(FocusTrackerTest, MirrorsTheSessionState) {
    tracker.mirrorTriggerSessionState(true, "smi");
    EXPECT_TRUE(tracker.state().emojiFilterActive.value());
    EXPECT_EQ(tracker.state().currentFilter.value(), "smi");
}

TEST_F(FocusTrackerTest, TrustReportAfterTheTrackerIsGoneIsIgnored) {
    auto second = std::make_unique<FocusTracker>(FocusTracker::Collaborators{
        restartManager, exclusions, checker, provider, textObserver, anchorResolver, session, cursorObserver,
        changeObserver, pollScheduler, workspace, platform, log});
    second->start();
    second.reset();
    setTrust(false);
    EXPECT_EQ(session.count("revoked"), 0);
}

} // namespace
} // namespace tavlo
