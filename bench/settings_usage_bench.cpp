// The Usage pane over a year of history (20,000 insertions), as users open it: the main-thread work
// of building the pane (first time in the process apart from later times) and of switching periods.
#include <memory>

#include <QApplication>
#include <benchmark/benchmark.h>

#include "settings/usage/usage_chart_data.h"
#include "settings/usage/usage_overview.h"
#include "support/usage_pane_world.h"

namespace tavlo {
namespace {

// World size shared by the cold and the warm runs, so their times compare like with like.
constexpr int kInsertions = 20000;
constexpr int kDays = 365;

// Qt allows one QApplication per process and keeps references to argc and argv, so these are
// static and must outlive it. The object is never deleted, which keeps its teardown out of static
// destruction.
QApplication &application() {
    static int argc = 1;
    static char name[] = "settings_usage_bench";
    static char *argv[] = {name, nullptr};
    // The constructor picks the platform plugin, so the default has to be in the environment
    // before it runs. A non-empty value set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static auto *app = new QApplication(argc, argv);
    return *app;
}

// Built on the first call and then reused by every benchmark except the cold one, so a change made
// to it in one would carry over into the next.
test::UsagePaneWorld &world() {
    static auto *shared = new test::UsagePaneWorld(kInsertions, kDays);
    return *shared;
}

void BM_UsagePaneOpenCold(benchmark::State &state) {
    application();
    for (auto _ : state) {
        // Fresh stores each time: the first open after start, with its loading apart.
        state.PauseTiming();
        // Generating the history is left untimed. Loading that the stores put off until the pane
        // asks for it still counts.
        auto fresh = std::make_unique<test::UsagePaneWorld>(kInsertions, kDays);
        state.ResumeTiming();
        auto pane = std::make_unique<UsageSettingsView>(fresh->dependencies());
        pane->resize(560, 900);
        pane->show();
        // Showing a widget leaves events queued; handling them here puts that layout and painting
        // inside the measured time.
        QApplication::processEvents();
        benchmark::DoNotOptimize(pane.get());
        state.PauseTiming();
        // The pane goes before the world whose dependencies it was built from.
        pane.reset();
        fresh.reset();
        // The library stops the timer itself when the loop ends, so it must be running again by
        // then.
        state.ResumeTiming();
    }
}
// The fixed count bounds the untimed work too, since each iteration builds a whole world.
BENCHMARK(BM_UsagePaneOpenCold)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UsagePaneOpenWarm(benchmark::State &state) {
    application();
    // Fetched before the loop, so a first call that builds the world is not timed.
    auto &shared = world();
    for (auto _ : state) {
        auto pane = std::make_unique<UsageSettingsView>(shared.dependencies());
        pane->resize(560, 900);
        pane->show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(pane.get());
    }
}
BENCHMARK(BM_UsagePaneOpenWarm)->Unit(benchmark::kMillisecond);

void BM_UsagePaneSwitchPeriod(benchmark::State &state) {
    application();
    UsageSettingsView pane(world().dependencies());
    pane.resize(560, 900);
    pane.show();
    QApplication::processEvents();
    std::size_t next = 0;
    for (auto _ : state) {
        // The remainder wraps the counter, so successive iterations step through the periods in
        // array order and start over after the last.
        pane.setPeriod(kAllUsagePeriods[next++ % kAllUsagePeriods.size()]);
        QApplication::processEvents();
        benchmark::DoNotOptimize(pane.chart());
    }
}
BENCHMARK(BM_UsagePaneSwitchPeriod)->Unit(benchmark::kMillisecond);

// The figures alone, without widgets: what a period switch computes.
void BM_UsageFigures(benchmark::State &state) {
    auto &shared = world();
    const auto period = kAllUsagePeriods[static_cast<std::size_t>(state.range(0))];
    // Read once, so all iterations compute over the same time window.
    const auto now = shared.clock.now();
    for (auto _ : state) {
        // One ranking per iteration feeds both the overview and the most-used list.
        const auto usage = shared.memory->rankedUsages();
        benchmark::DoNotOptimize(UsageOverviewFigures::make(period, usage, *shared.history, now));
        benchmark::DoNotOptimize(
            UsageChartData::make(now, period, *shared.history, shared.formats));
        benchmark::DoNotOptimize(
            UsageMostUsed::items(period, usage, *shared.history, now,
                                 [&](std::string_view id) { return shared.index.find(id); }));
        benchmark::DoNotOptimize(UsageApps::list(period, *shared.history, now, shared.names));
    }
}
// Each argument is an index into kAllUsagePeriods and must stay below its size.
BENCHMARK(BM_UsageFigures)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Building the pane's widgets without showing them.
void BM_UsagePaneRefresh(benchmark::State &state) {
    application();
    // Construction stays outside the loop; only refresh is timed, with no events processed.
    UsageSettingsView pane(world().dependencies());
    for (auto _ : state) {
        pane.refresh();
        benchmark::DoNotOptimize(pane.chart());
    }
}
BENCHMARK(BM_UsagePaneRefresh)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tavlo

BENCHMARK_MAIN();
