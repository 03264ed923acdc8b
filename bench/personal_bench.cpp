// Scores the search engine asks of the usage memory on every query, and the alias lookups, with the
// stores full.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "debug_log/debug_log.h"
#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "personal/custom_alias_store.h"
#include "personal/emoji_usage_memory.h"
#include "support/manual_clock.h"

namespace {

using namespace tavlo;

// Members are initialised in declaration order, so the clock, log and defaults stay above the
// memory built from them.
struct FullMemory {
    ManualClock clock;
    DebugLog log{clock};
    InMemoryUserDefaults defaults;
    EmojiUsageMemory memory{EmojiUsageMemory::Config{30.0, 500}, defaults, clock, log};

    FullMemory() {
        const std::vector<std::string> queries{"ha",     "happy", "heart", "party",
                                               "thumbs", "smile", "cat",   "caf\u00E9"};
        // 600 distinct ids go in, more than the 500 in the config. Words and suffixes repeat
        // together every 280 rounds, so "ha0" comes at i = 0, 280 and 560.
        for (int i = 0; i < 600; ++i) {
            // Spreads the fill over 70 hours of manual time; the clock then stands still while the
            // benchmarks run.
            clock.advance(std::chrono::minutes{7});
            const auto id = "emoji_" + std::to_string(0x1F300 + i);
            memory.record(id, queries[static_cast<std::size_t>(i) % queries.size()] +
                                  std::to_string(i % 70));
        }
    }
};

// Filled on the first call, outside the timed loops, and shared: what one benchmark records stays
// for the next.
FullMemory &fullMemory() {
    static FullMemory full;
    return full;
}

void BM_UsageScores(benchmark::State &state) {
    auto &full = fullMemory();
    for (auto _ : state) {
        benchmark::DoNotOptimize(full.memory.usageScores());
    }
}
BENCHMARK(BM_UsageScores)->Unit(benchmark::kMicrosecond);

void BM_ChoiceScores(benchmark::State &state) {
    auto &full = fullMemory();
    for (auto _ : state) {
        // "happy" falls on odd i only, so "happy4" is not itself recorded but begins recorded
        // queries such as "happy41".
        benchmark::DoNotOptimize(full.memory.choiceScores("happy4"));
    }
}
BENCHMARK(BM_ChoiceScores)->Unit(benchmark::kMicrosecond);

void BM_ChoiceScoresNonAscii(benchmark::State &state) {
    auto &full = fullMemory();
    for (auto _ : state) {
        benchmark::DoNotOptimize(full.memory.choiceScores("Caf\u00E9"));
    }
}
BENCHMARK(BM_ChoiceScoresNonAscii)->Unit(benchmark::kMicrosecond);

void BM_RecordWhenFull(benchmark::State &state) {
    auto &full = fullMemory();
    for (auto _ : state) {
        // The filled ids are decimal, from "emoji_127744" on, so this one is new on the first call
        // and a repeat afterwards.
        full.memory.record("emoji_1f600", "smile");
    }
}
BENCHMARK(BM_RecordWhenFull)->Unit(benchmark::kMicrosecond);

struct ManyAliases {
    ManualClock clock;
    DebugLog log{clock};
    InMemoryUserDefaults defaults;
    NotificationHub hub;
    std::vector<Emoji> catalogue;
    std::unique_ptr<CustomAliasStore> store;

    ManyAliases() {
        for (int i = 0; i < 200; ++i) {
            catalogue.emplace_back(std::to_string(0x1F300 + i), "?", "emoji");
        }
        // Held by pointer so that the catalogue can be filled before the constructor receives it.
        store = std::make_unique<CustomAliasStore>(defaults, hub, catalogue, log);
        for (int i = 0; i < 200; ++i) {
            (void)store->add("alias" + std::to_string(i), catalogue[static_cast<std::size_t>(i)],
                             AnalyticsSource::settings);
        }
    }
};

void BM_AliasLookups(benchmark::State &state) {
    static ManyAliases aliases;
    for (auto _ : state) {
        benchmark::DoNotOptimize(aliases.store->emoji("alias150"));
        // 111 of the 200 names begin this way: alias1, alias10 to alias19 and alias100 to
        // alias199.
        benchmark::DoNotOptimize(aliases.store->entriesWithPrefix("alias1"));
    }
}
BENCHMARK(BM_AliasLookups)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
