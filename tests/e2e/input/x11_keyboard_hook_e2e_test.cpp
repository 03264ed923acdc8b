// The X11 keyboard hook on its own, against the end-to-end desktop and a private X server: what happens
// to grabbed keys when the hook stops, and to the program when its display goes away.
#include "accessibility/accessibility_element.h"
#include "debug_log/debug_log.h"
#include "foundation/clock.h"
#include "foundation/notification_hub.h"
#include "input/event_tap_host.h"
#include "input/event_tap_recovery_scheduler.h"
#include "input/keystroke_monitor.h"
#include "platform/linux/atspi/atspi_accessibility.h"
#include "platform/linux/x11/x11_keyboard_hook.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

// Xlib's macros (None, Bool, Status) stay out of everything above.
#include "e2e/input/input_desktop.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

bool pumpUntil(e2e::PumpedQueue &queue, const std::function<bool()> &done, std::chrono::milliseconds limit = 5s) {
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
    ASSERT_TRUE(pumpUntil(queue, [&] { return target.sawLine("READY"); }, 10s));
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
                // Holds the first Left (and with it the frozen keyboard) until the hook is stopping.
                firstHeld = true;
                changed.notify_all();
                changed.wait(lock, [&] { return release; });
            }
            return EventDisposition::consume;
        },
        [] {});
    ASSERT_TRUE(pumpUntil(queue, [&] { return host->isInstalled(); }));
    host->setSwallowedKeys({{keys.leftArrow, 0}});
    pumpUntil(queue, [] { return false; }, 300ms); // the grab takes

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

// A display that goes away costs the hook its connection, never the program its life: the monitor
// hears "connection lost" and schedules a restart.
TEST(X11KeyboardHook, LostDisplayIsReportedAndTheProgramLives) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "needs the end-to-end desktop";
    }
    const std::string mainDisplay = std::getenv("DISPLAY");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    std::vector<std::string> arguments{"Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp"};
    std::vector<char *> argv;
    for (auto &argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t server = 0;
    ASSERT_EQ(posix_spawnp(&server, "Xvfb", &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    char number[16] = {};
    const auto length = ::read(ready[0], number, sizeof number - 1);
    ::close(ready[0]);
    ASSERT_GT(length, 0);
    const std::string privateDisplay = ":" + std::string(number, static_cast<std::size_t>(length - 1));
    ::setenv("DISPLAY", privateDisplay.c_str(), 1);
    // The server announces its number before it takes connections: wait until it does.
    Display *probe = nullptr;
    for (int attempt = 0; attempt < 200 && probe == nullptr; ++attempt) {
        probe = XOpenDisplay(nullptr);
        if (probe == nullptr) {
            std::this_thread::sleep_for(10ms);
        }
    }
    ASSERT_NE(probe, nullptr);
    XCloseDisplay(probe);

    e2e::PumpedQueue queue;
    SystemClock clock;
    DebugLog log{clock};
    NotificationHub hub;
    {
        KeystrokeMonitor monitor({makeSystemEventTapHost(), std::make_unique<SystemEventTapRecoveryScheduler>(queue),
                                  [] { return true; }, queue, clock, hub, log, nullptr});
        const auto logged = [&](std::string_view name) {
            for (const auto &event : log.snapshot()) {
                if (event.name == name) {
                    return true;
                }
            }
            return false;
        };
        pumpUntil(queue, [] { return false; }, 500ms); // the hook opens its connection
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
        ASSERT_TRUE(pumpUntil(queue, [&] { return monitor.tapDisableCount() == 1; }));
        EXPECT_TRUE(logged("tap.disabled")) << [&] {
            std::string names;
            for (const auto &event : log.snapshot()) {
                names += event.name + " ";
            }
            return names;
        }();
        for (const auto &event : log.snapshot()) {
            if (event.name == "tap.disabled") {
                EXPECT_EQ(event.fields.front().value, "connection lost");
            }
        }
        EXPECT_TRUE(monitor.isMonitoringRequested());
    }
    ::setenv("DISPLAY", mainDisplay.c_str(), 1);
}

} // namespace
} // namespace tavlo
