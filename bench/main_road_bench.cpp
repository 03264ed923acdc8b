// The main road as a user meets it, on the end-to-end desktop (run inside
// tests/e2e/desktop/start-desktop.sh): the program as it is started, set up, watching a Qt text
// field in another process, keys pressed on the X server's own keyboard device.
//
// - The last letter of ":tada" pressed -> the picker window painted, which happens once the 30 ms
//   detection pause has passed and the results are laid out. "Painted" is the first drawing into
//   the new picker window that the X server reports (the DAMAGE extension), so the program needs
//   no hook for it.
// - Return pressed with the picker open -> the emoji read back from the field through the
//   accessibility bus.
//
// Each benchmark makes one try first (cold: the first picker of the run) and reports it apart,
// then 50 measured tries; the counters give the median and the worst of those.
#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "desktop_session.h"

namespace {

using namespace tavlo;
using namespace tavlo::bench;

constexpr int kTries = 50;

Desktop &sharedDesktop() {
    static Desktop desktop(R"({"onboardingCompletedVersion": 1})", TAVLO_EXECUTABLE);
    return desktop;
}

// One try: nullopt when the expected end never came.
using Try = std::function<std::optional<Clock::duration>(Desktop &)>;

// Runs the cold try, then one measured try per iteration, and reports median and worst.
void measure(benchmark::State &state, const Try &attempt) {
    auto &desktop = sharedDesktop();
    if (!desktop.problem().empty()) {
        state.SkipWithError(desktop.problem().c_str());
        return;
    }
    const auto cold = attempt(desktop);
    std::vector<double> samples;
    int failures = 0;
    for (auto _ : state) {
        const auto measured = attempt(desktop);
        if (measured) {
            samples.push_back(milliseconds(*measured));
            state.SetIterationTime(std::chrono::duration<double>(*measured).count());
        } else {
            ++failures;
            state.SetIterationTime(0);
        }
    }
    std::sort(samples.begin(), samples.end());
    if (cold) {
        state.counters["coldMs"] = milliseconds(*cold);
    }
    if (!samples.empty()) {
        state.counters["medianMs"] = samples[samples.size() / 2];
        state.counters["worstMs"] = samples.back();
    }
    state.counters["failures"] = failures;
}

std::optional<Clock::duration> lastLetterToPickerPainted(Desktop &desktop) {
    if (!desktop.clearField()) {
        return std::nullopt;
    }
    // The letters follow each other faster than the detection pause, so only the last one opens
    // the picker.
    desktop.keyboard.type(":tad");
    desktop.paints.reset();
    const auto pressed = Clock::now();
    desktop.keyboard.press('a');
    const auto painted = desktop.paints.waitForPicker(kTryPatience);
    if (!painted) {
        return std::nullopt;
    }
    return *painted - pressed;
}

std::optional<Clock::duration> returnToEmojiInField(Desktop &desktop) {
    if (!desktop.clearField()) {
        return std::nullopt;
    }
    desktop.paints.reset();
    desktop.keyboard.type(":tada");
    if (!desktop.paints.waitForPicker(kTryPatience)) {
        return std::nullopt;
    }
    // A person reads the picker before pressing Return.
    desktop.pause(300ms);
    const auto pressed = Clock::now();
    desktop.keyboard.press(XK_Return);
    // Read as often as a read takes plus a millisecond, not on the coarser pump of the set-up.
    const auto deadline = pressed + kTryPatience;
    while (Clock::now() < deadline) {
        if (desktop.fieldText() == kTada) {
            return Clock::now() - pressed;
        }
        ::poll(nullptr, 0, 1);
    }
    return std::nullopt;
}

void BM_LastLetterToPickerPainted(benchmark::State &state) {
    measure(state, lastLetterToPickerPainted);
}
BENCHMARK(BM_LastLetterToPickerPainted)
    ->Iterations(kTries)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ReturnToEmojiInField(benchmark::State &state) { measure(state, returnToEmojiInField); }
BENCHMARK(BM_ReturnToEmojiInField)
    ->Iterations(kTries)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
