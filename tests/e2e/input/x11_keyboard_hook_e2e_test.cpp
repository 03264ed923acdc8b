// The X11 keyboard hook on its own, against the end-to-end desktop and a private X server: what
// happens to grabbed keys when the hook stops, and to the program when its display goes away.
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "accessibility/accessibility_element.h"
#include "debug_log/debug_log.h"
#include "foundation/clock.h"
#include "foundation/notification_hub.h"
#include "input/event_tap_host.h"
#include "input/event_tap_recovery_scheduler.h"
#include "input/keystroke_monitor.h"
#include "platform/linux/atspi/atspi_accessibility.h"
#include "platform/linux/x11/x11_keyboard_hook.h"

// Xlib's macros (None, Bool, Status) stay out of everything above.
#include "e2e/input/input_desktop.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

bool pumpUntil(e2e::PumpedQueue &queue, const std::function<bool()> &done,
               std::chrono::milliseconds limit = 5s) {
    return waitUntil(
        [&] {
            AtspiAccessibility::processPendingEvents();
            queue.runDue();
        },
        done, limit);
}

// A grabbed key the hook holds back while it is being stopped is not lost: the application gets it.
TEST(X11KeyboardHook, KeysStillFrozenWhenTheHookStopsReachTheApplication) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "needs the end-to-end desktop";
    }
    e2e::HardwareKeyboard keyboard;
    ASSERT_TRUE(keyboard.isAvailable());
    e2e::PumpedQueue queue;
    AtspiAccessibility platform;
    e2e::Target target(TAVLO_TARGET_QT);
    ASSERT_TRUE(pumpUntil(
        queue, [&] { return target.sawLine("READY"); }, 10s));
    target.send("set line abc");
    ASSERT_TRUE(pumpUntil(queue, [&] { return target.sawLine("OK set line abc"); }));
    const auto pid = static_cast<std::int32_t>(target.pid());
    const auto caret = [&]() -> std::optional<std::int64_t> {
        const auto element = platform.focusedElement(pid);
        const auto location = element ? caretLocation(*element) : std::nullopt;
        return location ? std::optional<std::int64_t>(location->index) : std::nullopt;
    };
    ASSERT_TRUE(pumpUntil(queue, [&] { return caret() == 3; })) << "caret " << caret().value_or(-1);

    std::mutex mutex;
    std::condition_variable changed;
    bool firstHeld = false;
    bool release = false;
    int grabbedKeys = 0;
    auto host = makeSystemEventTapHost();
    const KeyCodeMap keys;
    host->start(
        [&](const TapEvent &event) {
            if (event.type != TapEventType::grabbedKeyDown) {
                return EventDisposition::forward;
            }
            std::unique_lock lock(mutex);
            if (++grabbedKeys == 1) {
                // Holds the first Left (and with it the frozen keyboard) until the hook is
                // stopping.
                firstHeld = true;
                changed.notify_all();
                changed.wait(lock, [&] { return release; });
            }
            return EventDisposition::consume;
        },
        [] {});
    ASSERT_TRUE(pumpUntil(queue, [&] { return host->isInstalled(); }));
    host->setSwallowedKeys({{keys.leftArrow, 0}}, {});
    pumpUntil(
        queue, [] { return false; }, 300ms); // the grab takes

    keyboard.press(XK_Left);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return firstHeld; }));
    }
    keyboard.press(XK_Left); // frozen behind the first
    host->stop();
    {
        const std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    host->stopAndJoin();
    EXPECT_TRUE(pumpUntil(queue, [&] { return caret() == 2; })) << "caret " << caret().value_or(-1);
    EXPECT_EQ(grabbedKeys, 1);
}

// Compose on the right Alt key, which does not repeat and types nothing itself: the hook still
// reports it, so the keys alone never count the letters it joins as the user's text.
TEST(X11KeyboardHook, ComposeOnAKeyThatDoesNotRepeatIsReported) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "needs the end-to-end desktop";
    }
    e2e::HardwareKeyboard keyboard;
    ASSERT_TRUE(keyboard.isAvailable());
    e2e::PumpedQueue queue;
    ASSERT_EQ(std::system("setxkbmap -option compose:ralt"), 0);
    struct RestoreKeymap {
        ~RestoreKeymap() { (void)std::system("setxkbmap -option ''"); }
    } restore;
    std::mutex mutex;
    std::vector<TapEvent> reported;
    auto host = makeSystemEventTapHost();
    host->start(
        [&](const TapEvent &event) {
            if (event.type == TapEventType::keyDown) {
                const std::lock_guard lock(mutex);
                reported.push_back(event);
            }
            return EventDisposition::forward;
        },
        [] {});
    ASSERT_TRUE(pumpUntil(queue, [&] { return host->isInstalled(); }));
    pumpUntil(
        queue, [] { return false; }, 300ms); // the hook reads the new keymap
    keyboard.press(XK_Multi_key);
    keyboard.press(XK_o);
    const auto seen = [&] {
        const std::lock_guard lock(mutex);
        return reported.size() >= 2;
    };
    EXPECT_TRUE(pumpUntil(queue, seen, 5s));
    host->stopAndJoin();
    const std::lock_guard lock(mutex);
    ASSERT_GE(reported.size(), 2u);
    EXPECT_TRUE(reported[0].characters.empty());
    EXPECT_EQ(reported[1].characters, "o");
}

// The keys that type the trigger character are grabbed at the level that types it, wherever the
// layout puts it (AltGr and q for "@" and Shift and the period key for ":" in German, Shift and the
// semicolon key in English), from the hook's own keymap and after a change of layout; the key's
// other levels are not grabbed. Each key goes on.
TEST(X11KeyboardHook, TheKeysOfTheTriggerCharacterAreGrabbedAtTheirLevel) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "needs the end-to-end desktop";
    }
    e2e::HardwareKeyboard keyboard;
    ASSERT_TRUE(keyboard.isAvailable());
    e2e::PumpedQueue queue;
    ASSERT_EQ(std::system("setxkbmap -layout de"), 0);
    struct RestoreKeymap {
        ~RestoreKeymap() { (void)std::system("setxkbmap -layout us"); }
    } restore;
    std::mutex mutex;
    std::vector<std::string> reported; // "grabbed @", "passed q"
    auto host = makeSystemEventTapHost();
    host->start(
        [&](const TapEvent &event) {
            if (event.type == TapEventType::keyDown || event.type == TapEventType::grabbedKeyDown) {
                const std::lock_guard lock(mutex);
                const bool grabbed = event.type == TapEventType::grabbedKeyDown;
                reported.push_back((grabbed ? "grabbed " : "passed ") + event.characters);
            }
            return EventDisposition::forward;
        },
        [] {});
    ASSERT_TRUE(pumpUntil(queue, [&] { return host->isInstalled(); }));
    const auto settle = [&] {
        pumpUntil(
            queue, [] { return false; }, 300ms);
    };
    const auto typed = [&](std::size_t count) {
        return pumpUntil(queue, [&] {
            const std::lock_guard lock(mutex);
            return reported.size() >= count;
        });
    };
    host->setSwallowedKeys({}, "@");
    settle();
    keyboard.chord(XK_q, {XK_ISO_Level3_Shift});
    keyboard.press(XK_q);
    EXPECT_TRUE(typed(2));
    host->setSwallowedKeys({}, ":");
    settle();
    keyboard.chord(XK_period, {XK_Shift_L});
    keyboard.press(XK_period);
    EXPECT_TRUE(typed(4));
    ASSERT_EQ(std::system("setxkbmap -layout us"), 0);
    settle(); // the hook reads the new keymap
    e2e::HardwareKeyboard english; // a connection that knows the new keymap
    english.chord(XK_semicolon, {XK_Shift_L});
    english.chord(XK_period, {XK_Shift_L});
    EXPECT_TRUE(typed(6));
    host->stopAndJoin();
    const std::lock_guard lock(mutex);
    EXPECT_EQ(reported, (std::vector<std::string>{"grabbed @", "passed q", "grabbed :", "passed .",
                                                  "grabbed :", "passed >"}));
    EXPECT_FALSE(english.isDown(XK_period) || english.isDown(XK_q) || english.isDown(XK_Shift_L))
        << "a key is left down";
}

// Another client grabs the whole keyboard (a prompt over the focused application): the keys it
// takes are reported as that client's, a grabbed trigger key among them; before and after it, and
// for the trigger key our own grab takes, no key is.
TEST(X11KeyboardHook, KeysAnotherClientsGrabTakesAreReportedAsItsOnly) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "needs the end-to-end desktop";
    }
    e2e::HardwareKeyboard keyboard;
    ASSERT_TRUE(keyboard.isAvailable());
    e2e::PumpedQueue queue;
    e2e::Target target(TAVLO_TARGET_QT); // a focused window, as the program always has one
    ASSERT_TRUE(pumpUntil(
        queue, [&] { return target.sawLine("READY"); }, 10s));
    std::mutex mutex;
    std::vector<std::string> reported; // "a", "grabbed :", "other b"
    auto host = makeSystemEventTapHost();
    host->start(
        [&](const TapEvent &event) {
            if (event.type == TapEventType::keyDown || event.type == TapEventType::grabbedKeyDown) {
                const std::lock_guard lock(mutex);
                reported.push_back((event.toOtherClient                          ? "other "
                                    : event.type == TapEventType::grabbedKeyDown ? "grabbed "
                                                                                 : "") +
                                   event.characters);
            }
            return EventDisposition::forward;
        },
        [] {});
    ASSERT_TRUE(pumpUntil(queue, [&] { return host->isInstalled(); }));
    host->setSwallowedKeys({}, ":");
    const auto settle = [&] {
        pumpUntil(
            queue, [] { return false; }, 300ms);
    };
    const auto typed = [&](std::size_t count) {
        return pumpUntil(queue, [&] {
            const std::lock_guard lock(mutex);
            return reported.size() >= count;
        });
    };
    settle();
    keyboard.press(XK_a);
    keyboard.press(XK_semicolon, true);
    ASSERT_TRUE(typed(2));

    Display *prompt = XOpenDisplay(nullptr);
    ASSERT_NE(prompt, nullptr);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window window =
        XCreateWindow(prompt, DefaultRootWindow(prompt), 0, 0, 10, 10, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapWindow(prompt, window);
    XSync(prompt, False);
    ASSERT_TRUE(pumpUntil(queue, [&] {
        return XGrabKeyboard(prompt, window, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
               GrabSuccess;
    }));
    XSync(prompt, False);
    settle();
    keyboard.press(XK_b);
    keyboard.press(XK_semicolon, true);
    keyboard.press(XK_c);
    ASSERT_TRUE(typed(5));
    XUngrabKeyboard(prompt, CurrentTime);
    XSync(prompt, False);
    settle();
    keyboard.press(XK_d);
    keyboard.press(XK_semicolon, true);
    ASSERT_TRUE(typed(7));

    // A grab on the window that has the focus shows that window no focus change (unless the
    // window manager moves the focus meanwhile): a trigger key our grab did not get tells.
    XSetInputFocus(prompt, window, RevertToPointerRoot, CurrentTime);
    XSync(prompt, False);
    settle();
    ASSERT_EQ(XGrabKeyboard(prompt, window, False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(prompt, False);
    settle();
    keyboard.press(XK_semicolon, true);
    keyboard.press(XK_f);
    ASSERT_TRUE(typed(9));
    XUngrabKeyboard(prompt, CurrentTime);
    XDestroyWindow(prompt, window);
    XCloseDisplay(prompt);
    host->stopAndJoin();
    const std::lock_guard lock(mutex);
    EXPECT_EQ(reported, (std::vector<std::string>{"a", "grabbed :", "other b", "other :", "other c",
                                                  "d", "grabbed :", "other :", "other f"}));
}

// An X server of the test's own, made the process's DISPLAY while it lives; the desktop's display
// comes back however the test ends. Other desktops start on this machine too, so the server picks
// a free display itself (-displayfd, as the desktop harness starts its own) and names it once it
// takes clients; its odd screen size tells it from any other server.
class PrivateServer {
public:
    static constexpr int kWidth = 641;
    static constexpr int kHeight = 479;

    PrivateServer() : savedDisplay_(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") {
        start();
    }
    ~PrivateServer() {
        kill();
        ::setenv("DISPLAY", savedDisplay_.c_str(), 1);
    }
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    [[nodiscard]] bool isReady() const { return failure_.empty(); }
    // Why it is not, for the failure message.
    [[nodiscard]] const std::string &failure() const { return failure_; }
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
    }

private:
    void start() {
        int ready[2];
        if (::pipe(ready) != 0) {
            failure_ = "no pipe";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        const auto screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
        std::vector<std::string> arguments{"Xvfb", "-displayfd", "3",         "-screen",
                                           "0",    screen,       "-nolisten", "tcp"};
        std::vector<char *> argv;
        for (auto &argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        const int spawnError = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        // The server may write its number and the newline apart: read up to the newline.
        std::string number;
        char part[16];
        while (spawnError == 0 && number.find('\n') == std::string::npos && number.size() < 16) {
            const auto length = ::read(ready[0], part, sizeof part);
            if (length < 0 && errno == EINTR) {
                continue;
            }
            if (length <= 0) {
                break;
            }
            number.append(part, static_cast<std::size_t>(length));
        }
        ::close(ready[0]);
        if (spawnError != 0) {
            pid_ = 0;
            failure_ = "Xvfb not started (" + std::to_string(spawnError) + ")";
            return;
        }
        if (number.empty() || number.back() != '\n') {
            failure_ = "no display number from Xvfb";
            return;
        }
        number.pop_back();
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        Display *display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            failure_ = "no connection to :" + number;
            return;
        }
        const bool own = DisplayWidth(display, DefaultScreen(display)) == kWidth &&
                         DisplayHeight(display, DefaultScreen(display)) == kHeight;
        XCloseDisplay(display);
        if (!own) {
            failure_ = ":" + number + " is another server";
        }
    }

    std::string savedDisplay_;
    pid_t pid_ = 0;
    std::string failure_;
};

// A display that goes away costs the hook its connection, never the program its life: the monitor
// hears "connection lost" and schedules a restart.
TEST(X11KeyboardHook, LostDisplayIsReportedAndTheProgramLives) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "needs the end-to-end desktop";
    }
    PrivateServer server;
    ASSERT_TRUE(server.isReady()) << server.failure();
    e2e::PumpedQueue queue;
    SystemClock clock;
    DebugLog log{clock};
    NotificationHub hub;
    auto host = makeSystemEventTapHost();
    const EventTapHost &hook = *host;
    KeystrokeMonitor monitor({std::move(host),
                              std::make_unique<SystemEventTapRecoveryScheduler>(queue),
                              [] { return true; }, queue, clock, hub, log, nullptr});
    const auto events = [&] {
        std::string names;
        for (const auto &event : log.snapshot()) {
            names += event.name +
                     (event.fields.empty() ? "" : "(" + event.fields.front().value + ")") + " ";
        }
        return names;
    };
    ASSERT_TRUE(pumpUntil(
        queue, [&] { return hook.isInstalled(); }, 10s))
        << events();
    // A loaded machine may fail the first creation and retry: count only what the lost display
    // does.
    const auto disabledBefore = monitor.tapDisableCount();
    server.kill();
    ASSERT_TRUE(pumpUntil(queue, [&] { return monitor.tapDisableCount() == disabledBefore + 1; }))
        << events();
    EXPECT_NE(events().find("tap.disabled(connection lost)"), std::string::npos) << events();
    EXPECT_TRUE(monitor.isMonitoringRequested());
}

} // namespace
} // namespace tavlo
