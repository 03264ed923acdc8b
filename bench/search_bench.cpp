// Latency of one search with the picker's limit of 30 over the real catalog, on the program's own
// path (the engine built by the program's function, the store-backed providers, the dictionaries and
// this machine's availability set), per query of a fixed set that reaches every stage of the
// cascade, English alone and with one and two secondary languages.
//
// Cold use is measured first and reported apart: the first query after start, and the first query
// after a language activation, each on a fresh engine. The warm runs follow with their caches
// filled. Ends with the cold figures and the median and slowest warm query of each configuration.
//
//   tavlo_search_bench [--benchmark_filter=...]   (TAVLO_RESOURCES overrides the resource folder)

#include "search_harness.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kLimit = 30;

struct Query {
    const char *kind;
    const char *text;
};

const std::vector<Query> &queries() {
    static const std::vector<Query> set{
        {"shortcode", "thumbsup"},     {"shortcode", "+1"},           {"shortcode", "joy"},
        {"shortcode", "fire"},         {"prefix1", "s"},              {"prefix1", "h"},
        {"prefix2", "ca"},             {"prefix3", "hea"},            {"prefix4", "danc"},
        {"prefix5", "party"},          {"multiword", "ice cream"},    {"multiword", "thumbs up"},
        {"multiword", "face with tears"}, {"joined", "icecream"},     {"joined", "redheart"},
        {"joined", "smilingcat"},      {"baseform", "rockets"},       {"typo", "hapy"},
        {"typo", "thumsbup"},          {"typo", "birthdya"},          {"typo", "pizaa"},
        {"typo", "rockt"},             {"nothing", "qqqqxxxx"},       {"nothing", "xkcdqwv"},
        {"nothing", "zzzzzzzzzzz"},    {"nonLatin", "\xD1\x81\xD0\xB5\xD1\x80\xD0\xB4\xD1\x86\xD0\xB5"},
        {"nonLatin", "\xE7\x8C\xAB"},  {"nonLatin", "\xE3\x83\x8F\xE3\x83\xBC\xE3\x83\x88"},
        {"nonLatin", "\xCE\xBA\xCE\xB1\xCF\x81\xCE\xB4\xCE\xB9\xCE\xAC"},
        {"nonLatinTypo", "\xD1\x81\xD0\xB5\xD1\x80\xD0\xB4\xD1\x86\xD1\x8B"},
    };
    return set;
}

std::filesystem::path resources() {
    if (const auto *fromEnvironment = std::getenv("TAVLO_RESOURCES"); fromEnvironment && *fromEnvironment) {
        return fromEnvironment;
    }
    return TAVLO_SOURCE_RESOURCES;
}

// "en" alone, else the secondary languages joined by '+'.
std::vector<std::string> languagesOf(const std::string &configuration) {
    std::vector<std::string> codes;
    if (configuration == "en") {
        return codes;
    }
    std::size_t start = 0;
    while (start <= configuration.size()) {
        const auto end = std::min(configuration.find('+', start), configuration.size());
        codes.push_back(configuration.substr(start, end - start));
        start = end + 1;
    }
    return codes;
}

tavlo::SearchHarness &harness(const std::string &configuration) {
    static std::map<std::string, std::unique_ptr<tavlo::SearchHarness>> harnesses;
    auto &slot = harnesses[configuration];
    if (!slot) {
        tavlo::SearchHarness::Options options;
        options.resources = resources();
        options.languages = languagesOf(configuration);
        slot = std::make_unique<tavlo::SearchHarness>(options);
        for (const auto &query : queries()) {
            benchmark::DoNotOptimize(slot->engine().search(query.text, kLimit));
        }
    }
    return *slot;
}

struct ColdFigure {
    std::string what;
    std::vector<double> milliseconds;
};

std::vector<ColdFigure> &coldFigures() {
    static std::vector<ColdFigure> figures;
    return figures;
}

double millisecondsOf(const std::function<void()> &work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Each figure on a fresh engine, a few times over.
void measureCold() {
    constexpr int kRounds = 3;
    const std::vector<std::pair<std::string, std::string>> firstQueries{
        {"exact", "heart"}, {"typo", "hapy"}, {"baseform", "rockets"}};
    for (const auto &[kind, query] : firstQueries) {
        ColdFigure figure{"first query after start, en, " + kind + " \"" + query + "\"", {}};
        for (int round = 0; round < kRounds; ++round) {
            tavlo::SearchHarness::Options options;
            options.resources = resources();
            tavlo::SearchHarness fresh(options);
            figure.milliseconds.push_back(millisecondsOf([&] { benchmark::DoNotOptimize(fresh.engine().search(query, kLimit)); }));
        }
        coldFigures().push_back(std::move(figure));
    }
    for (const auto &[kind, query] : firstQueries) {
        ColdFigure figure{"first query after activating ru+ja, " + kind + " \"" + query + "\"", {}};
        for (int round = 0; round < kRounds; ++round) {
            tavlo::SearchHarness::Options options;
            options.resources = resources();
            tavlo::SearchHarness fresh(options);
            for (const auto &warm : queries()) {
                benchmark::DoNotOptimize(fresh.engine().search(warm.text, kLimit));
            }
            fresh.activateLanguages({"ru", "ja"});
            figure.milliseconds.push_back(millisecondsOf([&] { benchmark::DoNotOptimize(fresh.engine().search(query, kLimit)); }));
        }
        coldFigures().push_back(std::move(figure));
    }
}

void searchOne(benchmark::State &state, std::string configuration, std::string query) {
    auto &engine = harness(configuration).engine();
    std::size_t found = 0;
    for (auto _ : state) {
        auto results = engine.search(query, kLimit);
        found = results.size();
        benchmark::DoNotOptimize(results);
    }
    state.counters["results"] = static_cast<double>(found);
}

// Prints the usual table, then per configuration the median and the slowest query.
class SummaryReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const auto &run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                const auto name = run.benchmark_name();
                const auto configuration = name.substr(name.find('/') + 1, name.find('/', name.find('/') + 1) -
                                                                               name.find('/') - 1);
                timings_[configuration].push_back({run.GetAdjustedRealTime(), name});
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto &figure : coldFigures()) {
            std::cout << "cold: " << figure.what << ":";
            for (const auto value : figure.milliseconds) {
                std::cout << " " << std::fixed << std::setprecision(2) << value << " ms";
            }
            std::cout << "\n";
        }
        for (auto &[configuration, timings] : timings_) {
            std::sort(timings.begin(), timings.end());
            const auto median = timings.size() % 2 == 1
                                    ? timings[timings.size() / 2].first
                                    : (timings[timings.size() / 2 - 1].first + timings[timings.size() / 2].first) / 2;
            // The nearest rank: with fewer than a hundred queries this is the slowest.
            const auto p99 = timings[(timings.size() * 99 + 99) / 100 - 1].first;
            std::cout << std::fixed << std::setprecision(2) << "warm " << configuration << ": " << timings.size()
                      << " queries, median " << median << " us, p99 " << p99 << " us, slowest "
                      << timings.back().first << " us (" << timings.back().second << ")\n";
        }
    }

private:
    std::map<std::string, std::vector<std::pair<double, std::string>>> timings_;
};

} // namespace

int main(int argc, char **argv) {
    for (const auto *configuration : {"en", "de", "de+fr", "ru+ja"}) {
        for (const auto &query : queries()) {
            const auto name = std::string("search/") + configuration + "/" + query.kind + ":" + query.text;
            benchmark::RegisterBenchmark(name.c_str(), searchOne, std::string(configuration), std::string(query.text))
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    measureCold();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
