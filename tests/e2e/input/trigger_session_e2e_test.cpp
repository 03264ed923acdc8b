// The trigger session on a real desktop: a Qt and a GTK application in their own processes, read
// through the accessibility bus, with the X11 keyboard hook observing keys typed from the server's own
// keyboard device. The picker is a recording fake.
#include "accessibility/accessibility_element.h"
#include "accessibility/cursor_position_observer.h"
#include "accessibility/focused_element_provider.h"
#include "accessibility/trigger_anchor_resolver.h"
#include "debug_log/debug_log.h"
#include "foundation/clock.h"
#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "input/command_shortcut_keys.h"
#include "input/event_tap_recovery_scheduler.h"
#include "input/keystroke_monitor.h"
#include "input/synthetic_key_ledger.h"
#include "input/trigger_session.h"
#include "platform/linux/atspi/atspi_accessibility.h"
#include "platform/linux/workspace/system_workspace.h"
#include "platform/linux/x11/x11_keyboard_hook.h"
#include "platform/linux/x11/x11_keyboard_layout_watcher.h"
#include "platform/linux/x11/x11_keyboard_layouts.h"
#include "input/typing_keyboard.h"
#include "support/fake_popover_manager.h"
#include "support/fake_restart_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

// Xlib's macros (None, Bool, Status) stay out of everything above.
#include "e2e/input/input_desktop.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

struct TargetApp {
    std::string_view name;
    std::string path;
};

class TriggerSessionDesktopTest : public testing::TestWithParam<TargetApp> {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "needs the end-to-end desktop";
        }
        ASSERT_TRUE(keyboard.isAvailable());
        target = std::make_unique<e2e::Target>(GetParam().path);
        ASSERT_TRUE(pumpUntil([&] { return target->sawLine("READY"); }, 10s));
        ASSERT_TRUE(platform.isAvailable());
        ASSERT_TRUE(pumpUntil([&] { return frontmostPid() == target->pid() && focusedElement() != nullptr; }, 10s));
        session = std::make_unique<TriggerSession>(TriggerSession::Dependencies{
            restartManager,
            [this] {
                return std::make_unique<KeystrokeMonitor>(KeystrokeMonitor::Dependencies{
                    makeSystemEventTapHost({{}, hookLedger}), std::make_unique<SystemEventTapRecoveryScheduler>(queue),
                    [] { return true; }, queue, clock, hub, log, hookLedger});
            },
            cursorObserver, popover, anchorResolver, provider, platform,
            [this] { return workspace.frontmostApplication(); },
            [this] { return appExcluded; },
            [] { return false; },
            {},
            shortcutKeys, queue, clock, hub, defaults, log, {}, {}, {}});
        popover.setOnSessionEndRequested([this] { session->pickerClosed(); });
        session->start();
        // The hook thread needs a moment to select its events before the first key.
        ASSERT_TRUE(pumpUntil([&] { return trackFocus(); }, 5s));
        pumpFor(300ms);
    }

    void TearDown() override {
        if (session) {
            session->stop();
        }
        session.reset();
        target.reset();
    }

    [[nodiscard]] std::int32_t frontmostPid() {
        const auto app = workspace.frontmostApplication();
        return app ? app->processIdentifier : 0;
    }
    [[nodiscard]] AccessibilityElementRef focusedElement() { return provider.focusedElement(); }

    // What the focus tracker does for the session: report the application and each new focused element.
    bool trackFocus() {
        const auto app = workspace.frontmostApplication();
        if (!app || !session) {
            return false;
        }
        session->applicationChanged(app->bundleIdentifier);
        const auto element = provider.focusedElement();
        if (!element) {
            return false;
        }
        const auto identity = FocusedElementIdentity::make(*app, element);
        if (!lastIdentity || !(*lastIdentity == identity)) {
            element->setMessagingTimeout(kDefaultMessagingTimeout);
            session->focusChanged(lastElement, element, identity);
            cursorObserver.observe(app->processIdentifier, element);
            lastElement = element;
            lastIdentity = identity;
        }
        return true;
    }

    void pumpOnce() {
        AtspiAccessibility::processPendingEvents();
        queue.runDue();
        if (session && std::chrono::steady_clock::now() - lastFocusPoll > 100ms) {
            lastFocusPoll = std::chrono::steady_clock::now();
            trackFocus();
        }
        std::this_thread::sleep_for(5ms);
    }
    bool pumpUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            pumpOnce();
            if (condition()) {
                return true;
            }
        }
        return false;
    }
    void pumpFor(std::chrono::milliseconds duration) {
        pumpUntil([] { return false; }, duration);
    }
    [[nodiscard]] std::optional<std::int64_t> caret() {
        const auto element = focusedElement();
        if (!element) {
            return std::nullopt;
        }
        const auto location = caretLocation(*element);
        return location ? std::optional<std::int64_t>(location->index) : std::nullopt;
    }
    [[nodiscard]] std::optional<std::string> lastEndReason() const {
        std::optional<std::string> reason;
        for (const auto &event : log.snapshot()) {
            if (event.name == "trigger.end") {
                reason = event.fields.front().value;
            }
        }
        return reason;
    }
    [[nodiscard]] bool logged(std::string_view name) const {
        for (const auto &event : log.snapshot()) {
            if (event.name == name) {
                return true;
            }
        }
        return false;
    }
    [[nodiscard]] std::optional<std::string> fieldText() {
        const auto element = focusedElement();
        if (!element) {
            return std::nullopt;
        }
        const auto caret = caretLocation(*element);
        return caret ? element->string({0, caret->index}) : std::nullopt;
    }
    void focusField(const std::string &fieldName) {
        target->send("focus " + fieldName);
        ASSERT_TRUE(pumpUntil([&] { return target->sawLine("OK focus"); }, 5s));
        pumpFor(300ms);
    }

    e2e::HardwareKeyboard keyboard;
    std::unique_ptr<e2e::Target> target;
    e2e::PumpedQueue queue;
    SystemClock clock;
    DebugLog log{clock};
    NotificationHub hub;
    InMemoryUserDefaults defaults;
    AtspiAccessibility platform;
    SystemWorkspace workspace{queue};
    SystemFocusedElementProvider provider{platform, [this] { return workspace.frontmostApplication(); }};
    TriggerAnchorResolver anchorResolver{[this](std::int32_t pid) { return workspace.focusedWindowFrame(pid); },
                                         [this] { return workspace.displayBounds(); }, clock, log};
    CursorPositionObserver cursorObserver{platform, queue};
    CommandShortcutKeys shortcutKeys{&x11::readCommandShortcutLayouts};
    FakePopoverManager popover;
    FakeRestartManager restartManager;
    bool appExcluded = false;
    // The program's key ledger, for the hook's holds and hand-backs; none: the hook keeps no key back.
    SyntheticKeyLedger *hookLedger = nullptr;
    std::unique_ptr<TriggerSession> session;
    AccessibilityElementRef lastElement;
    std::optional<FocusedElementIdentity> lastIdentity;
    std::chrono::steady_clock::time_point lastFocusPoll;
};

TEST_P(TriggerSessionDesktopTest, TypedTriggerOpensSessionAtCaretAndFollowsQuery) {
    keyboard.type("hi :smi");
    ASSERT_TRUE(pumpUntil([&] { return popover.lastQuery() == "smi"; }, 5s)) << popover.lastQuery().value_or("<none>");
    EXPECT_TRUE(session->isActive());
    EXPECT_NE(popover.shows.back().anchor.source, TriggerAnchor::Source::displayFallback);
    EXPECT_FALSE(popover.shows.back().anchor.rect.isNull());
    keyboard.type("l");
    ASSERT_TRUE(pumpUntil([&] { return popover.lastQuery() == "smil"; }, 5s));
    EXPECT_EQ(popover.calls.back(), "update");
}

TEST_P(TriggerSessionDesktopTest, NavigationKeysAreSwallowedOnlyWhilePickerShows) {
    keyboard.type("hi :smi");
    ASSERT_TRUE(pumpUntil([&] { return popover.isVisible; }, 5s));
    const auto before = caret();
    ASSERT_TRUE(before.has_value());
    keyboard.press(XK_Left);
    ASSERT_TRUE(pumpUntil([&] { return !popover.handledKeys.empty(); }, 5s));
    EXPECT_EQ(popover.handledKeys.back().first, NavigationKey::leftArrow);
    pumpFor(300ms);
    EXPECT_EQ(caret(), before) << "the application saw a swallowed key";

    popover.keyClosesPicker = true;
    keyboard.press(XK_Escape);
    ASSERT_TRUE(pumpUntil([&] { return !session->isActive(); }, 5s));
    EXPECT_EQ(lastEndReason(), "navigationKey");
    pumpFor(200ms);
    keyboard.press(XK_Left);
    ASSERT_TRUE(pumpUntil([&] { return caret() == *before - 1; }, 5s)) << "the key did not reach the application";
}

TEST_P(TriggerSessionDesktopTest, FocusChangeEndsSession) {
    keyboard.type(":smi");
    ASSERT_TRUE(pumpUntil([&] { return session->isActive(); }, 5s));
    focusField("text");
    ASSERT_TRUE(pumpUntil([&] { return !session->isActive(); }, 5s));
    EXPECT_EQ(lastEndReason(), "focusChanged");
}

TEST_P(TriggerSessionDesktopTest, ExcludedApplicationOpensNothing) {
    appExcluded = true;
    keyboard.type("hi :smi");
    ASSERT_TRUE(pumpUntil([&] { return logged("trigger.suppressed"); }, 5s));
    pumpFor(300ms);
    EXPECT_TRUE(popover.shows.empty());
    EXPECT_FALSE(session->isActive());
}

TEST_P(TriggerSessionDesktopTest, PasswordFieldOpensNothing) {
    focusField("password");
    keyboard.type("pw :smi");
    pumpFor(800ms);
    EXPECT_TRUE(popover.shows.empty());
    EXPECT_FALSE(session->isActive());
    EXPECT_FALSE(logged("trigger.start"));
}

TEST_P(TriggerSessionDesktopTest, ScreenSaverEndsSessionAndEmptiesBuffer) {
    keyboard.type("hi :smi");
    ASSERT_TRUE(pumpUntil([&] { return session->isActive(); }, 5s));
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XForceScreenSaver(display, ScreenSaverActive);
    XSync(display, False);
    ASSERT_TRUE(pumpUntil([&] { return !session->isActive(); }, 5s));
    EXPECT_TRUE(session->keystrokeBuffer().empty());
    EXPECT_EQ(lastEndReason(), "focusLost");
    XForceScreenSaver(display, ScreenSaverReset);
    XSync(display, False);
    XCloseDisplay(display);
    pumpFor(300ms);
    keyboard.type(" :cat");
    ASSERT_TRUE(pumpUntil([&] { return popover.lastQuery() == "cat"; }, 5s));
}

// Linux editing keys: the session follows what the toolkit did to the field instead of ending.
TEST_P(TriggerSessionDesktopTest, WordDeletionsAndAltLettersAreFollowed) {
    keyboard.type("hi :smile");
    ASSERT_TRUE(pumpUntil([&] { return popover.lastQuery() == "smile"; }, 5s));
    keyboard.chord(XK_BackSpace, {XK_Control_L});
    ASSERT_TRUE(pumpUntil([&] { return fieldText() == "hi :"; }, 5s)) << fieldText().value_or("<none>");
    pumpFor(300ms);
    EXPECT_TRUE(session->isActive()) << lastEndReason().value_or("");
    EXPECT_EQ(session->currentFilter(), "");
    keyboard.type("cat");
    ASSERT_TRUE(pumpUntil([&] { return popover.lastQuery() == "cat"; }, 5s));
    keyboard.chord(XK_Delete, {XK_Control_L});
    pumpFor(300ms);
    EXPECT_EQ(fieldText(), "hi :cat");
    EXPECT_EQ(session->currentFilter(), "cat") << lastEndReason().value_or("");
    // GTK types nothing for Alt+x, Qt types the x: either way the query is what the field shows.
    keyboard.chord(XK_x, {XK_Alt_L});
    pumpFor(300ms);
    const auto text = fieldText().value_or("");
    ASSERT_TRUE(text == "hi :cat" || text == "hi :catx") << text;
    ASSERT_TRUE(pumpUntil([&] { return "hi :" + session->currentFilter() == text; }, 5s))
        << session->currentFilter() << " in " << text;
    EXPECT_TRUE(session->isActive()) << lastEndReason().value_or("");
}

// A navigation key with Ctrl is the application's, even while the picker shows.
TEST_P(TriggerSessionDesktopTest, ControlReturnIsTheApplicationsOnly) {
    focusField("text");
    keyboard.type(":smi");
    ASSERT_TRUE(pumpUntil([&] { return popover.isVisible; }, 5s));
    keyboard.chord(XK_Return, {XK_Control_L});
    ASSERT_TRUE(pumpUntil([&] { return !session->isActive(); }, 5s));
    EXPECT_EQ(lastEndReason(), "returnOrEscape");
    EXPECT_TRUE(popover.handledKeys.empty());
}

// With the program's key ledger, as the program runs the hook: a key kept for a session that does
// not act on it goes back to the application.
class LedgerDesktopTest : public TriggerSessionDesktopTest {
protected:
    LedgerDesktopTest() { hookLedger = &ledger; }
    SyntheticKeyLedger ledger{clock};
};

// Return typed right after the query, before the hook's grab can exist: the key is either the picker's
// or the field's, never both (a Return kept for a session that then does not open goes back to the
// field).
TEST_P(LedgerDesktopTest, ReturnTypedAtOnceIsNeverActedOnTwice) {
    focusField("text");
    keyboard.type(":smi");
    keyboard.press(XK_Return);
    pumpFor(800ms);
    const bool pickerGotIt = !popover.handledKeys.empty();
    const auto text = fieldText().value_or("");
    const bool fieldGotIt = text.find('\n') != std::string::npos;
    EXPECT_NE(pickerGotIt, fieldGotIt) << "picker " << pickerGotIt << ", field \"" << text << "\"";
}

// With the program's key ledger: a kept Return is followed by a hold of the keys after it, and a key
// the session did not act on goes back to the application.
class KeptKeyDesktopTest : public TriggerSessionDesktopTest {
protected:
    KeptKeyDesktopTest() { hookLedger = &ledger; }
    SyntheticKeyLedger ledger{clock};
};

// Return pressed while the focus moves to a button of another window of the same application: the
// hook keeps it for the picker, the session finds the focus gone from its field and ends without
// acting on it, and the button gets the Return.
TEST_P(KeptKeyDesktopTest, ReturnDuringTheSettleReachesTheDialog) {
    keyboard.type("hi :smi");
    ASSERT_TRUE(pumpUntil([&] { return popover.isVisible; }, 5s));
    target->send("open second");
    ASSERT_TRUE(pumpUntil([&] { return target->sawLine("OK open second"); }, 5s));
    target->send("focus button");
    ASSERT_TRUE(pumpUntil([&] { return target->sawLine("OK focus button"); }, 5s));
    ASSERT_TRUE(pumpUntil([&] { return target->sawLine("FOCUSIN button"); }, 5s));
    keyboard.press(XK_Return);
    EXPECT_TRUE(pumpUntil([&] { return target->sawLine("KEY press key=0x1000004 text=\"\r\" widget=button"); }, 5s))
        << "the dialog never got the Return";
    EXPECT_FALSE(session->isActive());
    EXPECT_TRUE(popover.handledKeys.empty());
    // Typing goes on in the dialog's window, and no key stays down.
    target->send("focus second");
    ASSERT_TRUE(pumpUntil([&] { return target->sawLine("OK focus second"); }, 5s));
    keyboard.type("ok");
    EXPECT_TRUE(pumpUntil([&] { return target->sawLine("KEY press key=0x4b text=\"k\" widget=second"); }, 5s));
    EXPECT_FALSE(keyboard.isDown(XK_Return));
}

// Return held on the picker past the hold that follows it, then through a hold of an insertion's
// run, and let go during that: the held keyboards take its release, which the core keyboard never
// sees. Afterwards no keyboard shows it down (the core one would repeat it into the field), the
// field got no new line, and typing goes on.
TEST_P(LedgerDesktopTest, AKeptReturnLetGoDuringAHoldIsUpEverywhereAfterwards) {
    focusField("text");
    keyboard.type(":smi");
    ASSERT_TRUE(pumpUntil([&] { return popover.isVisible; }, 5s));
    keyboard.down(XK_Return);
    ASSERT_TRUE(pumpUntil([&] { return !popover.handledKeys.empty(); }, 5s));
    pumpFor(SyntheticKeyLedger::kReturnHoldCap + 200ms); // the keys after Return go free
    ledger.holdUserKeys(200ms);
    keyboard.up(XK_Return);
    pumpFor(100ms);
    ledger.releaseUserKeys();
    EXPECT_TRUE(pumpUntil([] { return e2e::keysDownOnEveryKeyboard().empty(); }, 2s))
        << e2e::keysDownOnEveryKeyboard().front();
    pumpFor(700ms); // a key left down would repeat by now
    keyboard.type("oK");
    EXPECT_TRUE(pumpUntil([&] { return fieldText() == ":smioK"; }, 5s)) << fieldText().value_or("");
    EXPECT_TRUE(pumpUntil([] { return e2e::keysDownOnEveryKeyboard().empty(); }, 2s));
}

INSTANTIATE_TEST_SUITE_P(Targets, LedgerDesktopTest,
                         testing::Values(TargetApp{"qt", TAVLO_TARGET_QT}, TargetApp{"gtk", TAVLO_TARGET_GTK}),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Targets, KeptKeyDesktopTest, testing::Values(TargetApp{"qt", TAVLO_TARGET_QT}),
                         [](const auto &info) { return std::string(info.param.name); });

// A key another program holds stays unswallowed, is logged once, and never costs the hook its life.
TEST_P(TriggerSessionDesktopTest, KeyHeldByAnotherProgramDegradesWithoutRestarts) {
    // The other program grabs Left while the hook is off; the hook asks for it with the picker's
    // other keys once a trigger is typed.
    session->stop();
    Display *other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const auto left = XKeysymToKeycode(other, XK_Left);
    for (const unsigned int locks : {0u, static_cast<unsigned int>(LockMask), static_cast<unsigned int>(Mod2Mask),
                                     static_cast<unsigned int>(LockMask | Mod2Mask)}) {
        XGrabKey(other, left, locks, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    }
    XSync(other, False);
    session->start();
    lastIdentity.reset(); // the restarted session hears of the focus again
    ASSERT_TRUE(trackFocus());
    pumpFor(300ms); // the restarted hook selects its events
    keyboard.type("hi :smi");
    ASSERT_TRUE(pumpUntil([&] { return logged("tap.grabRefused"); }, 5s));
    ASSERT_TRUE(pumpUntil([&] { return popover.isVisible; }, 5s));
    keyboard.press(XK_Down);
    ASSERT_TRUE(pumpUntil([&] { return !popover.handledKeys.empty(); }, 5s)) << "the other grabs still work";
    keyboard.press(XK_Left);
    pumpFor(400ms);
    EXPECT_EQ(popover.handledKeys.size(), 1u);
    EXPECT_FALSE(logged("tap.disabled"));
    EXPECT_FALSE(logged("tap.restartRequested"));
    int refusals = 0;
    for (const auto &event : log.snapshot()) {
        refusals += event.name == "tap.grabRefused" ? 1 : 0;
    }
    EXPECT_EQ(refusals, 1);
    XCloseDisplay(other);
}

TEST(X11KeyboardLayouts, ReadsKeysOfServerKeymap) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "needs the end-to-end desktop";
    }
    const auto layouts = x11::readCommandShortcutLayouts();
    ASSERT_TRUE(layouts.current.has_value());
    CommandShortcutKeys keys([&] { return layouts; });
    EXPECT_EQ(keys.keyCodes(), (CommandShortcutKeyCodes{54, 59}));
    EXPECT_EQ(layouts.namedKeys, KeyCodeMap{});
    const auto proximity = x11::readTypingKeyboardLayout();
    EXPECT_NE(proximity->identifier(), "unavailable");
    EXPECT_EQ(proximity->substitutionCost("a", "s"), KeyboardProximity::kNearCost);
    EXPECT_EQ(proximity->substitutionCost("a", "p"), KeyboardProximity::kFarCost);
}

// Layout changes are heard without the keyboard hook, and refresh the typing keyboard.
TEST(X11KeyboardLayoutWatcher, HearsKeymapChangesAndRefreshesTypingKeyboard) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "needs the end-to-end desktop";
    }
    e2e::PumpedQueue queue;
    X11KeyboardLayoutWatcher watcher(queue);
    ASSERT_TRUE(watcher.isWatching());
    TypingKeyboard typingKeyboard(&x11::readTypingKeyboardLayout);
    int refreshes = 0;
    const auto refresh = watcher.layoutChanged.connect([&] { typingKeyboard.inputSourceChanged(); });
    const auto counted = typingKeyboard.changed.connect([&] { ++refreshes; });
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // A spare keycode remapped and restored, as the emoji typist does.
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(display, &minCode, &maxCode);
    KeySym heart = 0x1002764;
    XChangeKeyboardMapping(display, maxCode - 1, 1, &heart, 1);
    XSync(display, False);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (refreshes == 0 && std::chrono::steady_clock::now() < deadline) {
        queue.runDue();
        std::this_thread::sleep_for(5ms);
    }
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(display, maxCode - 1, 1, &none, 1);
    XSync(display, False);
    XCloseDisplay(display);
    EXPECT_GE(refreshes, 1);
    EXPECT_NE(typingKeyboard.proximity()->identifier(), "unavailable");
}

INSTANTIATE_TEST_SUITE_P(Targets, TriggerSessionDesktopTest,
                         testing::Values(TargetApp{"qt", TAVLO_TARGET_QT}, TargetApp{"gtk", TAVLO_TARGET_GTK}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tavlo
