// The vocabulary at start-up (built on the main thread before the catalog is ready), the term
// lookup behind every keystroke, and the background build of two secondary languages.
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include "debug_log/debug_log.h"
#include "catalog/search_vocabulary.h"
#include "support/inline_executor.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

namespace tavlo {
namespace {

const std::filesystem::path kResources{TAVLO_RESOURCE_SOURCE_DIR};

struct Environment {
    ManualClock clock;
    DebugLog log{clock};
    ManualMainQueue mainQueue{clock};
    InlineExecutor background;
};

Environment &environment() {
    static Environment shared;
    return shared;
}

std::unique_ptr<SearchVocabulary> loadVocabulary() {
    auto &env = environment();
    return std::make_unique<SearchVocabulary>(SearchVocabulary::Sources::load(kResources, env.log),
                                              env.log, env.mainQueue, env.background);
}

// German and French active, as a user with two secondary languages has them.
SearchVocabulary &vocabularyWithLanguages() {
    static const auto vocabulary = [] {
        auto built = loadVocabulary();
        built->activateLanguages({"de", "fr"});
        environment().mainQueue.runUntilIdle();
        return built;
    }();
    return *vocabulary;
}

void BM_BuildSharedVocabulary(benchmark::State &state) {
    for (auto _ : state) {
        auto vocabulary = loadVocabulary();
        benchmark::DoNotOptimize(vocabulary->emojis().size());
    }
}
BENCHMARK(BM_BuildSharedVocabulary)->Unit(benchmark::kMillisecond);

void BM_Matches(benchmark::State &state, const char *query, bool wholeWords) {
    auto &vocabulary = vocabularyWithLanguages();
    for (auto _ : state) {
        auto verdicts = vocabulary.matches(query, wholeWords, SearchVocabulary::Scope::all());
        benchmark::DoNotOptimize(verdicts.data());
    }
}
BENCHMARK_CAPTURE(BM_Matches, oneLetter, "f", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Matches, prefix, "thum", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Matches, word, "heart", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Matches, accented, "cœur", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Matches, laugh, "hahaha", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Matches, nothing, "zzqx", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Matches, wholeWordExpansion, "cat", true)->Unit(benchmark::kMicrosecond);

void BM_JoinedWords(benchmark::State &state) {
    auto &vocabulary = vocabularyWithLanguages();
    for (auto _ : state) {
        auto verdicts = vocabulary.joinedWordMatches("icecream");
        benchmark::DoNotOptimize(verdicts.data());
    }
}
BENCHMARK(BM_JoinedWords)->Unit(benchmark::kMicrosecond);

// The background part of activating two languages from scratch: read, decompress, index, and
// rebuild the joined-word segmenter.
void BM_BuildTwoLanguages(benchmark::State &state) {
    const auto vocabulary = loadVocabulary();
    const auto build = vocabulary->prepareLanguageBuild({"de", "fr"});
    for (auto _ : state) {
        auto built = SearchVocabulary::buildLanguages(build, {});
        benchmark::DoNotOptimize(built->languages.size());
    }
}
BENCHMARK(BM_BuildTwoLanguages)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tavlo

BENCHMARK_MAIN();
