// Keystroke capture: how long a raw key event takes to reach the main thread's handler, and what one
// trigger detection over a 100-character text costs.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>

#include "debug_log/debug_log.h"
#include "foundation/clock.h"
#include "foundation/main_queue.h"
#include "foundation/notification_hub.h"
#include "foundation/text.h"
#include "foundation/user_defaults.h"
#include "input/command_shortcut_keys.h"
#include "input/emoji_trigger_detector.h"
#include "input/event_tap_host.h"
#include "input/keystroke_monitor.h"
#include "input/trigger_session.h"
#include "support/fake_accessibility_element.h"
#include "support/fake_accessibility_platform.h"
#include "support/fake_keystroke_monitor.h"
#include "support/fake_popover_manager.h"
#include "support/fake_restart_manager.h"
#include "support/fake_trigger_session_surroundings.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

#if defined(TAVLO_BENCH_X11)
#include "platform/linux/x11/x11_keyboard_hook.h"
#endif

namespace tavlo {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// The main thread's queue: tasks posted from the hook's thread wake the waiting main thread.
class BlockingMainQueue final : public MainQueue {
public:
    void post(std::function<void()> task) override {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        ready_.notify_one();
    }
    ScheduledTask postAfter(std::chrono::nanoseconds, std::function<void()> task) override {
        post(std::move(task));
        return {};
    }
    // Runs tasks until one of them sets `done`, or the wait times out.
    bool runUntil(const std::atomic<bool> &done, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done.load()) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                if (!ready_.wait_until(lock, deadline, [&] { return !tasks_.empty(); })) {
                    return false;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
};

class TimingDelegate final : public KeystrokeMonitorDelegate {
public:
    void handleKeyDown(const std::string &, KeyCode, ModifierFlags, KeyDestination) override {
        receivedAt = std::chrono::steady_clock::now();
        received = true;
    }
    void handleFlagsChanged(ModifierFlags) override {}
    void handleCapturePaused() override {}
    SteadyTime receivedAt;
    std::atomic<bool> received{false};
};

class NullRecovery final : public EventTapRecoveryScheduling {
public:
    void schedule(std::chrono::nanoseconds, std::function<void()>) override {}
    void cancel() override {}
};

// A hook whose events the benchmark injects on the worker thread; each carries its send time.
class InjectingBackend final : public EventTapBackend {
public:
    class InjectingTap final : public Tap {
    public:
        explicit InjectingTap(InjectingBackend &backend) : backend_(backend) {}
        void run(const std::function<EventDisposition(const TapEvent &)> &dispatch) override {
            std::unique_lock lock(backend_.mutex);
            backend_.installed = true;
            backend_.changed.notify_all();
            for (;;) {
                backend_.changed.wait(lock, [&] { return stopped_ || backend_.pending > 0; });
                if (stopped_) {
                    return;
                }
                --backend_.pending;
                lock.unlock();
                TapEvent event;
                event.keyCode = 38;
                event.characters = "a";
                backend_.sentAt = std::chrono::steady_clock::now();
                dispatch(event);
                lock.lock();
            }
        }
        void stop() override {
            const std::lock_guard lock(backend_.mutex);
            stopped_ = true;
            backend_.changed.notify_all();
        }
        void setSwallowedKeys(std::set<SwallowedKey>, std::string) override {}
        void setCapturePaused(bool) override {}

    private:
        InjectingBackend &backend_;
        bool stopped_ = false;
    };

    std::unique_ptr<Tap> create() override { return std::make_unique<InjectingTap>(*this); }
    void inject() {
        const std::lock_guard lock(mutex);
        ++pending;
        changed.notify_all();
    }
    void waitInstalled() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return installed; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    int pending = 0;
    bool installed = false;
    SteadyTime sentAt; // written on the worker before dispatch, read after the main thread got the key
};

// Hook thread -> swallow decision -> main queue -> delegate, with the hook's worker thread and locks.
void BM_KeyEventToMainThreadHandler(benchmark::State &state) {
    ManualClock clock;
    DebugLog log(clock);
    NotificationHub hub;
    BlockingMainQueue queue;
    auto backend = std::make_shared<InjectingBackend>();
    TimingDelegate delegate;
    KeystrokeMonitor monitor({std::make_unique<EventTapHost>(backend), std::make_unique<NullRecovery>(),
                              [] { return true; }, queue, clock, hub, log, nullptr});
    monitor.setDelegate(&delegate, std::make_shared<KeystrokeConsumptionSnapshot>());
    backend->waitInstalled();
    for (auto _ : state) {
        delegate.received = false;
        backend->inject();
        if (!queue.runUntil(delegate.received, std::chrono::milliseconds{1000})) {
            state.SkipWithError("key never reached the main thread");
            break;
        }
        const auto elapsed = std::chrono::duration<double>(delegate.receivedAt - backend->sentAt);
        state.SetIterationTime(elapsed.count());
    }
}
BENCHMARK(BM_KeyEventToMainThreadHandler)->UseManualTime()->Unit(benchmark::kMicrosecond);

#if defined(TAVLO_BENCH_X11)
// The same through the X server: a key from the server's keyboard device, the raw event on the hook's
// own connection, the keymap state, the monitor and the main queue. Needs a display (run it inside
// tests/e2e/desktop/start-desktop.sh).
void BM_X11RawKeyToMainThreadHandler(benchmark::State &state);
#endif

void BM_DetectTriggerIn100Characters(benchmark::State &state) {
    ManualClock clock;
    DebugLog log(clock);
    const EmojiTriggerDetector detector(log, ":");
    std::string text(93, 'x');
    for (std::size_t i = 8; i < text.size(); i += 9) {
        text[i] = ' ';
    }
    text += " :smile";
    for (auto _ : state) {
        auto result = detector.detect(text);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_DetectTriggerIn100Characters)->Unit(benchmark::kMicrosecond);

// One keystroke's detection work while a session is open in a field holding a million characters:
// the key-down, the debounced detection with its element reads, the detector runs and the snapshot.
// The field answers from memory, so what is measured is the session's own work per keystroke.
void BM_KeystrokeDetectionIn1MBField(benchmark::State &state) {
    constexpr std::int32_t kPid = 42;
    constexpr KeyCode kLetter = 38;
    ManualClock clock;
    ManualMainQueue queue{clock};
    DebugLog log(clock);
    NotificationHub hub;
    InMemoryUserDefaults defaults;
    FakeRestartManager restartManager;
    FakeCursorObserver cursorObserver;
    FakePopoverManager popover;
    FakeAnchorResolver anchorResolver;
    FakeFocusedElementProvider provider;
    FakeAccessibilityPlatform platform;
    CommandShortcutKeys shortcutKeys{[] { return CommandShortcutKeys::Layouts{}; }};
    platform.applications[kPid] = FakeAccessibilityElement::make(1, "AXApplication");
    auto field = FakeAccessibilityElement::make(7, "AXTextField");
    field->text = std::string(1'000'000, 'x') + " hi :smi";
    field->selection = TextRange{static_cast<std::int64_t>(utf16Length(*field->text)), 0};
    provider.focused = field;
    const FocusedApplication application{kPid, "Target", "org.example.target"};
    TriggerSession session(
        {restartManager,
         [] { return std::make_unique<FakeKeystrokeMonitor>(); },
         cursorObserver,
         popover,
         anchorResolver,
         provider,
         platform,
         [&] { return std::optional<FocusedApplication>(application); },
         [] { return false; },
         [] { return false; },
         {},
         shortcutKeys,
         queue,
         clock,
         hub,
         defaults,
         log,
         {},
         [](const AccessibilityElement &) { return TextInputEligibility::editable; },
         {}});
    session.start();
    session.detect(false);
    if (session.currentFilter() != "smi") {
        state.SkipWithError("no session opened");
        return;
    }
    const KeyCodeMap keys;
    bool typeLetter = true;
    for (auto _ : state) {
        // The field does not change, so a letter and a Delete in turn keep the session where it
        // was.
        if (typeLetter) {
            session.handleKeyDown("l", kLetter, 0, KeyDestination::application);
        } else {
            session.handleKeyDown("\b", keys.deleteKey, 0, KeyDestination::application);
        }
        typeLetter = !typeLetter;
        queue.advance(TriggerSession::kDetectionDebounce);
        benchmark::DoNotOptimize(session.currentFilter());
    }
    if (!session.isActive()) {
        state.SkipWithError("the session ended");
    }
}
BENCHMARK(BM_KeystrokeDetectionIn1MBField)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tavlo

#if defined(TAVLO_BENCH_X11)
#include "e2e/input/input_desktop.h"

#include <cstdlib>

namespace tavlo {
namespace {

void BM_X11RawKeyToMainThreadHandler(benchmark::State &state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs a display");
        return;
    }
    ManualClock clock;
    DebugLog log(clock);
    NotificationHub hub;
    BlockingMainQueue queue;
    TimingDelegate delegate;
    KeystrokeMonitor monitor({makeSystemEventTapHost(), std::make_unique<NullRecovery>(), [] { return true; },
                              queue, clock, hub, log, nullptr});
    monitor.setDelegate(&delegate, std::make_shared<KeystrokeConsumptionSnapshot>());
    e2e::HardwareKeyboard keyboard;
    if (!keyboard.isAvailable()) {
        state.SkipWithError("no keyboard device");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds{300}); // the hook selects its events
    for (auto _ : state) {
        delegate.received = false;
        const auto sent = std::chrono::steady_clock::now();
        keyboard.press(XK_a); // no application has the focus on the bare desktop
        if (!queue.runUntil(delegate.received, std::chrono::milliseconds{1000})) {
            state.SkipWithError("key never reached the main thread");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(delegate.receivedAt - sent).count());
    }
}
BENCHMARK(BM_X11RawKeyToMainThreadHandler)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace
} // namespace tavlo
#endif
BENCHMARK_MAIN();
