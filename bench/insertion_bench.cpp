// From the insertion request to the emoji read back in a real Qt and GTK field, through the
// program's own insertion stack (SystemEmojiInsertion), and through the keystroke route (verified
// BackSpaces and typing) on a field whose text is read but never written. Each round types ":smi"
// anew (untimed) and replaces it. The first round of a fresh stack (display connection, first bus
// lookups) is reported apart as cold_ms; median_ms and worst_ms are over the warm rounds. The
// keyboard hook runs as in the program, so the hold of the user's keys during the work is part of
// the time. Run inside tests/e2e/desktop/start-desktop.sh.
#include <algorithm>

#include <benchmark/benchmark.h>
#include <unistd.h>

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
#include "platform/linux/x11/x11_keyboard_hook.h"
#include "platform/linux/x11/x11_keystroke_synthesizer.h"
#include "support/desktop_harness.h"
#include "support/read_only_text_editing_targets.h"

namespace tavlo {
namespace {

// Drops what it is told to record, so no round leaves learned usage behind for a later one. Both
// insertion stacks get this same recorder.
class NoUsage final : public EmojiUsageRecording {
public:
    void record(std::string_view, std::optional<std::string_view>) override {}
};

// The keystroke route as the program assembles it, over targets that never take a write.
struct KeystrokeStack {
    // Members are initialised in the order of their declaration, and each takes references to ones
    // declared above it: targets needs elements, narrowed needs targets, the typer needs narrowed
    // and pacing. Reordering the fields would hand out references to objects not yet built. The
    // typer's lambda captures this, so the struct must stay at the address where it was
    // constructed.
    KeystrokeStack(AccessibilityPlatform &platform,
                   const std::function<std::optional<FocusedApplication>()> &frontmost,
                   MainQueue &queue, const Clock &clock, DebugLog &log, SyntheticKeyLedger &ledger,
                   EmojiUsageRecording &usage, const EmojiAvailability &availability)
        : elements(platform, frontmost),
          targets(platform, elements, frontmost,
                  &SystemFocusedElementChangeObserver::applicationHidesDocumentUntilRequested,
                  static_cast<std::int32_t>(::getpid()), nullptr),
          narrowed(targets, false), keys(ledger), pacing(queue),
          typer(narrowed, pacing, [this](std::string_view text) { return keys.postText(text); }),
          replacer({narrowed, keys, typer, log, pacing, clock}),
          worker(std::make_unique<SerialExecutor>("insertion")),
          insertion(std::make_unique<EmojiInsertion>(EmojiInsertion::Dependencies{
              replacer,
              *worker,
              queue,
              clock,
              log,
              usage,
              [&availability]() -> const EmojiAvailability & { return availability; },
              [] { return SkinTonePreference::none; },
              [] { return std::string(":"); },
              {}})) {}
    // Undoes the assembly in steps: the insertion goes first, while the worker and pacing it
    // depends on still exist, then pacing is shut down, and only then is the worker released.
    // Implicit destruction would drop the insertion and the worker without the shutdown in
    // between.
    ~KeystrokeStack() {
        insertion.reset();
        pacing.shutDown();
        worker.reset();
    }
    SystemFocusedElementProvider elements;
    ElementTextEditingTargetProvider targets;
    // Both the typer and the replacer go through this wrapper instead of the plain targets, which
    // is what forces the keystroke route.
    ReadOnlyTargets narrowed;
    X11KeystrokeSynthesizer keys;
    ThreadedInsertionPacing pacing;
    RevalidatedSelectionTyper typer;
    VerifiedTextReplacer replacer;
    // Held by pointer, like the insertion, so that the destructor can end each at its own point.
    std::unique_ptr<SerialExecutor> worker;
    std::unique_ptr<EmojiInsertion> insertion;
};

// Runs one route against one target program: path is the executable to start, title the window to
// activate, and keystrokes picks the read-only stack over the program's own.
void BM_ReplaceUntilReadBack(benchmark::State &state, const char *path, const char *title,
                             bool keystrokes) {
    if (!hasDesktop()) {
        state.SkipWithError("needs the desktop of tests/e2e/desktop/start-desktop.sh");
        return;
    }
    SystemClock clock;
    PumpedMainQueue queue;
    DebugLog log(clock);
    AtspiAccessibility platform;
    SystemWorkspace workspace(queue);
    // One ledger is shared by the hook, the monitor and both insertion stacks, so keys posted by a
    // stack are entered where the hook side looks.
    SyntheticKeyLedger ledger(clock);
    NoUsage usage;
    EmojiAvailability availability;
    // This thread plays the main thread: accessibility events and queued tasks run only when
    // pumped here, so every wait below must go through it.
    const auto pump = [&] {
        AtspiAccessibility::processPendingEvents();
        queue.runDue();
    };
    NotificationHub hub;
    KeystrokeMonitor monitor(
        KeystrokeMonitor::Dependencies{makeSystemEventTapHost({{}, &ledger}),
                                       std::make_unique<SystemEventTapRecoveryScheduler>(queue),
                                       [] { return true; }, queue, clock, hub, log, &ledger});
    // The hook's start is seen only through its log entry. Waiting for it keeps the start-up out
    // of the first timed round.
    if (!waitUntil(pump, [&] {
            const auto events = log.snapshot();
            return std::any_of(events.begin(), events.end(),
                               [](const auto &e) { return e.name == "tap.start"; });
        })) {
        state.SkipWithError("the keyboard hook did not start");
        return;
    }
    TargetProcess target(path);
    // READY comes before the window manager has mapped the window.
    if (!waitUntil(pump, [&] { return target.sawLine("READY"); }) ||
        !waitUntil(pump, [&] { return activateWindow(title); })) {
        state.SkipWithError("the target did not start");
        return;
    }
    const std::function<std::optional<FocusedApplication>()> frontmost = [&] {
        return workspace.frontmostApplication();
    };
    SystemEmojiInsertion stack({platform,
                                frontmost,
                                queue,
                                clock,
                                log,
                                ledger,
                                usage,
                                [&]() -> const EmojiAvailability & { return availability; },
                                [] { return SkinTonePreference::none; },
                                [] { return std::string(":"); },
                                {}});
    // Filled only for the keystroke route, and built in place because the stack holds pointers
    // into itself.
    std::optional<KeystrokeStack> keystrokeStack;
    if (keystrokes) {
        keystrokeStack.emplace(platform, frontmost, queue, clock, log, ledger, usage, availability);
    }
    // The cast gives both branches the common interface type, so the loop below is the same for
    // either route.
    EmojiInserting &inserting =
        keystrokes ? static_cast<EmojiInserting &>(*keystrokeStack->insertion) : stack.inserting();
    const Emoji smile("1F604", "😄", "grinning face with smiling eyes");
    const auto pid = static_cast<std::int32_t>(target.pid());

    std::vector<double> warm;
    std::optional<double> cold;
    for (auto _ : state) {
        // "hello " is 6 characters and ":smi" is 4, so offset 10 puts the caret right behind the
        // trigger.
        target.send("set line hello :smi");
        target.send("caret line 10");
        AccessibilityElementRef field;
        // The target applies the commands in its own process. Timing starts only once text and
        // caret both read back as set; the element found here is kept for the insertion and the
        // final check.
        if (!waitUntil(pump, [&] {
                field = platform.focusedElement(pid);
                return field && field->value() == "hello :smi" &&
                       field->selectedTextRange() == TextRange{10, 0};
            })) {
            state.SkipWithError("the field did not show the trigger");
            return;
        }
        // Empty while the job runs; afterwards it holds the job's success or failure.
        std::optional<bool> done;
        const FocusedElementIdentity identity{pid, field->identityHash(), field};
        const auto start = std::chrono::steady_clock::now();
        inserting.insert(&smile, "smi", std::nullopt, identity, TriggerTextEvidence::accessibility,
                         [&](bool ok) { done = ok; });
        while (!done) {
            pump();
        }
        // Taken when the completion callback has been seen, so the read-back wait below is not
        // counted.
        const std::chrono::duration<double, std::milli> elapsed =
            std::chrono::steady_clock::now() - start;
        // The library expects seconds, so 12.5 ms is passed as 0.0125. Its own time column
        // averages all rounds, the cold one included.
        state.SetIterationTime(elapsed.count() / 1000.0);
        // Typed text may show a moment after the job has ended.
        if (!*done || !waitUntil(pump, [&] { return field->value() == "hello 😄"; })) {
            state.SkipWithError("the emoji did not arrive");
            return;
        }
        if (cold) {
            warm.push_back(elapsed.count());
        } else {
            cold = elapsed.count();
        }
    }
    // With 30 warm rounds the median is index 15 after sorting, the upper of the two middle
    // values. The guard matters because an empty vector has no back().
    if (!warm.empty()) {
        std::sort(warm.begin(), warm.end());
        state.counters["median_ms"] = warm[warm.size() / 2];
        state.counters["worst_ms"] = warm.back();
    }
    if (cold) {
        state.counters["cold_ms"] = *cold;
    }
}

// The fixed count of 31 gives one cold round and 30 warm ones.
BENCHMARK_CAPTURE(BM_ReplaceUntilReadBack, qt, TAVLO_TARGET_QT, "Tavlo Qt Target", false)
    ->UseManualTime()
    ->Iterations(31)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReplaceUntilReadBack, gtk, TAVLO_TARGET_GTK, "Tavlo GTK Target", false)
    ->UseManualTime()
    ->Iterations(31)
    ->Unit(benchmark::kMillisecond);
// The same targets again, with true selecting the keystroke route.
BENCHMARK_CAPTURE(BM_ReplaceUntilReadBack, qtKeystrokes, TAVLO_TARGET_QT, "Tavlo Qt Target", true)
    ->UseManualTime()
    ->Iterations(31)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReplaceUntilReadBack, gtkKeystrokes, TAVLO_TARGET_GTK, "Tavlo GTK Target",
                  true)
    ->UseManualTime()
    ->Iterations(31)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tavlo

BENCHMARK_MAIN();
