// From the insertion request to the emoji read back in a real Qt and GTK field, through the program's
// own insertion stack (SystemEmojiInsertion). Each round types ":smi" anew (untimed) and replaces it.
// The first round of a fresh stack (display connection, first bus lookups) is reported apart as
// cold_ms; median_ms is over the warm rounds. Run inside tests/e2e/desktop/start-desktop.sh.
#include "debug_log/debug_log.h"
#include "foundation/text.h"
#include "input/synthetic_key_ledger.h"
#include "personal/emoji_usage_memory.h"
#include "platform/linux/atspi/atspi_accessibility.h"
#include "platform/linux/insertion/system_emoji_insertion.h"
#include "platform/linux/workspace/system_workspace.h"
#include "support/desktop_harness.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace tavlo {
namespace {

class NoUsage final : public EmojiUsageRecording {
public:
    void record(std::string_view, std::optional<std::string_view>) override {}
};

void BM_ReplaceUntilReadBack(benchmark::State &state, const char *path, const char *title) {
    if (!hasDesktop()) {
        state.SkipWithError("needs the desktop of tests/e2e/desktop/start-desktop.sh");
        return;
    }
    SystemClock clock;
    PumpedMainQueue queue;
    DebugLog log(clock);
    AtspiAccessibility platform;
    SystemWorkspace workspace(queue);
    SyntheticKeyLedger ledger(clock);
    NoUsage usage;
    EmojiAvailability availability;
    const auto pump = [&] {
        AtspiAccessibility::processPendingEvents();
        queue.runDue();
    };
    TargetProcess target(path);
    // READY comes before the window manager has mapped the window.
    if (!waitUntil(pump, [&] { return target.sawLine("READY"); }) ||
        !waitUntil(pump, [&] { return activateWindow(title); })) {
        state.SkipWithError("the target did not start");
        return;
    }
    SystemEmojiInsertion stack({platform, [&] { return workspace.frontmostApplication(); }, queue, clock, log, ledger,
                                usage, [&]() -> const EmojiAvailability & { return availability; },
                                [] { return SkinTonePreference::none; }, [] { return std::string(":"); }, {}});
    const Emoji smile("1F604", "😄", "grinning face with smiling eyes");
    const auto pid = static_cast<std::int32_t>(target.pid());

    std::vector<double> warm;
    std::optional<double> cold;
    for (auto _ : state) {
        target.send("set line hello :smi");
        target.send("caret line 10");
        AccessibilityElementRef field;
        if (!waitUntil(pump, [&] {
                field = platform.focusedElement(pid);
                return field && field->value() == "hello :smi" && field->selectedTextRange() == TextRange{10, 0};
            })) {
            state.SkipWithError("the field did not show the trigger");
            return;
        }
        std::optional<bool> done;
        const FocusedElementIdentity identity{pid, field->identityHash(), field};
        const auto start = std::chrono::steady_clock::now();
        stack.inserting().insert(&smile, "smi", std::nullopt, identity, TriggerTextEvidence::accessibility,
                                 [&](bool ok) { done = ok; });
        while (!done) {
            pump();
        }
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count() / 1000.0);
        if (!*done || field->value() != "hello 😄") {
            state.SkipWithError("the emoji did not arrive");
            return;
        }
        if (cold) {
            warm.push_back(elapsed.count());
        } else {
            cold = elapsed.count();
        }
    }
    if (!warm.empty()) {
        std::sort(warm.begin(), warm.end());
        state.counters["median_ms"] = warm[warm.size() / 2];
    }
    if (cold) {
        state.counters["cold_ms"] = *cold;
    }
}

BENCHMARK_CAPTURE(BM_ReplaceUntilReadBack, qt, TAVLO_TARGET_QT, "Tavlo Qt Target")
    ->UseManualTime()
    ->Iterations(31)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReplaceUntilReadBack, gtk, TAVLO_TARGET_GTK, "Tavlo GTK Target")
    ->UseManualTime()
    ->Iterations(31)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tavlo

BENCHMARK_MAIN();
