// The program as a user runs it, set up, with German and French as secondary search languages:
// resident memory once it is idle (start-up work done). The first run measures what the system
// draws (the first repetition, cold); later runs read that from the cache, as every later start of
// the program does (warm).
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using namespace std::chrono_literals;

// Start-up (catalog, measurement, two language indexes) is done well within this on the test desktop.
constexpr auto kSettleTime = 20s;

std::filesystem::path scratch() {
    static const auto folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavlo-program-bench-XXXXXX").string();
        return std::filesystem::path(::mkdtemp(pattern.data()) != nullptr ? pattern : "/tmp");
    }();
    return folder;
}

// VmRSS of the process in bytes; 0 when unreadable.
double residentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) * 1024.0;
        }
    }
    return 0;
}

void BM_IdleResidentMemoryWithTwoSecondaryLanguages(benchmark::State &state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs the end-to-end desktop (start-desktop.sh run ...)");
        return;
    }
    const auto root = scratch();
    const auto run = root / ("run-" + std::to_string(state.iterations()));
    std::filesystem::create_directories(run / "config" / "io.orvane.tavlo");
    std::ofstream(run / "config" / "io.orvane.tavlo" / "defaults.json")
        << R"({"onboardingCompletedVersion": 1, "searchLanguagesEnabled": true, "searchLanguages": ["de", "fr"]})";
    ::setenv("XDG_CONFIG_HOME", (run / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (run / "state").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::setenv("TAVLO_RESOURCES", TAVLO_SOURCE_RESOURCES, 1);
    double resident = 0;
    for (auto _ : state) {
        pid_t pid = 0;
        std::vector<char *> argv{const_cast<char *>(TAVLO_EXECUTABLE), nullptr};
        if (posix_spawn(&pid, TAVLO_EXECUTABLE, nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("the program did not start");
            return;
        }
        std::this_thread::sleep_for(kSettleTime);
        resident = residentBytes(pid);
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    state.counters["residentMB"] = resident / (1024.0 * 1024.0);
}
BENCHMARK(BM_IdleResidentMemoryWithTwoSecondaryLanguages)->Iterations(1)->Repetitions(2)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
