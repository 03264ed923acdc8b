// The program as a user runs it, set up: its memory once it is idle (start-up work done) and how
// often it wakes while idle. Memory is read from smaps_rollup: resident (RSS), proportional (PSS,
// shared pages split between their users) and private dirty (what this process alone costs).
//
// Cases: German and French as secondary search languages on a warm start (the availability of
// every emoji read from the cache, as every start but the first does), on a first start (measured
// with an empty cache), and with no secondary language. Wake-ups are the voluntary and involuntary
// context switches of every thread of the process over a quiet window, CPU its user and system
// time, in all and for the main thread (the focus poll) and the trust poll's queue apart, while a
// text field of another application (featherpad) has the focus and nothing is typed.
// The insertions case (warm, German and French) uses the program as a user does, next to a Qt text
// field: what the first picker session adds to the idle memory, and the idle memory after a hundred
// insertions.
//
//   tests/e2e/desktop/start-desktop.sh run build/bench/tavlo_program_bench
//
// TAVLO_PROGRAM names another build's program to measure instead (for figures side by side).
//
// Beside the program's CPU time each idle case prints what a thread that does nothing but wake as
// often as the program's polls must (three times a second) costs over the same window: on a virtual
// machine the wake itself is most of the cost, and it varies with the host's load. A second such
// sleeper runs in a process holding as much resident memory as the program, since on some virtual
// machines what a wake costs grows with the memory the waking process has mapped.

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "desktop_session.h"

namespace {

using namespace std::chrono_literals;

// Start-up (catalog, measurement, two language indexes) is done well within this on the test
// desktop.
constexpr auto kSettleTime = 20s;
// The quiet window over which wake-ups and CPU time are counted.
constexpr auto kIdleWindow = 15s;

std::filesystem::path scratch() {
    static const auto folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavlo-program-bench-XXXXXX").string();
        return std::filesystem::path(::mkdtemp(pattern.data()) != nullptr ? pattern : "/tmp");
    }();
    return folder;
}

// Fields of /proc/<pid>/smaps_rollup in bytes, by name ("Rss", "Pss", "Private_Dirty").
std::map<std::string, double> memoryRollup(pid_t pid) {
    std::map<std::string, double> fields;
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::istringstream value(line.substr(colon + 1));
        double kilobytes = 0;
        if (value >> kilobytes) {
            fields[line.substr(0, colon)] = kilobytes * 1024.0;
        }
    }
    return fields;
}

// What one thread has done so far.
struct ThreadActivity {
    std::string name; // as the process monitor shows it
    double contextSwitches = 0;
    double cpuNanoseconds = 0;
};
using Activity = std::map<std::string, ThreadActivity>; // by thread id

// The figures for every thread together, and for the main thread (the focus poll) and the trust
// poll's queue apart.
struct QuietActivity {
    ThreadActivity total;
    ThreadActivity main;
    ThreadActivity trustPoll;
};

// The difference between two readings: a thread that ended meanwhile took its counts with it and is
// left out (its totals would make the sums drop), one that started counts from zero.
QuietActivity activityBetween(const Activity &before, const Activity &after, pid_t pid) {
    QuietActivity quiet;
    const auto add = [](ThreadActivity &sum, const ThreadActivity &now,
                        const ThreadActivity &then) {
        sum.contextSwitches += now.contextSwitches - then.contextSwitches;
        sum.cpuNanoseconds += now.cpuNanoseconds - then.cpuNanoseconds;
    };
    for (const auto &[thread, now] : after) {
        const auto earlier = before.find(thread);
        const auto then = earlier != before.end() ? earlier->second : ThreadActivity{};
        add(quiet.total, now, then);
        if (thread == std::to_string(pid)) {
            add(quiet.main, now, then);
        } else if (now.name.rfind("accessibility-t", 0) == 0) {
            add(quiet.trustPoll, now, then);
        }
    }
    return quiet;
}

// A thread that only sleeps, woken as often as the idle program's polls must wake (the focus poll
// twice a second, the trust poll once): its CPU time over a window is the floor of what waking
// costs on this machine right now.
class Sleeper {
public:
    explicit Sleeper(std::chrono::nanoseconds window)
        : thread_([this, window] {
              constexpr auto kPeriod = std::chrono::milliseconds(1s) / 3;
              const auto ticks = window / kPeriod;
              const auto before = threadCpu();
              for (std::int64_t tick = 0; tick < ticks; ++tick) {
                  std::this_thread::sleep_for(kPeriod);
              }
              cpuNanoseconds_ = threadCpu() - before;
          }) {}
    // Waits for the window's end.
    double cpuNanoseconds() {
        thread_.join();
        return cpuNanoseconds_;
    }

private:
    static double threadCpu() {
        double nanoseconds = 0;
        std::ifstream("/proc/thread-self/schedstat") >> nanoseconds;
        return nanoseconds;
    }
    double cpuNanoseconds_ = 0;
    std::thread thread_;
};

// The same sleeper in a process of its own that first fills as much resident memory as the program
// holds: on some virtual machines a wake costs more the more pages the waking process has mapped
// (a hypervisor that keeps shadow page tables), so a small process is not the floor for a large
// one.
class SleeperOfSize {
public:
    SleeperOfSize(std::chrono::nanoseconds window, std::size_t residentBytes) {
        int ends[2] = {-1, -1};
        if (::pipe(ends) != 0) {
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            // Only calls that are safe after a fork of a threaded process: no allocation, no locks.
            ::close(ends[0]);
            void *memory = ::mmap(nullptr, residentBytes, PROT_READ | PROT_WRITE,
                                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (memory != MAP_FAILED) {
                ::madvise(memory, residentBytes, MADV_NOHUGEPAGE);
                std::memset(memory, 1, residentBytes);
            }
            const auto period = std::chrono::nanoseconds(1s) / 3;
            const auto ticks = window / period;
            const auto before = threadCpu();
            for (std::int64_t tick = 0; tick < ticks; ++tick) {
                const timespec pause{0, static_cast<long>(period.count())};
                ::nanosleep(&pause, nullptr);
            }
            const double spent = threadCpu() - before;
            [[maybe_unused]] const auto written = ::write(ends[1], &spent, sizeof spent);
            ::_exit(0);
        }
        ::close(ends[1]);
        readEnd_ = ends[0];
    }
    // Waits for the window's end; 0 when the process could not be made.
    double cpuNanoseconds() {
        double spent = 0;
        if (readEnd_ >= 0) {
            if (::read(readEnd_, &spent, sizeof spent) != static_cast<ssize_t>(sizeof spent)) {
                spent = 0;
            }
            ::close(readEnd_);
        }
        if (child_ > 0) {
            ::waitpid(child_, nullptr, 0);
        }
        return spent;
    }

private:
    // CPU time of the calling thread from schedstat, read without allocating.
    static double threadCpu() {
        const int file = ::open("/proc/thread-self/schedstat", O_RDONLY);
        if (file < 0) {
            return 0;
        }
        char text[64] = {};
        const auto length = ::read(file, text, sizeof text - 1);
        ::close(file);
        double nanoseconds = 0;
        for (ssize_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
            nanoseconds = nanoseconds * 10 + (text[i] - '0');
        }
        return nanoseconds;
    }
    pid_t child_ = -1;
    int readEnd_ = -1;
};

// Context switches and CPU time of each thread so far; the CPU time from schedstat, in nanoseconds
// (the clock ticks of stat are too coarse for a few milliseconds a minute).
Activity activity(pid_t pid) {
    Activity threads;
    const auto process = std::filesystem::path("/proc") / std::to_string(pid);
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator(process / "task", error)) {
        auto &thread = threads[task.path().filename().string()];
        std::ifstream(task.path() / "comm") >> thread.name;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                thread.contextSwitches += std::stod(line.substr(line.find(':') + 1));
            }
        }
        std::ifstream schedstat(task.path() / "schedstat");
        schedstat >> thread.cpuNanoseconds;
    }
    return threads;
}

// Each case prints its goal beside the figure measured when the goals were set (December 2026:
// 150 MB warm, 206 MB on a first start, 208 MB after insertions; 51 wake-ups a second and 150 ms of
// CPU a minute idle). The English-only case was first measured later, at 72 MB.
struct Goal {
    double rssMB;
    double rssMBWhenSet;
};
constexpr double kWakeUpsGoalPerS = 5;
constexpr double kWakeUpsPerSWhenSet = 51;
constexpr double kCpuGoalMsPerMin = 30;
constexpr double kCpuMsPerMinWhenSet = 150;

struct Case {
    const char *languages; // JSON array
    bool firstStart;
    Goal goal;
};

// Another application's text field holds the focus throughout, as it would while the user writes:
// the program then follows a real focused element rather than an empty desktop. Started once.
bool focusTextFieldOfAnotherApplication() {
    static const bool focused = [] {
        const auto note = scratch() / "note.txt";
        std::ofstream(note) << "";
        std::string editor = "featherpad";
        std::string file = note.string();
        std::vector<char *> argv{editor.data(), file.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, editor.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            return false;
        }
        static const pid_t editorProcess = pid;
        std::atexit([] {
            ::kill(editorProcess, SIGTERM);
            ::waitpid(editorProcess, nullptr, 0);
        });
        const auto activate =
            "window=$(timeout 20 xdotool search --sync --onlyvisible --pid " + std::to_string(pid) +
            " | head -n 1) && [ -n \"$window\" ] && xdotool windowactivate --sync \"$window\"";
        return std::system(activate.c_str()) == 0;
    }();
    return focused;
}

void idleProgram(benchmark::State &state, Case settings) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs the end-to-end desktop (start-desktop.sh run ...)");
        return;
    }
    if (!focusTextFieldOfAnotherApplication()) {
        state.SkipWithError("featherpad did not start or take the focus");
        return;
    }
    static int runNumber = 0;
    const auto root = scratch();
    const auto run = root / ("run-" + std::to_string(++runNumber));
    std::filesystem::create_directories(run / "config" / "io.orvane.tavlo");
    std::ofstream(run / "config" / "io.orvane.tavlo" / "defaults.json")
        << R"({"onboardingCompletedVersion": 1, "searchLanguagesEnabled": true, "searchLanguages": )"
        << settings.languages << "}";
    ::setenv("XDG_CONFIG_HOME", (run / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (run / "state").c_str(), 1);
    // A first start measures what the system draws into a cache of its own; the others share one
    // that the first of them fills.
    ::setenv("XDG_CACHE_HOME", (settings.firstStart ? run / "cache" : root / "cache").c_str(), 1);
    ::setenv("TAVLO_RESOURCES", TAVLO_SOURCE_RESOURCES, 1);
    std::map<std::string, double> memory;
    QuietActivity quiet;
    double sleeperNanoseconds = 0;
    double sleeperOfSizeNanoseconds = 0;
    const char *fromEnvironment = std::getenv("TAVLO_PROGRAM");
    std::string program =
        fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : TAVLO_EXECUTABLE;
    for (auto _ : state) {
        pid_t pid = 0;
        std::vector<char *> argv{program.data(), nullptr};
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("the program did not start");
            return;
        }
        std::this_thread::sleep_for(kSettleTime);
        memory = memoryRollup(pid);
        const auto before = activity(pid);
        Sleeper sleeper(kIdleWindow);
        SleeperOfSize sleeperOfSize(kIdleWindow, static_cast<std::size_t>(memory["Rss"]));
        std::this_thread::sleep_for(kIdleWindow);
        const auto after = activity(pid);
        sleeperNanoseconds = sleeper.cpuNanoseconds();
        sleeperOfSizeNanoseconds = sleeperOfSize.cpuNanoseconds();
        quiet = activityBetween(before, after, pid);
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    constexpr double kMB = 1024.0 * 1024.0;
    state.counters["rssMB"] = memory["Rss"] / kMB;
    state.counters["rssGoalMB"] = settings.goal.rssMB;
    state.counters["rssMBWhenSet"] = settings.goal.rssMBWhenSet;
    state.counters["pssMB"] = memory["Pss"] / kMB;
    state.counters["privateDirtyMB"] = memory["Private_Dirty"] / kMB;
    const auto seconds = std::chrono::duration<double>(kIdleWindow).count();
    const auto report = [&](const std::string &prefix, const ThreadActivity &threads) {
        state.counters[prefix + "WakeUpsPerS"] = threads.contextSwitches / seconds;
        state.counters[prefix + "CpuMsPerMin"] = threads.cpuNanoseconds / 1e6 * 60.0 / seconds;
    };
    state.counters["wakeUpsPerS"] = quiet.total.contextSwitches / seconds;
    state.counters["cpuMsPerMin"] = quiet.total.cpuNanoseconds / 1e6 * 60.0 / seconds;
    if (!settings.firstStart) {
        state.counters["wakeUpsGoalPerS"] = kWakeUpsGoalPerS;
        state.counters["wakeUpsPerSWhenSet"] = kWakeUpsPerSWhenSet;
        state.counters["cpuGoalMsPerMin"] = kCpuGoalMsPerMin;
        state.counters["cpuMsPerMinWhenSet"] = kCpuMsPerMinWhenSet;
    }
    state.counters["sleeperAt3HzCpuMsPerMin"] = sleeperNanoseconds / 1e6 * 60.0 / seconds;
    state.counters["sleeperWithProgramRssAt3HzCpuMsPerMin"] =
        sleeperOfSizeNanoseconds / 1e6 * 60.0 / seconds;
    report("mainThread", quiet.main);
    report("trustPoll", quiet.trustPoll);
}

// The warm case runs after one start that fills the shared cache.
BENCHMARK_CAPTURE(idleProgram, firstStartDeFr, Case{R"(["de", "fr"])", true, {80, 206}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(idleProgram, fillCache, Case{R"(["de", "fr"])", false, {64, 150}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(idleProgram, warmDeFr, Case{R"(["de", "fr"])", false, {64, 150}})
    ->Iterations(1)
    ->Repetitions(2)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(idleProgram, warmNoSecondaryLanguage, Case{"[]", false, {50, 72}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Quiet time before each reading after picker sessions: the picker hides and caches settle.
constexpr auto kAfterSessions = 10s;
constexpr int kInsertions = 100;

void insertions(benchmark::State &state) {
    const char *fromEnvironment = std::getenv("TAVLO_PROGRAM");
    const std::string program =
        fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : TAVLO_EXECUTABLE;
    ::setenv("TAVLO_RESOURCES", TAVLO_SOURCE_RESOURCES, 1);
    constexpr double kMB = 1024.0 * 1024.0;
    for (auto _ : state) {
        tavlo::bench::Desktop desktop(
            R"({"onboardingCompletedVersion": 1, "searchLanguagesEnabled": true, "searchLanguages": ["de", "fr"]})",
            program, scratch() / "cache");
        if (!desktop.problem().empty()) {
            state.SkipWithError(desktop.problem().c_str());
            return;
        }
        desktop.pause(std::chrono::duration_cast<std::chrono::milliseconds>(kSettleTime));
        const auto idle = memoryRollup(desktop.program());
        int failures = tavlo::bench::insertTada(desktop) ? 0 : 1;
        desktop.pause(std::chrono::duration_cast<std::chrono::milliseconds>(kAfterSessions));
        const auto afterFirst = memoryRollup(desktop.program());
        for (int insertion = 1; insertion < kInsertions; ++insertion) {
            failures += tavlo::bench::insertTada(desktop) ? 0 : 1;
        }
        desktop.pause(std::chrono::duration_cast<std::chrono::milliseconds>(kAfterSessions));
        const auto afterAll = memoryRollup(desktop.program());
        state.counters["idleRssMB"] = idle.at("Rss") / kMB;
        state.counters["firstSessionAddsRssMB"] = (afterFirst.at("Rss") - idle.at("Rss")) / kMB;
        state.counters["firstSessionAddsPrivateDirtyMB"] =
            (afterFirst.at("Private_Dirty") - idle.at("Private_Dirty")) / kMB;
        state.counters["rssMB"] = afterAll.at("Rss") / kMB;
        state.counters["rssGoalMB"] = 80;
        state.counters["rssMBWhenSet"] = 208;
        state.counters["pssMB"] = afterAll.at("Pss") / kMB;
        state.counters["privateDirtyMB"] = afterAll.at("Private_Dirty") / kMB;
        state.counters["failedInsertions"] = failures;
    }
}
// After the warm cases, so the shared cache is filled.
BENCHMARK(insertions)
    ->Name("idleProgram/after100InsertionsDeFr")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
