// The main thread's cost of one insertion's bookkeeping: the usage memory records the emoji and the
// query, the insertion history counts the day, and both rewrite their keys of the defaults file.
// With saves at once that is three atomic rewrites with fsync on the main thread; with coalesced
// saves the main thread only updates memory and the file is written on the defaults queue half a
// second later. The stores are the program's (500 remembered emoji, 30-day half-life, the user's
// calendar) over a real file filled as after months of use.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "catalog/emoji.h"
#include "debug_log/debug_log.h"
#include "foundation/clock.h"
#include "foundation/executor.h"
#include "foundation/user_defaults.h"
#include "personal/emoji_usage_memory.h"
#include "personal/history_calendar.h"
#include "personal/insertion_history.h"

namespace {

using namespace tavlo;

// As the program configures the usage memory.
constexpr EmojiUsageMemory::Config kProgramUsageConfig{30.0, 500};
constexpr int kRememberedEmoji = 500;
const std::vector<std::string> kQueries{"ha",     "happy", "heart", "party",
                                        "thumbs", "smile", "cat",   "caf\u00E9"};

std::filesystem::path temporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavlo-bench-XXXXXX").string();
    return ::mkdtemp(pattern.data());
}

Emoji emojiNumber(int i) {
    const auto code = 0x1F300 + i;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", code);
    return Emoji(hex, "?", "emoji " + std::to_string(i));
}

// The stores of one running program over `file`.
struct Bookkeeping {
    Bookkeeping(const std::filesystem::path &file, SerialQueue *queue)
        : defaults(queue ? std::make_unique<JsonFileUserDefaults>(file, *queue)
                         : std::make_unique<JsonFileUserDefaults>(file)),
          usage(kProgramUsageConfig, *defaults, clock, log),
          history(*defaults, clock, HistoryCalendar::current(), log) {}

    void insert(const Emoji &emoji, const std::string &query) {
        usage.record(emoji.id, query);
        history.record(emoji, std::string_view("org.gnome.TextEditor"));
    }

    SystemClock clock;
    DebugLog log{clock};
    std::unique_ptr<JsonFileUserDefaults> defaults;
    EmojiUsageMemory usage;
    InsertionHistory history;
};

// A defaults file as after months of use: every remembered emoji with learned choices.
std::filesystem::path filledDefaultsFile(const std::filesystem::path &folder) {
    const auto file = folder / "defaults.json";
    SerialExecutor queue("fill");
    Bookkeeping filling(file, &queue);
    for (int i = 0; i < kRememberedEmoji; ++i) {
        filling.insert(emojiNumber(i), kQueries[static_cast<std::size_t>(i) % kQueries.size()]);
    }
    filling.defaults->flush();
    return file;
}

void runInsertions(benchmark::State &state, bool coalesced) {
    const auto folder = temporaryFolder();
    const auto file = filledDefaultsFile(folder);
    state.counters["fileBytes"] = static_cast<double>(std::filesystem::file_size(file));
    {
        std::vector<Emoji> emoji;
        for (int n = 0; n < kRememberedEmoji; ++n) {
            emoji.push_back(emojiNumber(n));
        }
        SerialExecutor queue("io.orvane.tavlo.defaults");
        Bookkeeping program(file, coalesced ? &queue : nullptr);
        std::size_t i = 0;
        for (auto _ : state) {
            const auto n = i++ % emoji.size();
            program.insert(emoji[n], kQueries[n % kQueries.size()]);
        }
        program.defaults
            ->flush(); // the quit's flush, after the timed loop: not on an insertion's path
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void BM_InsertionBookkeepingSavingAtOnce(benchmark::State &state) { runInsertions(state, false); }
BENCHMARK(BM_InsertionBookkeepingSavingAtOnce)->Unit(benchmark::kMicrosecond);

void BM_InsertionBookkeepingCoalesced(benchmark::State &state) { runInsertions(state, true); }
BENCHMARK(BM_InsertionBookkeepingCoalesced)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
