// Decoding throughput of the LZFSE codec on a shipped language file (FSE blocks from our encoder),
// on the same text in LZVN blocks and on the reference encoder's FSE-coded sample, plus encoding
// and the whole language load. "MB/s" counts
// decoded bytes, in millions per second.
#include "catalog/search_language_vocabulary.h"
#include "foundation/file_io.h"
#include "foundation/lzfse.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>

namespace tavlo {
namespace {

std::string readOrEmpty(const std::filesystem::path &path) {
    return readFile(path).value_or(std::string{});
}

const std::string &languageFile() {
    static const auto bytes =
        readOrEmpty(std::filesystem::path(TAVLO_RESOURCE_SOURCE_DIR) / "search-language-de.lzfse");
    return bytes;
}

const std::string &fseSample() {
    static const auto bytes =
        readOrEmpty(std::filesystem::path(TAVLO_TEST_DATA_DIR) / "lzfse" / "enc.bin");
    return bytes;
}

void decodeThroughput(benchmark::State &state, const std::string &stream) {
    const auto size = Lzfse::decode(stream).value_or(std::string{}).size();
    if (size == 0) {
        state.SkipWithError("sample missing or undecodable");
        return;
    }
    for (auto _ : state) {
        auto decoded = Lzfse::decode(stream);
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["MB/s"] = benchmark::Counter(
        static_cast<double>(size) * static_cast<double>(state.iterations()) / 1e6,
        benchmark::Counter::kIsRate);
}

void BM_DecodeLanguageFile(benchmark::State &state) { decodeThroughput(state, languageFile()); }
BENCHMARK(BM_DecodeLanguageFile)->Unit(benchmark::kMicrosecond);

// The same language text in LZVN blocks, the byte-oriented coder.
void BM_DecodeLanguageFileAsLzvn(benchmark::State &state) {
    static const auto lzvn = Lzfse::encode(Lzfse::decode(languageFile()).value_or(std::string{}),
                                           Lzfse::Coder::lzvn);
    decodeThroughput(state, lzvn);
}
BENCHMARK(BM_DecodeLanguageFileAsLzvn)->Unit(benchmark::kMicrosecond);

void BM_DecodeFseSample(benchmark::State &state) { decodeThroughput(state, fseSample()); }
BENCHMARK(BM_DecodeFseSample)->Unit(benchmark::kMicrosecond);

void BM_EncodeLanguageJson(benchmark::State &state) {
    const auto json = Lzfse::decode(languageFile()).value_or(std::string{});
    for (auto _ : state) {
        auto encoded = Lzfse::encode(json);
        benchmark::DoNotOptimize(encoded);
    }
    state.counters["MB/s"] = benchmark::Counter(
        static_cast<double>(json.size()) * static_cast<double>(state.iterations()) / 1e6,
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeLanguageJson)->Unit(benchmark::kMicrosecond);

// Reading, decoding and parsing one language, as activating it does.
void BM_LoadGermanVocabulary(benchmark::State &state) {
    const std::filesystem::path resources = TAVLO_RESOURCE_SOURCE_DIR;
    for (auto _ : state) {
        auto vocabulary = SearchLanguageVocabulary::load("de", resources);
        benchmark::DoNotOptimize(vocabulary);
    }
}
BENCHMARK(BM_LoadGermanVocabulary)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tavlo

BENCHMARK_MAIN();
