// Subsystem tests against the real desktop: the accessibility bus, the window manager and the Qt and
// GTK target applications in their own processes. Run inside tests/e2e/desktop/start-desktop.sh.
#include "accessibility/cursor_position_observer.h"
#include "accessibility/focus_poll_scheduler.h"
#include "accessibility/focus_tracker.h"
#include "accessibility/focused_element_change_observer.h"
#include "accessibility/focused_element_provider.h"
#include "accessibility/text_input_eligibility.h"
#include "accessibility/trigger_anchor_resolver.h"
#include "accessibility/trigger_text_observer.h"
#include "debug_log/debug_log.h"
#include "support/desktop_harness.h"
#include "platform/linux/atspi/atspi_accessibility.h"
#include "platform/linux/dbus/system_accessibility_permission_checker.h"
#include "platform/linux/workspace/system_outside_click_monitor.h"
#include "platform/linux/workspace/system_workspace.h"
#include "support/fake_restart_manager.h"
#include "support/fake_trigger_session.h"
#include "support/fake_trust.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace tavlo {
namespace {

struct Toolkit {
    std::string name;
    std::string path;
    std::string title;
};

const Toolkit kQt{"qt", TAVLO_TARGET_QT, "Tavlo Qt Target"};
const Toolkit kGtk{"gtk", TAVLO_TARGET_GTK, "Tavlo GTK Target"};

struct Recorder final : CursorPositionObserverDelegate {
    int calls = 0;
    void cursorPositionDidChange() override { ++calls; }
};

class AccessibilityDesktopTest : public testing::TestWithParam<Toolkit> {
protected:
    void SetUp() override {
        if (!hasDesktop()) {
            GTEST_SKIP() << "needs the desktop of tests/e2e/desktop/start-desktop.sh";
        }
        ASSERT_TRUE(platform.isAvailable());
        target = std::make_unique<TargetProcess>(GetParam().path);
        ASSERT_TRUE(waitUntil(pump, [&] { return target->sawLine("READY"); })) << "the target did not start";
        ASSERT_TRUE(activateWindow(GetParam().title));
    }

    [[nodiscard]] std::int32_t pid() const { return static_cast<std::int32_t>(target->pid()); }

    // The focused element once its title is `title`.
    AccessibilityElementRef focusedField(const std::string &title) {
        AccessibilityElementRef found;
        waitUntil(pump, [&] {
            found = platform.focusedElement(pid());
            return found && found->title() == title;
        });
        return found && found->title() == title ? found : nullptr;
    }

    void command(const std::string &line) {
        target->send(line);
        ASSERT_TRUE(waitUntil(pump, [&] { return target->sawLine("OK " + line); })) << line;
    }

    SystemClock clock;
    PumpedMainQueue queue;
    DebugLog log{clock};
    AtspiAccessibility platform;
    std::unique_ptr<TargetProcess> target;
    std::function<void()> pump = [this] {
        AtspiAccessibility::processPendingEvents();
        queue.runDue();
    };
};

TEST_P(AccessibilityDesktopTest, EligibilityOfTheThreeFields) {
    command("set password hunter2");
    const auto line = focusedField("Line");
    ASSERT_TRUE(line);
    EXPECT_EQ(evaluateTextInputEligibility(*line), TextInputEligibility::editable);
    command("focus text");
    const auto text = focusedField("Text");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->role(), "AXTextArea");
    EXPECT_EQ(evaluateTextInputEligibility(*text), TextInputEligibility::editable);
    command("focus password");
    const auto password = focusedField("Password");
    ASSERT_TRUE(password);
    EXPECT_EQ(evaluateTextInputEligibility(*password), TextInputEligibility::secure);
    // The password's text is never read, whichever way it is asked for.
    EXPECT_EQ(password->value(), std::nullopt);
    EXPECT_EQ(password->string({0, 3}), std::nullopt);
    EXPECT_EQ(password->selectedTextRange(), std::nullopt);
    EXPECT_EQ(FocusedElementDiagnostics::describe(*password), "SecureTextField 'Password'");
}

TEST_P(AccessibilityDesktopTest, OffsetsAreUtf16AndTheAnchorSitsAtTheTrigger) {
    // Two emoji before the trigger: GTK counts them as one unit each, Qt as two.
    command("set line 😄😄 :smi");
    const auto line = focusedField("Line");
    ASSERT_TRUE(line);
    ASSERT_TRUE(waitUntil(pump, [&] { return line->value() == "😄😄 :smi"; }));
    command(GetParam().name == "qt" ? "caret line 9" : "caret line 7");
    ASSERT_TRUE(waitUntil(pump, [&] { return line->selectedTextRange() == TextRange{9, 0}; }))
        << "caret in UTF-16 units";
    EXPECT_EQ(line->string({5, 4}), ":smi");
    EXPECT_EQ(line->string({0, 2}), "😄");

    SystemWorkspace workspace(queue);
    TriggerAnchorResolver resolver([&](std::int32_t p) { return workspace.focusedWindowFrame(p); },
                                   [&] { return workspace.displayBounds(); }, clock, log);
    const auto anchor = resolver.resolve(pid(), line, ":smi");
    ASSERT_EQ(anchor.source, TriggerAnchor::Source::characterBounds);
    // The trigger character's box: inside the field, right of the emoji, one line high.
    const auto field = line->frame();
    const auto first = line->bounds({0, 2});
    ASSERT_TRUE(field && first);
    EXPECT_GE(anchor.rect.minX(), field->minX());
    EXPECT_LE(anchor.rect.maxX(), field->maxX());
    EXPECT_GE(anchor.rect.minY(), field->minY() - 1);
    EXPECT_LE(anchor.rect.maxY(), field->maxY() + 1);
    EXPECT_GT(anchor.rect.minX(), first->maxX());
    EXPECT_GT(anchor.rect.height, 4);
    const auto window = workspace.focusedWindowFrame(pid());
    ASSERT_TRUE(window);
    const auto frontmost = workspace.frontmostApplication();
    ASSERT_TRUE(frontmost);
    EXPECT_EQ(frontmost->processIdentifier, pid());
    EXPECT_TRUE(frontmost->bundleIdentifier.has_value());
    EXPECT_EQ(workspace.bundlePath(*frontmost), std::filesystem::canonical(GetParam().path).string());
    EXPECT_GE(anchor.rect.minX(), window->minX());
    EXPECT_LE(anchor.rect.maxY(), window->maxY());
}

// A long field is read only around its caret: the characters there come out right whatever precedes
// the window, beyond-the-plane characters inside and outside it included.
TEST_P(AccessibilityDesktopTest, LongTextIsReadAroundTheCaret) {
    std::string text;
    for (int i = 0; i < 600; ++i) {
        text += "😄";
    }
    text += std::string(1000, 'x') + " 😄 :smi";
    command("set line " + text);
    const auto line = focusedField("Line");
    ASSERT_TRUE(line);
    command(GetParam().name == "qt" ? "caret line 2208" : "caret line 1607");
    std::optional<TextRange> caret;
    ASSERT_TRUE(waitUntil(pump, [&] {
        caret = line->selectedTextRange();
        return caret && line->string({caret->location - 4, 4}) == ":smi";
    })) << "the text before the caret was not read";
    EXPECT_EQ(line->string({caret->location - 7, 7}), "😄 :smi");
    EXPECT_EQ(line->string({caret->location - 10, 3}), "xx ");
    const auto trigger = line->bounds({caret->location - 4, 1});
    const auto field = line->frame();
    ASSERT_TRUE(trigger && field);
    EXPECT_GE(trigger->minY(), field->minY() - 1);
    EXPECT_LE(trigger->maxY(), field->maxY() + 1);
}

// Shared reads answer from one reading, but every edit of our own is seen by the next read.
TEST_P(AccessibilityDesktopTest, SharedReadsSeeOurOwnEdits) {
    command("set line hi :smi");
    const auto line = focusedField("Line");
    ASSERT_TRUE(line);
    command("caret line 7");
    ASSERT_TRUE(waitUntil(pump, [&] { return line->selectedTextRange() == TextRange{7, 0}; }));
    line->beginSharedTextReads();
    EXPECT_EQ(line->string({3, 4}), ":smi");
    EXPECT_EQ(line->selectedTextRange(), (TextRange{7, 0}));
    ASSERT_EQ(line->setSelectedTextRange({3, 4}), kAXErrorSuccess);
    EXPECT_EQ(line->selectedTextRange(), (TextRange{3, 4}));
    ASSERT_EQ(line->insertText(7, "😄"), kAXErrorSuccess);
    EXPECT_EQ(line->string({3, 6}), ":smi😄");
    ASSERT_EQ(line->deleteText({3, 4}), kAXErrorSuccess);
    EXPECT_EQ(line->string({0, 5}), "hi 😄");
    line->endSharedTextReads();
    EXPECT_EQ(line->value(), "hi 😄");
}

// An application with nothing focused is walked once, not on every poll, until it reports a focus.
TEST_P(AccessibilityDesktopTest, ApplicationWithNothingFocusedIsNotWalkedOnEveryPoll) {
    const auto &otherToolkit = GetParam().name == "qt" ? kGtk : kQt;
    TargetProcess other(otherToolkit.path);
    ASSERT_TRUE(waitUntil(pump, [&] { return other.sawLine("READY"); }));
    ASSERT_TRUE(activateWindow(otherToolkit.title));
    ASSERT_TRUE(waitUntil(pump, [&] { return platform.focusedElement(pid()) == nullptr; }));
    const auto walks = platform.focusWalkCount();
    for (int poll = 0; poll < 5; ++poll) {
        EXPECT_EQ(platform.focusedElement(pid()), nullptr);
    }
    EXPECT_EQ(platform.focusWalkCount(), walks);
    ASSERT_TRUE(activateWindow(GetParam().title));
    EXPECT_TRUE(focusedField("Line")) << "a focus event ends the pause";
}

// A field deeper in its application's tree than a walk reaches, whose focus event came before the
// client listened (GTK 4 sends none for the field its window opens with): the caret moving in it,
// as the user types, tells the focus, whether it moves after a fruitless look or before any.
TEST(AccessibilityDesktop, CaretMovingInAFieldNoWalkReachesTellsTheFocus) {
    if (!hasDesktop()) {
        GTEST_SKIP() << "needs the desktop of tests/e2e/desktop/start-desktop.sh";
    }
    TargetProcess target({kGtk.path}, {"TAVLO_TARGET_CROWDED=1"});
    const auto pump = [] { AtspiAccessibility::processPendingEvents(); };
    ASSERT_TRUE(waitUntil(pump, [&] { return target.sawLine("READY"); }, std::chrono::seconds{30}));
    ASSERT_TRUE(activateWindow(kGtk.title));
    ASSERT_TRUE(waitUntil(pump, [&] { return target.sawLine("FOCUSIN line"); }));
    const auto pid = static_cast<std::int32_t>(target.pid());
    // Typing, as the target plays it: the text changes and the caret moves.
    const auto typeAndFindTheField = [&](AtspiAccessibility &platform, const std::string &text) {
        target.send("set line " + text);
        waitUntil(pump, [&] { return target.sawLine("OK set line " + text); });
        target.send("caret line 2");
        AccessibilityElementRef focused;
        waitUntil(pump, [&] { return (focused = platform.focusedElement(pid)) != nullptr; });
        return focused;
    };

    AtspiAccessibility afterALook; // joins after the focus event
    ASSERT_TRUE(waitUntil(pump, [&] { return afterALook.applicationElement(pid) != nullptr; }));
    EXPECT_EQ(afterALook.focusedElement(pid), nullptr) << "the walk stops short of the field";
    const auto walks = afterALook.focusWalkCount();
    const auto found = typeAndFindTheField(afterALook, "hello");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title(), "Line");
    EXPECT_EQ(afterALook.focusWalkCount(), walks) << "found without another walk";

    AtspiAccessibility beforeAnyLook;
    ASSERT_TRUE(waitUntil(pump, [&] { return beforeAnyLook.applicationElement(pid) != nullptr; }));
    const auto foundAtOnce = typeAndFindTheField(beforeAnyLook, "hello there");
    ASSERT_TRUE(foundAtOnce);
    EXPECT_EQ(foundAtOnce->title(), "Line");
    EXPECT_EQ(beforeAnyLook.focusWalkCount(), 0);
}

// A frontmost process that is not among the desktop's applications (it has not joined yet, or
// never will) is looked for once, not on every poll; once it joins, the next lookup finds it.
TEST_P(AccessibilityDesktopTest, ProcessNotOnTheDesktopIsLookedForAgainOnlyOnceItJoins) {
    const auto &otherToolkit = GetParam().name == "qt" ? kGtk : kQt;
    const auto script = std::filesystem::temp_directory_path() /
                        ("tavlo-late-" + otherToolkit.name + "-" + std::to_string(::getpid()));
    {
        std::ofstream(script) << "#!/bin/sh\nsleep 1\nexec '" << otherToolkit.path << "'\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    TargetProcess late(script.string());
    const auto latePid = static_cast<std::int32_t>(late.pid());
    EXPECT_EQ(platform.applicationElement(latePid), nullptr);
    const auto walks = platform.desktopWalkCount();
    for (int poll = 0; poll < 5; ++poll) {
        EXPECT_EQ(platform.applicationElement(latePid), nullptr);
    }
    EXPECT_EQ(platform.desktopWalkCount(), walks);
    ASSERT_TRUE(waitUntil(pump, [&] { return late.sawLine("READY"); }));
    EXPECT_TRUE(waitUntil(pump, [&] { return platform.applicationElement(latePid) != nullptr; }))
        << "the application that joined is found";
    std::filesystem::remove(script);
}

// Between two changes a focus poll answers from what the focus events left behind, without asking
// the bus; a change is still seen at the next poll.
TEST_P(AccessibilityDesktopTest, QuietFocusPollsAskTheBusNothing) {
    ASSERT_TRUE(focusedField("Line"));
    pump();
    const auto reads = platform.focusLookupReadCount();
    const auto walks = platform.focusWalkCount();
    for (int poll = 0; poll < 5; ++poll) {
        const auto focused = platform.focusedElement(pid());
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->title(), "Line");
        pump();
    }
    EXPECT_EQ(platform.focusLookupReadCount(), reads);
    EXPECT_EQ(platform.focusWalkCount(), walks);
    command("focus text");
    EXPECT_TRUE(focusedField("Text"));
}

TEST_P(AccessibilityDesktopTest, CaretMovesReachTheCursorObserver) {
    command("set line hello there");
    const auto line = focusedField("Line");
    ASSERT_TRUE(line);
    CursorPositionObserver observer(platform, queue);
    Recorder recorder;
    observer.setDelegate(&recorder);
    observer.start();
    observer.observe(pid(), line);
    ASSERT_TRUE(observer.hasObservation());
    pump();
    recorder.calls = 0;
    command("caret line 2");
    EXPECT_TRUE(waitUntil(pump, [&] { return recorder.calls >= 1; }));
    observer.stop();
}

TEST_P(AccessibilityDesktopTest, FocusChangesReachTheChangeObserverWithoutPolling) {
    ASSERT_TRUE(focusedField("Line"));
    SystemFocusedElementChangeObserver observer(
        platform, queue, log, clock, &SystemFocusedElementChangeObserver::setBooleanAccessibilityAttribute,
        [](std::int32_t) { return false; }, &SystemFocusedElementChangeObserver::applicationHidesDocumentUntilRequested);
    int changes = 0;
    observer.setOnFocusedElementChange([&] { ++changes; });
    observer.observe(pid());
    ASSERT_TRUE(observer.isRegistered());
    pump();
    changes = 0;
    command("focus text");
    EXPECT_TRUE(waitUntil(pump, [&] { return changes >= 1; }));
    observer.stop();
}

// The frontmost application follows each activation, back to a window seen before.
TEST_P(AccessibilityDesktopTest, FrontmostApplicationFollowsActivations) {
    const auto &otherToolkit = GetParam().name == "qt" ? kGtk : kQt;
    TargetProcess other(otherToolkit.path);
    ASSERT_TRUE(waitUntil(pump, [&] { return other.sawLine("READY"); }));
    SystemWorkspace workspace(queue);
    const auto frontmostIs = [&](std::int32_t processIdentifier) {
        return waitUntil(pump, [&] {
            const auto frontmost = workspace.frontmostApplication();
            return frontmost && frontmost->processIdentifier == processIdentifier;
        });
    };
    const auto otherPid = static_cast<std::int32_t>(other.pid());
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(activateWindow(GetParam().title));
        EXPECT_TRUE(frontmostIs(pid())) << round;
        ASSERT_TRUE(activateWindow(otherToolkit.title));
        EXPECT_TRUE(frontmostIs(otherPid)) << round;
    }
}

TEST_P(AccessibilityDesktopTest, FocusTrackerFollowsFieldsAndApplications) {
    const auto &otherToolkit = GetParam().name == "qt" ? kGtk : kQt;
    TargetProcess other(otherToolkit.path);
    ASSERT_TRUE(waitUntil(pump, [&] { return other.sawLine("READY"); }));
    ASSERT_TRUE(activateWindow(GetParam().title));

    SystemWorkspace workspace(queue);
    FakePermissionChecker checker(true);
    FakeRestartManager restartManager;
    struct NoExclusions final : DisabledApplicationEditing {
        void add(const DisabledApplication &) override {}
        void remove(const DisabledApplication &) override {}
    } exclusions;
    SystemFocusedElementProvider provider(platform, [&] { return workspace.frontmostApplication(); });
    TriggerTextObserver textObserver(checker, provider);
    TriggerAnchorResolver resolver([&](std::int32_t p) { return workspace.focusedWindowFrame(p); },
                                   [&] { return workspace.displayBounds(); }, clock, log);
    FakeTriggerSession session;
    CursorPositionObserver cursorObserver(platform, queue);
    SystemFocusedElementChangeObserver changeObserver(
        platform, queue, log, clock, &SystemFocusedElementChangeObserver::setBooleanAccessibilityAttribute,
        [](std::int32_t) { return false; }, [](std::int32_t) { return false; });
    SystemFocusPollScheduler scheduler(workspace, queue);
    FocusTracker tracker({restartManager, exclusions, checker, provider, textObserver, resolver, session, cursorObserver,
                          changeObserver, scheduler, workspace, platform, log});
    changeObserver.setOnFocusedElementChange([&] { tracker.refresh(); });
    tracker.start();

    const auto showing = [&](const std::string &element) {
        return waitUntil(pump, [&] { return tracker.state().focusedElement.value() == element; });
    };
    ASSERT_TRUE(showing("TextField 'Line'")) << tracker.state().focusedElement.value();
    ASSERT_TRUE(tracker.lastFocusedIdentity());
    EXPECT_EQ(tracker.lastFocusedIdentity()->processIdentifier, pid());
    const auto firstApp = tracker.state().focusedAppName.value();

    command("focus text");
    EXPECT_TRUE(showing("TextArea 'Text'")) << tracker.state().focusedElement.value();
    command("focus password");
    EXPECT_TRUE(showing("SecureTextField 'Password'")) << tracker.state().focusedElement.value();
    EXPECT_EQ(tracker.state().focusedElementDiagnostics.value().note,
              "Secure text field: Tavlo ignores it and reads nothing from it.");

    ASSERT_TRUE(activateWindow(otherToolkit.title));
    EXPECT_TRUE(waitUntil(pump, [&] {
        return tracker.lastFocusedIdentity() && tracker.lastFocusedIdentity()->processIdentifier == other.pid();
    }));
    EXPECT_TRUE(showing("TextField 'Line'"));
    EXPECT_NE(tracker.state().focusedAppName.value(), firstApp);

    ASSERT_TRUE(activateWindow(GetParam().title));
    EXPECT_TRUE(showing("SecureTextField 'Password'")) << tracker.state().focusedElement.value();
    EXPECT_EQ(tracker.lastFocusedIdentity()->processIdentifier, pid());
    EXPECT_GE(session.count("focusChanged"), 5);
    tracker.stop();
}

INSTANTIATE_TEST_SUITE_P(Toolkits, AccessibilityDesktopTest, testing::Values(kQt, kGtk),
                         [](const auto &row) { return row.param.name; });

TEST(SystemAccessibilityPermissionChecker, TrustsTheTestDesktop) {
    if (!hasDesktop()) {
        GTEST_SKIP() << "needs the desktop of tests/e2e/desktop/start-desktop.sh";
    }
    const SystemAccessibilityPermissionChecker checker;
    EXPECT_TRUE(checker.accessibilityBusAddress().has_value());
    EXPECT_TRUE(checker.accessibilityBusAnswers());
    EXPECT_EQ(checker.isAssistiveTechnologyEnabled(), true);
    EXPECT_TRUE(checker.displayOffersInputExtensions());
    EXPECT_TRUE(checker.isTrusted());
}

// Each condition of trust, taken away on its own, makes the answer false.
TEST(SystemAccessibilityPermissionChecker, EachMissingConditionWithdrawsTrust) {
    if (!hasDesktop()) {
        GTEST_SKIP() << "needs the desktop of tests/e2e/desktop/start-desktop.sh";
    }
    bool connectionUp = false;
    const SystemAccessibilityPermissionChecker checker([&] { return connectionUp; });
    EXPECT_FALSE(checker.isTrusted()) << "the program's own connection is down";
    connectionUp = true;
    EXPECT_TRUE(checker.isTrusted());
    ASSERT_TRUE(checker.setAssistiveTechnologyEnabled(false));
    EXPECT_EQ(checker.isAssistiveTechnologyEnabled(), false);
    EXPECT_FALSE(checker.isTrusted()) << "assistive technologies are off";
    ASSERT_TRUE(checker.setAssistiveTechnologyEnabled(true));
    EXPECT_TRUE(checker.isTrusted());
}

// The enabled flag is read once and then followed: a change made by another program reaches the
// checker through the launcher's notice.
TEST(SystemAccessibilityPermissionChecker, FollowsTheEnabledFlagChangedElsewhere) {
    if (!hasDesktop()) {
        GTEST_SKIP() << "needs the desktop of tests/e2e/desktop/start-desktop.sh";
    }
    const auto setElsewhere = [](bool enabled) {
        const std::string command =
            std::string("dbus-send --session --print-reply=literal --dest=org.a11y.Bus "
                        "/org/a11y/bus org.freedesktop.DBus.Properties.Set "
                        "string:org.a11y.Status string:IsEnabled variant:boolean:") +
            (enabled ? "true" : "false") + " >/dev/null";
        return std::system(command.c_str()) == 0;
    };
    const SystemAccessibilityPermissionChecker checker;
    ASSERT_EQ(checker.isAssistiveTechnologyEnabled(), true);
    ASSERT_TRUE(setElsewhere(false));
    const auto noPump = [] {};
    EXPECT_TRUE(waitUntil(noPump, [&] { return checker.isAssistiveTechnologyEnabled() == false; }));
    EXPECT_FALSE(checker.isTrusted());
    ASSERT_TRUE(setElsewhere(true));
    EXPECT_TRUE(waitUntil(noPump, [&] { return checker.isAssistiveTechnologyEnabled() == true; }));
    EXPECT_TRUE(checker.isTrusted());
}

// The registry's process on the accessibility bus, asked through the bus itself.
int registryProcess(const std::string &busAddress) {
    const std::string command = "dbus-send --bus='" + busAddress +
                                "' --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                                "org.freedesktop.DBus.GetConnectionUnixProcessID string:org.a11y.atspi.Registry";
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return 0;
    }
    char word[64] = {};
    unsigned long pid = 0;
    if (std::fscanf(pipe, "%63s %lu", word, &pid) != 2) {
        pid = 0;
    }
    ::pclose(pipe);
    return static_cast<int>(pid);
}

// The registry restarting is noticed, trust is missing meanwhile, and the connection comes back by
// itself with focus reads working again (GTK applications announce themselves to a new registry).
TEST(AtspiAccessibility, ReconnectsAfterTheRegistryRestarts) {
    if (!hasDesktop()) {
        GTEST_SKIP() << "needs the desktop of tests/e2e/desktop/start-desktop.sh";
    }
    PumpedMainQueue queue;
    AtspiAccessibility platform;
    const auto pump = [&] {
        AtspiAccessibility::processPendingEvents();
        queue.runDue();
    };
    ASSERT_TRUE(platform.isConnected());
    TargetProcess target(kGtk.path);
    ASSERT_TRUE(waitUntil(pump, [&] { return target.sawLine("READY"); }));
    ASSERT_TRUE(activateWindow(kGtk.title));
    const auto pid = static_cast<std::int32_t>(target.pid());
    ASSERT_TRUE(waitUntil(pump, [&] { return platform.focusedElement(pid) != nullptr; }));

    const SystemAccessibilityPermissionChecker checker([&] { return platform.isConnected(); });
    const auto address = checker.accessibilityBusAddress();
    ASSERT_TRUE(address.has_value());
    const int registry = registryProcess(*address);
    ASSERT_GT(registry, 0);
    ASSERT_EQ(::kill(registry, SIGTERM), 0);
    ASSERT_TRUE(waitUntil(pump, [&] { return !platform.isConnected(); })) << "the loss went unnoticed";
    EXPECT_FALSE(checker.isTrusted());
    ASSERT_TRUE(waitUntil(pump, [&] { return platform.isConnected(); })) << "no reconnection";
    EXPECT_GE(platform.reconnectCount(), 1);
    EXPECT_NE(registryProcess(*address), registry);
    EXPECT_TRUE(checker.isTrusted());
    EXPECT_TRUE(waitUntil(pump, [&] { return platform.focusedElement(pid) != nullptr; }))
        << "the application is not found through the new registry";
}

TEST(SystemOutsideClickMonitor, ReportsButtonPressesButNotWheelSteps) {
    if (!hasDesktop()) {
        GTEST_SKIP() << "needs the desktop of tests/e2e/desktop/start-desktop.sh";
    }
    PumpedMainQueue queue;
    SystemOutsideClickMonitor monitor(queue);
    std::vector<ScreenPoint> clicks;
    int secondHandlerCalls = 0;
    monitor.start([&](ScreenPoint point) { clicks.push_back(point); });
    monitor.start([&](ScreenPoint) { ++secondHandlerCalls; }); // already started: the first handler stays
    const auto pump = [&] { queue.runDue(); };
    ASSERT_TRUE(waitUntil(pump, [&] { return monitor.isRunning(); }));

    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XTestFakeMotionEvent(display, -1, 40, 30, 0);
    for (const unsigned int button : {4U, 3U}) {
        XTestFakeButtonEvent(display, button, True, 0);
        XTestFakeButtonEvent(display, button, False, 0);
    }
    XSync(display, False);
    ASSERT_TRUE(waitUntil(pump, [&] { return !clicks.empty(); }));
    EXPECT_EQ(clicks.size(), 1U);
    EXPECT_EQ(clicks.front(), (ScreenPoint{40, 30}));
    EXPECT_EQ(secondHandlerCalls, 0);

    monitor.stop();
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
    XSync(display, False);
    XCloseDisplay(display);
    waitUntil(pump, [] { return false; }, std::chrono::milliseconds{200});
    EXPECT_EQ(clicks.size(), 1U);
}

} // namespace
} // namespace tavlo
