// Recording a debug event must never wait for the disk: the store writes on its own queue and takes
// the log's lock only to swap the pending list out. These benchmarks record from the calling thread
// while the store's queue is kept busy flushing, and report the slowest single record next to the
// time one flush takes.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "debug_log/debug_log.h"
#include "debug_log/debug_log_store.h"
#include "foundation/clock.h"
#include "foundation/executor.h"

namespace tavlo {

namespace {

using Steady = std::chrono::steady_clock;

std::filesystem::path temporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavlo-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

const DebugFields kFields{{"app", "org.gnome.TextEditor"}, {"source", "A1"}, {"caret", "C1@42"}};
const DebugFields kSensitive{{"query", "smile"}};

void reportPercentiles(benchmark::State &state, std::vector<std::int64_t> &samples) {
    if (samples.empty()) {
        return;
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double fraction) {
        return static_cast<double>(
            samples[static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1))]);
    };
    state.counters["p50_ns"] = at(0.5);
    state.counters["p99_ns"] = at(0.99);
    state.counters["p99.9_ns"] = at(0.999);
    state.counters["max_ns"] = static_cast<double>(samples.back());
}

// Recording with nothing else going on: the baseline.
void BM_RecordAlone(benchmark::State &state) {
    SystemClock clock;
    DebugLog log(clock);
    log.beginCollectingPending();
    std::vector<std::int64_t> samples;
    samples.reserve(1'000'000);
    for (auto _ : state) {
        const auto begin = Steady::now();
        log.record("anchor.resolve", DebugEvent::Level::info, kFields, kSensitive);
        samples.push_back((Steady::now() - begin).count());
        if (samples.size() % 900 == 0) {
            state.PauseTiming();
            benchmark::DoNotOptimize(log.takePending());
            state.ResumeTiming();
        }
    }
    reportPercentiles(state, samples);
}
BENCHMARK(BM_RecordAlone);

// Recording while another thread keeps the store's queue flushing to disk without pause.
void BM_RecordWhileStoreFlushes(benchmark::State &state) {
    const auto folder = temporaryFolder();
    SystemClock clock;
    DebugLog log(clock);
    SerialExecutor queue{std::string(DebugLogStore::kQueueName)};
    std::atomic<long> flushes{0};
    std::vector<std::int64_t> samples;
    samples.reserve(1'000'000);
    {
        DebugLogStore store(log, clock, queue, folder / "DebugLog");
        (void)store.start(std::nullopt);
        std::atomic<bool> running{true};
        std::thread flusher([&] {
            while (running.load()) {
                store.requestFlush();
                queue.sync([] {}); // one flush at a time, back to back
                flushes.fetch_add(1);
            }
        });
        for (auto _ : state) {
            const auto begin = Steady::now();
            log.record("anchor.resolve", DebugEvent::Level::info, kFields, kSensitive);
            samples.push_back((Steady::now() - begin).count());
        }
        running = false;
        flusher.join();
        store.stop();
    }
    state.counters["flushes"] = static_cast<double>(flushes.load());
    reportPercentiles(state, samples);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_RecordWhileStoreFlushes)->UseRealTime();

// Recording while the store's queue is stuck for 50 ms at a time, as on a stalled disk: a record
// that waited for the queue would take that long.
void BM_RecordWhileStoreQueueStalls(benchmark::State &state) {
    const auto folder = temporaryFolder();
    SystemClock clock;
    DebugLog log(clock);
    SerialExecutor queue{std::string(DebugLogStore::kQueueName)};
    std::vector<std::int64_t> samples;
    samples.reserve(1'000'000);
    {
        DebugLogStore store(log, clock, queue, folder / "DebugLog");
        (void)store.start(std::nullopt);
        std::atomic<bool> running{true};
        std::thread staller([&] {
            while (running.load()) {
                queue.execute([] { std::this_thread::sleep_for(std::chrono::milliseconds{50}); });
                store.requestFlush();
                queue.sync([] {});
            }
        });
        for (auto _ : state) {
            const auto begin = Steady::now();
            log.record("anchor.resolve", DebugEvent::Level::info, kFields, kSensitive);
            samples.push_back((Steady::now() - begin).count());
        }
        running = false;
        staller.join();
        store.stop();
    }
    reportPercentiles(state, samples);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_RecordWhileStoreQueueStalls)->UseRealTime();

// What a record would cost if it waited for the disk: one flush of a full pending list.
void BM_FlushOfAThousandEvents(benchmark::State &state) {
    const auto folder = temporaryFolder();
    SystemClock clock;
    DebugLog log(clock);
    SerialExecutor queue{std::string(DebugLogStore::kQueueName)};
    {
        DebugLogStore store(log, clock, queue, folder / "DebugLog");
        (void)store.start(std::nullopt);
        for (auto _ : state) {
            state.PauseTiming();
            for (int i = 0; i < 1000; ++i) {
                log.record("anchor.resolve", DebugEvent::Level::info, kFields, kSensitive);
            }
            state.ResumeTiming();
            store.requestFlush();
            queue.sync([] {});
        }
        store.stop();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_FlushOfAThousandEvents)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

} // namespace tavlo

BENCHMARK_MAIN();
