// Emoji insertion against real applications on the end-to-end desktop: the accessibility bus, the
// window manager, XTEST and the Qt and GTK targets in their own processes. The user's keys come
// from the server's own keyboard device. Run inside tests/e2e/desktop/start-desktop.sh.
#include "accessibility/focused_element_change_observer.h"
#include "accessibility/focused_element_provider.h"
#include "debug_log/debug_log.h"
#include "foundation/executor.h"
#include "foundation/notification_hub.h"
#include "foundation/text.h"
#include "input/event_tap_recovery_scheduler.h"
#include "input/keystroke_monitor.h"
#include "input/synthetic_key_ledger.h"
#include "insertion/element_text_editing_target.h"
#include "insertion/emoji_insertion.h"
#include "insertion/revalidated_selection_typer.h"
#include "insertion/threaded_insertion_pacing.h"
#include "insertion/verified_text_replacer.h"
#include "personal/emoji_usage_memory.h"
#include "platform/linux/atspi/atspi_accessibility.h"
#include "platform/linux/insertion/system_emoji_insertion.h"
#include "platform/linux/workspace/system_workspace.h"
#include "platform/linux/x11/x11_error_trap.h"
#include "platform/linux/x11/x11_keyboard_hook.h"
#include "platform/linux/x11/x11_keystroke_synthesizer.h"
#include "ports/keys_only_window.h"
#include "support/desktop_harness.h"
#include "support/read_only_text_editing_targets.h"
#include "e2e/input/input_desktop.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <atomic>
#include <cstring>
#include <future>
#include <thread>

namespace tavlo {
namespace {

struct Toolkit {
    std::string name;
    std::string path;
    std::string title;
};

const Toolkit kQt{"qt", TAVLO_TARGET_QT, "Tavlo Qt Target"};
const Toolkit kGtk{"gtk", TAVLO_TARGET_GTK, "Tavlo GTK Target"};

// Holds and releases keys on the server's own keyboard device, as a user's fingers would.
class Fingers {
public:
    Fingers() : display_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr) {
            return;
        }
        int count = 0;
        XIDeviceInfo *info = XIQueryDevice(display_, XIAllDevices, &count);
        for (int i = 0; i < count && device_ == nullptr; ++i) {
            if (info[i].use == XISlaveKeyboard && std::strstr(info[i].name, "XTEST") == nullptr) {
                device_ = XOpenDevice(display_, static_cast<XID>(info[i].deviceid));
            }
        }
        XIFreeDeviceInfo(info);
    }
    ~Fingers() {
        if (device_ != nullptr) {
            XCloseDevice(display_, device_);
        }
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    Fingers(const Fingers &) = delete;
    Fingers &operator=(const Fingers &) = delete;

    void down(KeySym keysym) { send(keysym, true); }
    void up(KeySym keysym) { send(keysym, false); }
    void tap(KeySym keysym) {
        down(keysym);
        up(keysym);
    }
    // Whether the core keyboard shows the key down.
    [[nodiscard]] bool isDown(KeySym keysym) const {
        char keys[32];
        XQueryKeymap(display_, keys);
        const auto code = XKeysymToKeycode(display_, keysym);
        return (keys[code / 8] & (1 << (code % 8))) != 0;
    }
    [[nodiscard]] Window clipboardOwner() const {
        return XGetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False));
    }

private:
    void send(KeySym keysym, bool press) {
        XTestFakeDeviceKeyEvent(display_, device_, XKeysymToKeycode(display_, keysym), press ? True : False, nullptr, 0,
                                CurrentTime);
        XSync(display_, False);
    }
    Display *display_;
    XDevice *device_ = nullptr;
};

class CountingUsage final : public EmojiUsageRecording {
public:
    void record(std::string_view, std::optional<std::string_view>) override { ++records; }
    int records = 0;
};

enum class Editing { full, rangeOnly, none };

class InsertionDesktopTest : public testing::TestWithParam<Toolkit> {
protected:
    void SetUp() override {
        if (!hasDesktop()) {
            GTEST_SKIP() << "needs the desktop of tests/e2e/desktop/start-desktop.sh";
        }
        ASSERT_TRUE(platform.isAvailable());
        target = std::make_unique<TargetProcess>(GetParam().path);
        ASSERT_TRUE(waitUntil(pump, [&] { return target->sawLine("READY"); })) << "the target did not start";
        // READY comes before the window manager has mapped the window.
        ASSERT_TRUE(waitUntil(pump, [&] { return activateWindow(GetParam().title); }));
    }
    void TearDown() override {
        if (insertion) {
            insertion.reset();
            pacing.shutDown();
            worker.reset();
        }
    }

    // The same assembly as the program's, with the field's editing interfaces narrowed when asked.
    void build(Editing editing = Editing::full) {
        if (editing != Editing::full) {
            narrowed = std::make_unique<ReadOnlyTargets>(targets, editing == Editing::rangeOnly);
        }
        auto &provider = narrowed ? static_cast<FocusedTextEditingTargetProviding &>(*narrowed) : targets;
        typer = std::make_unique<RevalidatedSelectionTyper>(provider, pacing,
                                                            [this](std::string_view t) { return keys.postText(t); });
        replacer = std::make_unique<VerifiedTextReplacer>(
            VerifiedTextReplacer::Dependencies{provider, keys, *typer, log, pacing, clock});
        worker = std::make_unique<SerialExecutor>("insertion");
        insertion = std::make_unique<EmojiInsertion>(EmojiInsertion::Dependencies{
            *replacer, *worker, queue, clock, log, usage, [this]() -> const EmojiAvailability & { return availability; },
            [] { return SkinTonePreference::none; }, [] { return std::string(":"); },
            [this](const Emoji &emoji, const std::optional<std::string> &) { inserted.push_back(emoji.unicode); }});
    }

    [[nodiscard]] std::int32_t pid() const { return static_cast<std::int32_t>(target->pid()); }

    void command(const std::string &line) {
        target->send(line);
        ASSERT_TRUE(waitUntil(pump, [&] { return target->sawLine("OK " + line); })) << line;
    }

    // Sets a field's text with the caret after `beforeCaret` and returns the field once it reads so.
    AccessibilityElementRef prepare(const std::string &field, const std::string &text, const std::string &beforeCaret) {
        command("focus " + field);
        command("set " + field + " " + text);
        command("caret " + field + " " + std::to_string(native(beforeCaret)));
        AccessibilityElementRef element;
        const auto caret = static_cast<std::int64_t>(utf16Length(beforeCaret));
        const bool ready = waitUntil(pump, [&]() -> bool {
            element = platform.focusedElement(pid());
            return element && element->value() == text && element->selectedTextRange() == TextRange{caret, 0};
        });
        return ready ? element : nullptr;
    }

    // Inserts and waits for the completion; nullopt when it never came.
    std::optional<bool> insert(const Emoji *emoji, std::optional<std::string> query,
                               const AccessibilityElementRef &field) {
        std::optional<bool> done;
        const FocusedElementIdentity identity{pid(), field->identityHash(), field};
        insertion->insert(emoji, std::move(query), std::nullopt, identity, TriggerTextEvidence::accessibility,
                          [&](bool ok) { done = ok; });
        waitUntil(pump, [&] { return done.has_value(); });
        return done;
    }

    [[nodiscard]] std::vector<std::string> attempts() const {
        std::vector<std::string> out;
        for (const auto &event : log.snapshot()) {
            if (event.name == "insert.attempt" || event.name == "insert.stop" || event.name == "insert.deletionStop") {
                std::string line = event.name.substr(7);
                for (const auto &f : event.fields) {
                    line += " " + f.value;
                }
                out.push_back(line);
            }
        }
        return out;
    }
    [[nodiscard]] std::string readText(const AccessibilityElementRef &field) {
        return field->value().value_or("<unreadable>");
    }
    // Native caret offsets: GTK counts code points, Qt UTF-16 units.
    [[nodiscard]] int native(const std::string &text) const {
        return static_cast<int>(GetParam().name == "qt" ? utf16Length(text) : codePoints(text).size());
    }

    SystemClock clock;
    PumpedMainQueue queue;
    DebugLog log{clock};
    AtspiAccessibility platform;
    SystemWorkspace workspace{queue};
    SyntheticKeyLedger ledger{clock};
    CountingUsage usage;
    EmojiAvailability availability;
    std::vector<std::string> inserted;
    std::function<std::optional<FocusedApplication>()> frontmost = [this] { return workspace.frontmostApplication(); };
    SystemFocusedElementProvider elements{platform, frontmost};
    ElementTextEditingTargetProvider targets{platform, elements, frontmost,
                                             &SystemFocusedElementChangeObserver::applicationHidesDocumentUntilRequested,
                                             static_cast<std::int32_t>(::getpid()), nullptr};
    X11KeystrokeSynthesizer keys{ledger};
    ThreadedInsertionPacing pacing{queue};
    std::unique_ptr<ReadOnlyTargets> narrowed;
    std::unique_ptr<RevalidatedSelectionTyper> typer;
    std::unique_ptr<VerifiedTextReplacer> replacer;
    std::unique_ptr<SerialExecutor> worker;
    std::unique_ptr<EmojiInsertion> insertion;
    std::unique_ptr<TargetProcess> target;
    std::function<void()> pump = [this] {
        AtspiAccessibility::processPendingEvents();
        queue.runDue();
    };
    const Emoji smile{"1F604", "😄", "grinning face with smiling eyes"};
    const Emoji thumbs{"1F44D", "👍", "thumbs up"};
};

TEST_P(InsertionDesktopTest, ReplacesTheTriggerThroughTheDirectWriteAndReadsItBack) {
    build();
    for (const std::string field : {"line", "text"}) {
        const auto element = prepare(field, "hello :smi", "hello :smi");
        ASSERT_TRUE(element) << field;
        EXPECT_EQ(insert(&smile, "smi", element), true) << field;
        EXPECT_EQ(readText(element), "hello 😄") << field;
        EXPECT_EQ(element->selectedTextRange(), (TextRange{8, 0})) << field;
    }
    EXPECT_EQ(attempts(), (std::vector<std::string>{"attempt I1 O1", "attempt I1 O1"}));
    EXPECT_EQ(inserted.size(), 2U);
}

TEST_P(InsertionDesktopTest, CountsOffsetsRightWithAnAstralCharacterBeforeTheQuery) {
    build();
    const auto field = prepare("line", "a😄b :smi and more", "a😄b :smi");
    ASSERT_TRUE(field);
    EXPECT_EQ(insert(&thumbs, "smi", field), true);
    EXPECT_EQ(readText(field), "a😄b 👍 and more");
    EXPECT_EQ(attempts(), (std::vector<std::string>{"attempt I1 O1"}));
}

TEST_P(InsertionDesktopTest, AppendsWithShiftHeldWithoutCuttingAndPressesShiftBack) {
    build();
    const auto element = prepare("line", "hi :smi", "hi :smi");
    ASSERT_TRUE(element);
    ASSERT_EQ(insert(&smile, "smi", element), true);
    const auto ownerBefore = Fingers().clipboardOwner();
    Fingers fingers;
    fingers.down(XK_Shift_L);
    EXPECT_EQ(insert(&thumbs, std::nullopt, element), true);
    EXPECT_TRUE(waitUntil(pump, [&] { return readText(element) == "hi 😄👍"; })) << readText(element);
    EXPECT_TRUE(fingers.isDown(XK_Shift_L)) << "the user's Shift is pressed again after typing";
    fingers.up(XK_Shift_L);
    EXPECT_EQ(fingers.clipboardOwner(), ownerBefore);
    EXPECT_EQ(attempts(), (std::vector<std::string>{"attempt I1 O1", "attempt I6 O1"}));
}

TEST_P(InsertionDesktopTest, WithoutEditableTextTheKeystrokeChainStillEndsWithTheEmoji) {
    build(Editing::rangeOnly);
    const auto element = prepare("line", "yo :smi", "yo :smi");
    ASSERT_TRUE(element);
    EXPECT_EQ(insert(&smile, "smi", element), true);
    EXPECT_TRUE(waitUntil(pump, [&] { return readText(element) == "yo 😄"; })) << readText(element);
    EXPECT_EQ(attempts(), (std::vector<std::string>{"attempt I2 O1"}));
}

TEST_P(InsertionDesktopTest, WithoutAnyWritesVerifiedBackspacesAndTypingEndWithTheEmoji) {
    build(Editing::none);
    const auto element = prepare("line", "yo :smi", "yo :smi");
    ASSERT_TRUE(element);
    EXPECT_EQ(insert(&smile, "smi", element), true);
    EXPECT_TRUE(waitUntil(pump, [&] { return readText(element) == "yo 😄"; })) << readText(element);
    EXPECT_EQ(attempts(), (std::vector<std::string>{"attempt I4 O1"}));
}

// Keys the user types while a keystroke method runs wait for it and follow the emoji in the order
// typed: a burst while the BackSpaces go on, and one while the trigger is selected for typing over.
// They wait only on the keyboard they came from: the field keeps its focus, and our own keys go on.
class HeldKeysDesktopTest : public InsertionDesktopTest {
protected:
    void startHook() {
        monitor = std::make_unique<KeystrokeMonitor>(
            KeystrokeMonitor::Dependencies{makeSystemEventTapHost({{}, &ledger}),
                                           std::make_unique<SystemEventTapRecoveryScheduler>(queue),
                                           [] { return true; }, queue, clock, hub, log, &ledger});
        ASSERT_TRUE(waitUntil(pump, [&] {
            const auto events = log.snapshot();
            return std::any_of(events.begin(), events.end(),
                               [](const auto &e) { return e.name == "tap.start"; });
        })) << "the keyboard hook did not start";
    }
    void TearDown() override {
        if (monitor) {
            monitor->stop();
        }
        InsertionDesktopTest::TearDown();
    }

    // Inserts 😄 for ":smile" and, once `running` says the method is at work, types in one burst
    // x, y and a z that is still down when the hold ends (released once it is in the field). With
    // `shifted`, Shift goes down before the insertion begins and up right after the x (an "X").
    std::string
    insertTypingMeanwhile(Editing editing,
                          const std::function<bool(const AccessibilityElementRef &)> &running,
                          bool shifted = false) {
        build(editing);
        const auto element = prepare("line", "yo :smile", "yo :smile");
        if (!element) {
            ADD_FAILURE() << "the field is not ready";
            return {};
        }
        // Opened before the hold: a held keyboard cannot be opened.
        Fingers fingers;
        if (shifted) {
            fingers.down(XK_Shift_L);
        }
        std::optional<bool> done;
        const FocusedElementIdentity identity{pid(), element->identityHash(), element};
        insertion->insert(&smile, "smile", std::nullopt, identity,
                          TriggerTextEvidence::accessibility, [&](bool ok) { done = ok; });
        EXPECT_TRUE(waitUntil(pump, [&] { return done.has_value() || running(element); }));
        const auto burstAt = clock.uptime();
        fingers.tap(XK_x);
        if (shifted) {
            fingers.up(XK_Shift_L);
        }
        fingers.tap(XK_y);
        fingers.down(XK_z);
        EXPECT_TRUE(waitUntil(pump, [&] { return readText(element).ends_with("z"); }));
        fingers.up(XK_z);
        EXPECT_TRUE(waitUntil(pump, [&] { return done.has_value(); }));
        EXPECT_EQ(done, true);
        EXPECT_FALSE(fingers.isDown(XK_z)) << "a key is left down";
        // The replayed "z" went down through XTEST and came up on the user's keyboard.
        std::vector<std::string> down;
        EXPECT_TRUE(waitUntil(
            pump, [&] { return (down = e2e::keysDownOnEveryKeyboard()).empty(); },
            std::chrono::seconds{2}))
            << "left down: " << (down.empty() ? "" : down.front());
        EXPECT_FALSE(ledger.claimDeletion(burstAt))
            << "the held keys reach the ledger as the user's";
        return readText(element);
    }

    void holdThroughAnInsertion(KeySym modifier) {
        startHook();
        build(Editing::none);
        const auto element = prepare("line", "yo :smile", "yo :smile");
        ASSERT_TRUE(element);
        Fingers fingers;
        fingers.down(modifier);
        EXPECT_EQ(insert(&smile, "smile", element), true) << testing::PrintToString(attempts());
        EXPECT_TRUE(waitUntil(pump, [&] { return readText(element) == "yo 😄"; }))
            << readText(element);
        EXPECT_TRUE(fingers.isDown(modifier)) << "the user's modifier is pressed again after ours";
        fingers.up(modifier);
        std::vector<std::string> down;
        EXPECT_TRUE(waitUntil(
            pump, [&] { return (down = e2e::keysDownOnEveryKeyboard()).empty(); },
            std::chrono::seconds{2}))
            << "left down: " << (down.empty() ? "" : down.front());
        fingers.tap(XK_x);
        EXPECT_TRUE(waitUntil(pump, [&] { return readText(element) == "yo 😄x"; }))
            << readText(element);
    }

    NotificationHub hub;
    std::unique_ptr<KeystrokeMonitor> monitor;
};

// A Shift held from before the insertion and let go inside the burst still makes its letter a
// capital, though our keys release it around each of theirs.
TEST_P(HeldKeysDesktopTest, ABurstDuringTheBackspacesFollowsTheEmoji) {
    startHook();
    const auto text = insertTypingMeanwhile(
        Editing::none,
        [&](const AccessibilityElementRef &field) {
            return readText(field) != "yo :smile"; // the first BackSpace is in
        },
        true);
    EXPECT_EQ(text, "yo 😄Xyz");
    EXPECT_EQ(attempts(), (std::vector<std::string>{"attempt I4 O1"}));
}

TEST_P(HeldKeysDesktopTest, ABurstOnTheSelectedTriggerFollowsTheEmoji) {
    startHook();
    const auto text =
        insertTypingMeanwhile(Editing::rangeOnly, [&](const AccessibilityElementRef &field) {
            const auto selection = field->selectedTextRange();
            return selection && selection->length > 0; // the trigger is selected for typing over
        });
    EXPECT_EQ(text, "yo 😄xyz");
    EXPECT_EQ(attempts(), (std::vector<std::string>{"attempt I2 O1"}));
}

// A modifier held through a whole insertion by keys and let go after it: our keys release it
// around theirs (with Ctrl a BackSpace would delete a word), the user's keyboard still counting as
// theirs while it is held, and press it back on XTEST, where it stays down after the user's
// keyboard lets go, until the hook lets go of it too.
TEST_P(HeldKeysDesktopTest, AShiftHeldThroughTheInsertionIsUpEverywhereOnceLetGo) {
    holdThroughAnInsertion(XK_Shift_L);
}

TEST_P(HeldKeysDesktopTest, ACtrlHeldThroughTheInsertionIsUpEverywhereOnceLetGo) {
    holdThroughAnInsertion(XK_Control_L);
}

INSTANTIATE_TEST_SUITE_P(Toolkits, HeldKeysDesktopTest, testing::Values(kQt, kGtk),
                         [](const auto &info) { return info.param.name; });

// Far from the start of a field the offsets are counted in a window of the text before the caret. A
// toolkit counting code points gets an astral character right at that window's first place: the
// caret moves with each edit of the write, and a window that moved with it would put the delete one
// character late.
TEST_P(InsertionDesktopTest, CountsOffsetsRightWithAnAstralCharacterAtTheEdgeOfALongText) {
    build();
    const std::string before = std::string(14, 'x') + "😄" + std::string(506, 'y') + " :smi";
    const auto element = prepare("line", before, before);
    ASSERT_TRUE(element);
    EXPECT_EQ(insert(&thumbs, "smi", element), true);
    EXPECT_EQ(readText(element), before.substr(0, before.size() - 4) + "👍");
    EXPECT_EQ(attempts(), (std::vector<std::string>{"attempt I1 O1"}));
}

TEST_P(InsertionDesktopTest, RemovalLeavesTheFieldAsBeforeTheTrigger) {
    build();
    const auto element = prepare("line", "keep this :smi", "keep this :smi");
    ASSERT_TRUE(element);
    EXPECT_EQ(insert(nullptr, "smi", element), true);
    EXPECT_EQ(readText(element), "keep this ");
    EXPECT_EQ(usage.records, 0);
}

INSTANTIATE_TEST_SUITE_P(Toolkits, InsertionDesktopTest, testing::Values(kQt, kGtk),
                         [](const auto &info) { return info.param.name; });

// The whole keyboard mapping, as `xmodmap -pke` lists it.
std::vector<KeySym> keyboardMapping(Display *display) {
    int minimum = 0, maximum = 0;
    XDisplayKeycodes(display, &minimum, &maximum);
    int perCode = 0;
    KeySym *map = XGetKeyboardMapping(display, static_cast<KeyCode>(minimum), maximum - minimum + 1,
                                      &perCode);
    std::vector<KeySym> out(map,
                            map + static_cast<std::ptrdiff_t>(maximum - minimum + 1) * perCode);
    XFree(map);
    return out;
}

// A run killed while a keycode is remapped for typing leaves that mapping behind; the next start of
// the synthesiser puts the keymap back as it was.
// A page whose text cannot be read, where the trigger is known from the keys alone: a second window
// of the same process takes the keyboard (a popup, a second browser window). The BackSpaces and the
// emoji go only to the window the trigger was typed in: nothing reaches the second window's field,
// and the insertion is not reported as done. Limited to that second window, the same keys do
// their work there.
class KeysOnlyDesktopTest : public InsertionDesktopTest {
protected:
    // No field can be read; the frontmost process hides its page.
    struct HiddenPage final : FocusedTextEditingTargetProviding {
        std::unique_ptr<AccessibilityTextEditingTarget> focusedTarget() override { return nullptr; }
        std::optional<std::int32_t> hiddenPageProcess() override { return process; }
        std::int32_t process = 0;
    };

    DirectReplacementResult replaceFromTheKeys(std::string_view trigger) {
        std::packaged_task<DirectReplacementResult()> task(
            [&] { return keysOnlyReplacer.replace(trigger, "😄", std::nullopt, TriggerTextEvidence::capturedKeystrokes,
                                                  stop.get_token()); });
        auto result = task.get_future();
        std::thread worker(std::move(task));
        waitUntil(pump, [&] { return result.wait_for(std::chrono::seconds{0}) == std::future_status::ready; });
        worker.join();
        return result.get();
    }

    HiddenPage page;
    KeysOnlyWindow keysOnly;
    std::optional<std::uint64_t> secondWindow_;
    std::stop_source stop;
    RevalidatedSelectionTyper pageTyper{page, pacing, [this](std::string_view t) { return keys.postText(t); }};
    VerifiedTextReplacer keysOnlyReplacer{{page, keys, pageTyper, log, pacing, clock, &keysOnly}};
};

TEST_P(KeysOnlyDesktopTest, KeysGoOnlyToTheWindowTheTriggerWasTypedIn) {
    page.process = pid();
    ASSERT_TRUE(prepare("line", "hi :aft", "hi :aft"));
    std::optional<std::uint64_t> pageWindow;
    ASSERT_TRUE(waitUntil(pump, [&] { return (pageWindow = workspace.keyboardFocusWindow()).has_value(); }));
    command("open second");
    std::optional<std::uint64_t> secondWindow;
    ASSERT_TRUE(waitUntil(pump, [&] {
        secondWindow = workspace.keyboardFocusWindow();
        const auto front = workspace.frontmostApplication();
        return secondWindow && secondWindow != pageWindow && front && front->processIdentifier == pid();
    })) << "the second window never took the keyboard";
    const auto draft = prepare("second", "my draft", "my draft");
    ASSERT_TRUE(draft);

    keysOnly.set(pageWindow);
    EXPECT_EQ(replaceFromTheKeys(":aft"), DirectReplacementResult::aborted);
    EXPECT_EQ(readText(draft), "my draft"); // every key was refused before it was posted
    EXPECT_EQ(attempts(), (std::vector<std::string>{"attempt I5 O2", "stop X4"}));

    // The same keys limited to the window that has the keyboard.
    keysOnly.set(secondWindow);
    EXPECT_EQ(replaceFromTheKeys(":aft"), DirectReplacementResult::dispatched);
    ASSERT_TRUE(waitUntil(pump, [&] { return readText(draft) == "my d😄"; })) << readText(draft);
    Fingers fingers;
    fingers.tap(XK_x);
    EXPECT_TRUE(waitUntil(pump, [&] { return readText(draft) == "my d😄x"; })) << readText(draft);
    EXPECT_FALSE(fingers.isDown(XK_BackSpace));
    EXPECT_FALSE(fingers.isDown(XK_x));
}

// The second window takes the keyboard while the run goes on: asked to come up at once, or a little
// later, as a popup may at any moment after Return (here the earlier rounds end with the trigger
// whole, the later ones with the emoji). Each time the second window's field gets no key, and the
// page holds the emoji or the trigger whole, as the result says; typing goes on there afterwards
// and no key is left down. Qt sends keys to a window it asked to make active as soon as it asked,
// before the window manager moves the focus: the run watches for such requests too.
TEST_P(KeysOnlyDesktopTest, AnotherWindowTakingTheKeyboardDuringTheRunGetsNoKey) {
    page.process = pid();
    AccessibilityElementRef line;
    for (const auto delay : {0, 5, 10, 20, 40}) {
        SCOPED_TRACE("second window asked for " + std::to_string(delay) + " ms into the run");
        command("activate");
        line = prepare("line", "hi :aft", "hi :aft");
        ASSERT_TRUE(line);
        std::optional<std::uint64_t> pageWindow;
        ASSERT_TRUE(waitUntil(pump, [&] {
            pageWindow = workspace.keyboardFocusWindow();
            return pageWindow && pageWindow != secondWindow_;
        }));
        command("set second my draft");
        keysOnly.set(pageWindow);
        std::packaged_task<DirectReplacementResult()> task([&] {
            return keysOnlyReplacer.replace(":aft", "😄", std::nullopt,
                                            TriggerTextEvidence::capturedKeystrokes,
                                            stop.get_token());
        });
        auto result = task.get_future();
        std::thread worker(std::move(task));
        const auto sendAt = std::chrono::steady_clock::now() + std::chrono::milliseconds{delay};
        waitUntil(pump, [&] { return std::chrono::steady_clock::now() >= sendAt; });
        target->send("open second");
        waitUntil(pump, [&] {
            return result.wait_for(std::chrono::seconds{0}) == std::future_status::ready;
        });
        worker.join();
        ASSERT_TRUE(waitUntil(pump, [&] { return target->sawLine("OK open second"); }));
        ASSERT_TRUE(waitUntil(pump, [&] {
            secondWindow_ = workspace.keyboardFocusWindow();
            return secondWindow_ && secondWindow_ != pageWindow;
        })) << "the second window never took the keyboard";
        AccessibilityElementRef draft;
        ASSERT_TRUE(waitUntil(pump, [&] {
            draft = platform.focusedElement(pid());
            return draft && !draft->isSame(*line);
        })) << "the second window's field never had the focus";
        const bool dispatched = result.get() == DirectReplacementResult::dispatched;
        const auto expected = dispatched ? "hi 😄" : "hi :aft";
        EXPECT_TRUE(waitUntil(pump, [&] { return readText(line) == expected; })) << readText(line);
        std::this_thread::sleep_for(std::chrono::milliseconds{100}); // a late key would show now
        EXPECT_EQ(readText(draft), "my draft");
        EXPECT_EQ(readText(line), expected);
    }
    // Back in the page, typing goes on after what it holds.
    command("activate");
    command("focus line");
    const auto shown = readText(line);
    ASSERT_TRUE(waitUntil(pump, [&] { return workspace.keyboardFocusWindow() != secondWindow_; }));
    e2e::HardwareKeyboard keyboard;
    EXPECT_EQ(e2e::typeOnAfterInsertion(
                  keyboard, shown, [&] { return std::optional(readText(line)); },
                  [&](const auto &done, auto patience) { return waitUntil(pump, done, patience); }),
              "");
}

// Only the Qt target opens a second window.
INSTANTIATE_TEST_SUITE_P(Toolkits, KeysOnlyDesktopTest, testing::Values(kQt),
                         [](const auto &info) { return info.param.name; });

// Two windows of our own, and another client that moves the keyboard focus between them as fast
// as the server lets it (as a browser focusing its popup may at any moment), or asks for another
// window to be made active as an application does. Counts the key presses each window got.
class TwoWindows {
public:
    TwoWindows() : display_(XOpenDisplay(nullptr)), mover_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr || mover_ == nullptr) {
            return;
        }
        x11::installErrorHandlers();
        moverErrors_ = std::make_unique<x11::ErrorTrap>(mover_);
        windows_ = {makeWindow(60), makeWindow(420)};
        int mapped = 0;
        while (mapped < 2) {
            XEvent event;
            XNextEvent(display_, &event);
            mapped += event.type == MapNotify ? 1 : 0;
        }
    }
    ~TwoWindows() {
        stop();
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
        if (mover_ != nullptr) {
            moverErrors_.reset();
            XCloseDisplay(mover_);
        }
    }
    TwoWindows(const TwoWindows &) = delete;
    TwoWindows &operator=(const TwoWindows &) = delete;

    [[nodiscard]] bool isShown() const { return windows_[0] != 0; }
    [[nodiscard]] std::uint64_t first() const { return windows_[0]; }

    // Gives the first window the keyboard and waits until it has it.
    bool focusFirst() {
        XSetInputFocus(mover_, windows_[0], RevertToParent, CurrentTime);
        return waitUntil([] {},
                         [&] {
                             Window focus = 0;
                             int revert = 0;
                             XGetInputFocus(mover_, &focus, &revert);
                             return focus == windows_[0];
                         });
    }
    // The request on the root window to make another window active, as an application sends it:
    // for a window the window manager does not manage (not shown yet), so the focus stays where it
    // is.
    void askToActivateAnother() {
        const Window unshown = XCreateSimpleWindow(mover_, DefaultRootWindow(mover_), 0, 0, 10, 10,
                                                   0, 0, WhitePixel(mover_, 0));
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = unshown;
        event.xclient.message_type = XInternAtom(mover_, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1; // from an application
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(mover_, DefaultRootWindow(mover_), False,
                   SubstructureNotifyMask | SubstructureRedirectMask, &event);
        XSync(mover_, False);
    }

    void start() {
        moverThread_ = std::thread([this] {
            for (std::size_t turn = 0; !stopping_; ++turn) {
                XSetInputFocus(mover_, windows_[turn % 2], RevertToParent, CurrentTime);
                XSync(mover_, False);
                ++moves_;
                // Often enough to fall between a check and its key many times over, rarely
                // enough that the window manager keeps up.
                std::this_thread::sleep_for(std::chrono::microseconds{200});
            }
        });
    }
    void stop() {
        stopping_ = true;
        if (moverThread_.joinable()) {
            moverThread_.join();
        }
    }
    [[nodiscard]] int moves() const { return moves_; }
    // The presses each window got so far: the first's, the second's.
    [[nodiscard]] std::pair<int, int> presses() {
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == KeyPress) {
                (event.xkey.window == windows_[0] ? presses_.first : presses_.second) += 1;
            }
        }
        return presses_;
    }

private:
    Window makeWindow(int x) {
        const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, 300,
                                                  300, 200, 0, 0, WhitePixel(display_, 0));
        XSelectInput(display_, window, KeyPressMask | StructureNotifyMask);
        XMapWindow(display_, window);
        XSync(display_, False);
        return window;
    }

    Display *display_;
    Display *mover_;
    std::unique_ptr<x11::ErrorTrap> moverErrors_; // a move to a window not viewable yet
    std::array<Window, 2> windows_{};
    std::thread moverThread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> moves_{0};
    std::pair<int, int> presses_{0, 0};
};

// The focus moves between two windows all the time; the synthesiser's keys are limited to the
// first. Whatever it posted reached that window, none the other: the check of the focus and the
// keys it allowed are never split by the client moving it. A whole replacement run (two BackSpaces
// and a character typed through a remapped key) reaches the first window whole, or not at all.
TEST(KeystrokeSynthesizerDesktop, KeysGoOnlyToTheWindowTheirFocusCheckFound) {
    if (!hasDesktop()) {
        GTEST_SKIP() << "needs the desktop of tests/e2e/desktop/start-desktop.sh";
    }
    TwoWindows windows;
    ASSERT_TRUE(windows.isShown());
    SystemClock clock;
    SyntheticKeyLedger ledger{clock};
    X11KeystrokeSynthesizer keys{ledger};
    keys.expectFocusedWindow(windows.first());
    windows.start();
    // A moment between the keys lets the other client in, as the reads of a field between two
    // keys of a run do.
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds{1}); };
    int posted = 0;
    for (int i = 0; i < 60; ++i) {
        posted += keys.postKey(SyntheticKey::leftArrow, false) ? 1 : 0;
        pause();
    }
    int runs = 0;
    for (int i = 0; i < 4; ++i) {
        runs += keys.postDeletionsAndText(2, "\xC3\xA9", clock.uptime()) ? 1 : 0;
        pause();
    }
    windows.stop();
    keys.expectFocusedWindow(0);
    const auto [first, second] = windows.presses();
    EXPECT_EQ(second, 0) << "keys reached the window their check did not find";
    EXPECT_EQ(first, posted + 3 * runs);
    EXPECT_GT(windows.moves(), 100) << "the focus hardly moved";
    EXPECT_GT(keys.focusRefusals(), 0) << "the focus never stood on the second window at a check";
    EXPECT_GT(posted, 0) << "the focus never stood on the first window at a check";
    Fingers fingers;
    EXPECT_FALSE(fingers.isDown(XK_Left) || fingers.isDown(XK_BackSpace)) << "a key is left down";
}

// An application that asked for another of its windows to be made active may send its keys there
// at once, before the window manager moves the focus (Qt does). Once the request was seen, the run
// posts no key more, though the focus still stands on its window; the next run posts again.
TEST(KeystrokeSynthesizerDesktop, ARunPostsNoKeyOnceAnotherWindowAskedToBeActive) {
    if (!hasDesktop()) {
        GTEST_SKIP() << "needs the desktop of tests/e2e/desktop/start-desktop.sh";
    }
    TwoWindows windows;
    ASSERT_TRUE(windows.isShown());
    ASSERT_TRUE(windows.focusFirst());
    SystemClock clock;
    SyntheticKeyLedger ledger{clock};
    X11KeystrokeSynthesizer keys{ledger};
    keys.expectFocusedWindow(windows.first());
    EXPECT_TRUE(keys.postKey(SyntheticKey::leftArrow, false));
    windows.askToActivateAnother();
    EXPECT_FALSE(keys.postKey(SyntheticKey::leftArrow, false));
    EXPECT_TRUE(windows.focusFirst()) << "the focus moved";
    keys.expectFocusedWindow(0);
    keys.expectFocusedWindow(windows.first());
    EXPECT_TRUE(keys.postKey(SyntheticKey::leftArrow, false));
    keys.expectFocusedWindow(0);
    EXPECT_EQ(windows.presses(), (std::pair<int, int>{2, 0}));
}

TEST(KeystrokeSynthesizerDesktop, AStartRestoresTheKeymapARunKilledDuringTheHoldLeft) {
    if (!hasDesktop()) {
        GTEST_SKIP() << "needs the desktop of tests/e2e/desktop/start-desktop.sh";
    }
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const auto before = keyboardMapping(display);
    bool killedDuringTheHold = false;
    // The kill must land inside the hold; on a machine too slow to see the mapping in time, try
    // again.
    for (int attempt = 0; attempt < 3 && !killedDuringTheHold; ++attempt) {
        std::string helper = TAVLO_TYPING_HELPER;
        std::string text = "🫠";
        std::vector<char *> argv{helper.data(), text.data(), nullptr};
        pid_t typist = -1;
        ASSERT_EQ(posix_spawn(&typist, helper.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        const bool remapped = waitUntil([] {}, [&] { return keyboardMapping(display) != before; });
        ::kill(typist, SIGKILL);
        ::waitpid(typist, nullptr, 0);
        killedDuringTheHold = remapped && keyboardMapping(display) != before;
        if (!killedDuringTheHold) {
            X11KeystrokeSynthesizer::restoreMappingsOfAnEarlierRun();
        }
    }
    ASSERT_TRUE(killedDuringTheHold);
    {
        SystemClock clock;
        SyntheticKeyLedger ledger{clock};
        const X11KeystrokeSynthesizer started{ledger};
    }
    EXPECT_EQ(keyboardMapping(display), before);
    XCloseDisplay(display);
}

// An application nobody here wrote: the GTK 3 widget gallery. The user tabs to its first entry,
// types a trigger from the keyboard, and the emoji replaces it.
class WidgetFactoryTest : public testing::Test {
protected:
    void SetUp() override {
        if (!hasDesktop() || std::system("command -v gtk3-widget-factory >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "needs the desktop and gtk3-widget-factory (gtk-3-examples)";
        }
        ASSERT_TRUE(platform.isAvailable());
        application = std::make_unique<TargetProcess>("/usr/bin/gtk3-widget-factory");
        ASSERT_TRUE(waitUntil(pump, [] {
            return std::system("xdotool search --onlyvisible --class gtk3-widget-factory windowactivate --sync "
                               ">/dev/null 2>&1") == 0;
        }));
    }

    SystemClock clock;
    PumpedMainQueue queue;
    DebugLog log{clock};
    AtspiAccessibility platform;
    SystemWorkspace workspace{queue};
    SyntheticKeyLedger ledger{clock};
    CountingUsage usage;
    EmojiAvailability availability;
    std::unique_ptr<TargetProcess> application;
    std::function<void()> pump = [this] {
        AtspiAccessibility::processPendingEvents();
        queue.runDue();
    };
};

TEST_F(WidgetFactoryTest, ReplacesATriggerTypedIntoItsEntry) {
    e2e::HardwareKeyboard keyboard;
    ASSERT_TRUE(keyboard.isAvailable());
    const auto pid = static_cast<std::int32_t>(application->pid());
    AccessibilityElementRef field;
    for (int tab = 0; tab < 60 && !field; ++tab) {
        waitUntil(pump, [&] { return false; }, std::chrono::milliseconds{60});
        const auto focused = platform.focusedElement(pid);
        if (focused && focused->role() == "AXTextField" && focused->isAttributeSettable("AXValue") == true &&
            focused->value()) {
            field = focused;
            break;
        }
        keyboard.press(XK_Tab);
    }
    ASSERT_TRUE(field) << "no entry reached with Tab";
    keyboard.press(XK_End);
    keyboard.type(" hi :smi");
    std::string before;
    ASSERT_TRUE(waitUntil(pump, [&] {
        const auto text = field->value().value_or("");
        before = text;
        return text.ends_with(" hi :smi");
    })) << before;
    const auto expected = before.substr(0, before.size() - 4) + "😄";

    SystemEmojiInsertion stack({platform, [&] { return workspace.frontmostApplication(); }, queue, clock, log, ledger,
                                usage, [&]() -> const EmojiAvailability & { return availability; },
                                [] { return SkinTonePreference::none; }, [] { return std::string(":"); }, {}});
    const Emoji smile("1F604", "😄", "grinning face with smiling eyes");
    std::optional<bool> done;
    stack.inserting().insert(&smile, "smi", std::nullopt, FocusedElementIdentity{pid, field->identityHash(), field},
                             TriggerTextEvidence::accessibility, [&](bool ok) { done = ok; });
    ASSERT_TRUE(waitUntil(pump, [&] { return done.has_value(); }));
    EXPECT_EQ(done, true);
    EXPECT_EQ(field->value(), expected);
}

} // namespace
} // namespace tavlo
