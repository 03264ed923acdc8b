// CPU cost of searching a large list of everyday queries in one process, on the program's own path
// (the engine built by the program's function over the real resources, this machine's drawable
// emoji and dictionaries), top 30 each, English alone and with one and two secondary languages.
//
// The list (about 8,500 queries) is made here from the catalog itself, with a fixed seed:
// shortcodes as typed after ':' in a chat, keywords, 3-5-letter prefixes of both, one typing slip
// in either (a letter dropped, added, replaced or two swapped) and multi-word names typed without
// separators.
//
// Per configuration, on a fresh engine: the first query after start (cold), the first pass over the
// list (caches filling), then warm passes. Reported: per-query median and p99 of the warm passes
// and the first query's cost (CPU time of the searching thread), the process CPU time of one warm
// pass and of the first pass, and the process CPU time of the whole run.
//
//   tavlo_search_list_bench [--benchmark_filter=...]   (TAVLO_RESOURCES overrides the resources)
//   tavlo_search_list_bench --print-queries           the list, one query a line, for `search`

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "search_harness.h"

namespace {

constexpr std::size_t kLimit = 30;
constexpr int kWarmPasses = 5;

std::filesystem::path resources() {
    if (const auto *fromEnvironment = std::getenv("TAVLO_RESOURCES");
        fromEnvironment && *fromEnvironment) {
        return fromEnvironment;
    }
    return TAVLO_SOURCE_RESOURCES;
}

bool isPlainWord(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ' ' || c == '-';
    });
}

std::string lowered(std::string text) {
    for (auto &c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Deterministic on every standard library: the engine is fixed, the index is a plain remainder.
class Dice {
public:
    explicit Dice(std::uint32_t seed) : engine_(seed) {}
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(engine_() % bound); }
    template <typename T> void shuffle(std::vector<T> &items) {
        for (std::size_t i = items.size(); i > 1; --i) {
            std::swap(items[i - 1], items[below(i)]);
        }
    }

private:
    std::mt19937 engine_;
};

std::string slipped(const std::string &word, Dice &dice) {
    auto text = word;
    const auto letter = static_cast<char>('a' + dice.below(26));
    switch (dice.below(4)) {
    case 0:
        text.erase(dice.below(text.size()), 1);
        break;
    case 1:
        text.insert(dice.below(text.size() + 1), 1, letter);
        break;
    case 2:
        text[dice.below(text.size())] = letter;
        break;
    default: {
        const auto at = 1 + dice.below(text.size() - 1);
        std::swap(text[at - 1], text[at]);
        break;
    }
    }
    return text;
}

// The list in a fixed order: each kind's share taken from its own shuffled pool, no query twice.
std::vector<std::string> makeQueries(const std::vector<tavlo::Emoji> &emojis) {
    std::set<std::string> shortcodes;
    std::set<std::string> keywords;
    std::set<std::string> multiWordNames;
    for (const auto &emoji : emojis) {
        for (const auto &shortcode : emoji.shortcodes) {
            if (isPlainWord(shortcode)) {
                shortcodes.insert(shortcode);
            }
        }
        for (const auto &tag : emoji.tags) {
            if (const auto keyword = lowered(tag); isPlainWord(keyword)) {
                keywords.insert(keyword);
            }
        }
        if (const auto name = lowered(emoji.label);
            isPlainWord(name) && name.find(' ') != std::string::npos) {
            multiWordNames.insert(name);
        }
    }

    Dice dice(20261217);
    std::vector<std::string> words(shortcodes.begin(), shortcodes.end());
    words.insert(words.end(), keywords.begin(), keywords.end());

    std::vector<std::string> prefixes;
    for (const auto &word : words) {
        for (std::size_t length = 3; length <= 5 && length < word.size(); ++length) {
            prefixes.push_back(word.substr(0, length));
        }
    }
    std::vector<std::string> slips;
    for (const auto &word : words) {
        if (word.size() >= 4) {
            slips.push_back(slipped(word, dice));
        }
    }
    std::vector<std::string> joined;
    for (const auto &name : multiWordNames) {
        std::string together;
        std::copy_if(name.begin(), name.end(), std::back_inserter(together),
                     [](char c) { return c != ' ' && c != '-'; });
        joined.push_back(together);
    }
    for (const auto &shortcode : shortcodes) {
        if (shortcode.find('_') != std::string::npos) {
            std::string together;
            std::copy_if(shortcode.begin(), shortcode.end(), std::back_inserter(together),
                         [](char c) { return c != '_'; });
            joined.push_back(together);
        }
    }

    struct Share {
        std::vector<std::string> pool;
        std::size_t count;
    };
    std::vector<Share> shares{
        {{shortcodes.begin(), shortcodes.end()}, 2000},
        {{keywords.begin(), keywords.end()}, 1500},
        {std::move(prefixes), 2000},
        {std::move(slips), 2200},
        {std::move(joined), 800},
    };
    std::set<std::string> taken;
    std::vector<std::string> queries;
    for (auto &share : shares) {
        dice.shuffle(share.pool);
        std::size_t added = 0;
        for (const auto &query : share.pool) {
            if (added == share.count) {
                break;
            }
            if (taken.insert(query).second) {
                queries.push_back(query);
                ++added;
            }
        }
    }
    dice.shuffle(queries);
    return queries;
}

double cpuMicroseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

double processCpuMilliseconds() { return cpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID) / 1e3; }

// The search runs on this thread alone: its CPU time is the query's cost, also on a busy machine.
double threadCpuMicroseconds() { return cpuMicroseconds(CLOCK_THREAD_CPUTIME_ID); }

struct Figures {
    std::size_t queries = 0;
    double coldMicroseconds = 0;
    double firstPassCpuMilliseconds = 0;
    double warmPassCpuMilliseconds = 0;
    double medianMicroseconds = 0;
    double p99Microseconds = 0;
};

// In the order the configurations ran.
std::vector<std::pair<std::string, Figures>> &figures() {
    static std::vector<std::pair<std::string, Figures>> all;
    return all;
}

tavlo::SearchHarness::Options optionsFor(const std::vector<std::string> &languages) {
    tavlo::SearchHarness::Options options;
    options.resources = resources();
    options.languages = languages;
    return options;
}

// One iteration is one warm pass over the whole list.
void searchList(benchmark::State &state, const std::string &configuration,
                const std::vector<std::string> &languages) {
    tavlo::SearchHarness harness(optionsFor(languages));
    auto &engine = harness.engine();
    const auto queries = makeQueries(harness.catalog().allEmojis().value());
    auto &figure = figures().emplace_back(configuration, Figures{}).second;
    figure.queries = queries.size();

    const auto coldStart = threadCpuMicroseconds();
    benchmark::DoNotOptimize(engine.search(queries.front(), kLimit));
    figure.coldMicroseconds = threadCpuMicroseconds() - coldStart;
    const auto firstPassStart = processCpuMilliseconds();
    for (const auto &query : queries) {
        benchmark::DoNotOptimize(engine.search(query, kLimit));
    }
    figure.firstPassCpuMilliseconds = processCpuMilliseconds() - firstPassStart;

    std::vector<double> perQuery;
    perQuery.reserve(queries.size() * kWarmPasses);
    double warmCpu = 0;
    for (auto _ : state) {
        const auto passStart = processCpuMilliseconds();
        for (const auto &query : queries) {
            const auto start = threadCpuMicroseconds();
            auto results = engine.search(query, kLimit);
            const auto end = threadCpuMicroseconds();
            benchmark::DoNotOptimize(results);
            perQuery.push_back(end - start);
        }
        warmCpu += processCpuMilliseconds() - passStart;
    }
    std::sort(perQuery.begin(), perQuery.end());
    figure.warmPassCpuMilliseconds = warmCpu / static_cast<double>(state.iterations());
    figure.medianMicroseconds = perQuery[perQuery.size() / 2];
    figure.p99Microseconds = perQuery[(perQuery.size() * 99 + 99) / 100 - 1];

    state.counters["queries"] = static_cast<double>(queries.size());
    state.counters["median_us"] = figure.medianMicroseconds;
    state.counters["p99_us"] = figure.p99Microseconds;
    state.counters["cold_us"] = figure.coldMicroseconds;
}

class SummaryReporter final : public benchmark::ConsoleReporter {
public:
    // Without colours: their escapes would begin the summary's first line.
    SummaryReporter() : ConsoleReporter(OO_Tabular) {}

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto &[configuration, figure] : figures()) {
            std::cout << std::fixed << std::setprecision(2) << "list " << configuration << ": "
                      << figure.queries << " queries, top " << kLimit
                      << "; CPU time: cold first query " << figure.coldMicroseconds
                      << " us; first pass " << figure.firstPassCpuMilliseconds
                      << " ms CPU; warm pass " << figure.warmPassCpuMilliseconds
                      << " ms CPU, per query median " << figure.medianMicroseconds << " us, p99 "
                      << figure.p99Microseconds << " us\n";
        }
        std::cout << std::fixed << std::setprecision(2)
                  << "process CPU time: " << processCpuMilliseconds() << " ms\n";
    }
};

} // namespace

int main(int argc, char **argv) {
    for (int index = 1; index < argc; ++index) {
        if (std::string_view(argv[index]) == "--print-queries") {
            tavlo::SearchHarness::Options options = optionsFor({});
            options.measureAvailability = false;
            const tavlo::SearchHarness harness(options);
            for (const auto &query : makeQueries(harness.catalog().allEmojis().value())) {
                std::cout << query << "\n";
            }
            return 0;
        }
    }
    const std::vector<std::pair<std::string, std::vector<std::string>>> configurations{
        {"en", {}}, {"de", {"de"}}, {"de+fr", {"de", "fr"}}};
    for (const auto &[name, languages] : configurations) {
        benchmark::RegisterBenchmark(("search_list/" + name).c_str(), searchList, name, languages)
            ->Iterations(kWarmPasses)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
