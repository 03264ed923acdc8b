// What the program costs the keys that are not the picker's, on the end-to-end desktop (run inside
// tests/e2e/desktop/start-desktop.sh): Down pressed on the X server's own keyboard device into the
// multi-line field of the GTK target, 200 presses back to back, each timed from the press to the
// field's key handler (the target prints every key it gets): first without the program; then with
// only a client of the accessibility bus that listens for focus changes, as every assistive
// program does (GTK's accessibility bridge then sends each key to the bus's registry and waits for
// its answer, whoever listens and for what); then with the program running, set up and watching
// the keyboard. Again with a letter typed before each Down, which the session reads the field for.
// The counters give the median and the worst per key and, with the program, what it adds: its
// median and its worst less the median without it ("added"), and its median less the median with
// the listener alone ("overListener"). `TAVLO_PROGRAM=path` measures another build's program.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <atspi/atspi.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support/desktop_harness.h"
// Xlib's macros (None, Bool, Status) stay out of everything above.
#include "e2e/input/input_desktop.h"

extern char **environ;

namespace {

using namespace tavlo;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kPresses = 200;
constexpr auto kKeyPatience = 2s;
constexpr auto kStartPatience = 40s;

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The GTK target with its multi-line field focused; the program once asked for.
class KeyPassageDesktop {
public:
    KeyPassageDesktop() {
        if (!hasDesktop() || !keyboard_.isAvailable()) {
            problem_ = "needs the end-to-end desktop (start-desktop.sh run ...)";
            return;
        }
        target_ = std::make_unique<e2e::Target>(TAVLO_TARGET_GTK);
        target_->send("focus text");
        if (!target_->waitForLine("READY", 10s) || !target_->waitForLine("OK focus", 5s)) {
            problem_ = "the target application did not come up";
            return;
        }
        settle(500ms);
    }
    ~KeyPassageDesktop() {
        if (program_ > 0) {
            ::kill(program_, SIGTERM);
            ::waitpid(program_, nullptr, 0);
        }
        if (!root_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(root_, ignored);
        }
    }
    KeyPassageDesktop(const KeyPassageDesktop &) = delete;
    // Stops or continues the running program, as a debugger or Ctrl+Z in its terminal does.
    void pauseProgram(bool paused) const {
        if (program_ > 0) {
            ::kill(program_, paused ? SIGSTOP : SIGCONT);
        }
    }
    KeyPassageDesktop &operator=(const KeyPassageDesktop &) = delete;

    [[nodiscard]] const std::string &problem() const { return problem_; }

    // Starts the program, set up, once; true when it watches the keyboard.
    bool runProgram() {
        if (program_ > 0) {
            return true;
        }
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavlo-key-passage-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return false;
        }
        root_ = pattern;
        std::filesystem::create_directories(root_ / "config" / "io.orvane.tavlo");
        std::ofstream(root_ / "config" / "io.orvane.tavlo" / "defaults.json")
            << R"({"onboardingCompletedVersion": 1})";
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        ::setenv("TAVLO_RESOURCES", TAVLO_SOURCE_RESOURCES, 1);
        const char *other = std::getenv("TAVLO_PROGRAM");
        const std::string program = other != nullptr && *other != '\0' ? other : TAVLO_EXECUTABLE;
        std::vector<char *> argv{const_cast<char *>(program.c_str()), nullptr};
        if (posix_spawn(&program_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            program_ = -1;
            return false;
        }
        // The keyboard hook is up once "tap.start" reaches the log (written every 5 s).
        const auto log = root_ / "state" / "io.orvane.tavlo" / "DebugLog" / "events.jsonl";
        const bool watching = waitUntil(
            [] {}, [&] { return readFile(log).find("\"tap.start\"") != std::string::npos; },
            kStartPatience);
        settle(1s); // its first reading of the focused field
        return watching;
    }

    // One Down, after a letter when asked: from the press to the field's handler.
    std::optional<Clock::duration> pressDown(bool letterFirst) {
        if (letterFirst) {
            keyboard_.press(XK_a);
            if (!target_->waitForLine("KEY press keyval=a", kKeyPatience)) {
                return std::nullopt;
            }
        }
        const auto pressed = Clock::now();
        keyboard_.press(XK_Down);
        if (!target_->waitForLine("KEY press keyval=Down", kKeyPatience)) {
            return std::nullopt;
        }
        return Clock::now() - pressed;
    }

    void settle(std::chrono::milliseconds duration) {
        waitUntil([] {}, [] { return false; }, duration);
    }

private:
    e2e::HardwareKeyboard keyboard_;
    std::unique_ptr<e2e::Target> target_;
    std::filesystem::path root_;
    pid_t program_ = -1;
    std::string problem_;
};

// A client of the accessibility bus that listens for focus changes and does nothing else.
class FocusListener {
public:
    FocusListener() {
        atspi_init();
        listener_ = atspi_event_listener_new_simple(&ignore, nullptr);
        registered_ = atspi_event_listener_register(listener_, "object:state-changed:focused",
                                                    nullptr) != FALSE;
    }
    ~FocusListener() {
        atspi_event_listener_deregister(listener_, "object:state-changed:focused", nullptr);
        g_object_unref(listener_);
    }
    FocusListener(const FocusListener &) = delete;
    FocusListener &operator=(const FocusListener &) = delete;

    [[nodiscard]] bool isRegistered() const { return registered_; }

private:
    static void ignore(const AtspiEvent *) {}

    AtspiEventListener *listener_ = nullptr;
    bool registered_ = false;
};

KeyPassageDesktop &desktop() {
    static KeyPassageDesktop shared;
    return shared;
}

enum class Company { none, focusListener, program, stoppedProgram };

// The medians measured so far, by company and whether a letter came first.
std::map<std::pair<Company, bool>, double> &medians() {
    static std::map<std::pair<Company, bool>, double> measured;
    return measured;
}

void BM_DownIntoAGtkField(benchmark::State &state, Company company, bool letterFirst) {
    auto &shared = desktop();
    if (!shared.problem().empty()) {
        state.SkipWithError(shared.problem().c_str());
        return;
    }
    if (company != Company::none) {
        // Once there, it stays: the program's runs come after the listener's.
        static const FocusListener listener;
        if (!listener.isRegistered()) {
            state.SkipWithError("no accessibility bus to listen on");
            return;
        }
        // The applications hear of a new listener through the bus before they act on it.
        static const bool heard = [&shared] {
            shared.settle(500ms);
            return true;
        }();
        (void)heard;
    }
    const bool withProgram = company == Company::program || company == Company::stoppedProgram;
    if (withProgram && !shared.runProgram()) {
        state.SkipWithError("the program never started watching the keyboard");
        return;
    }
    shared.pauseProgram(company == Company::stoppedProgram);
    std::vector<double> samples;
    int lost = 0;
    for (auto _ : state) {
        const auto passage = shared.pressDown(letterFirst);
        if (passage) {
            samples.push_back(milliseconds(*passage));
        } else {
            ++lost;
        }
        state.SetIterationTime(passage ? std::chrono::duration<double>(*passage).count() : 0.0);
    }
    shared.pauseProgram(false);
    if (samples.empty()) {
        state.SkipWithError("no key reached the field");
        return;
    }
    std::sort(samples.begin(), samples.end());
    const double median = samples[samples.size() / 2];
    state.counters["medianMs"] = median;
    state.counters["worstMs"] = samples.back();
    state.counters["lost"] = lost;
    medians()[{company, letterFirst}] = median;
    if (!withProgram) {
        return;
    }
    if (const auto alone = medians().find({Company::none, letterFirst}); alone != medians().end()) {
        state.counters["addedMedianMs"] = median - alone->second;
        state.counters["addedWorstMs"] = samples.back() - alone->second;
    }
    if (const auto listened = medians().find({Company::focusListener, letterFirst});
        listened != medians().end()) {
        state.counters["overListenerMedianMs"] = median - listened->second;
    }
}

// In this order: alone, with the listener, with the program.
BENCHMARK_CAPTURE(BM_DownIntoAGtkField, alone, Company::none, false)
    ->Iterations(kPresses)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DownIntoAGtkField, afterALetterAlone, Company::none, true)
    ->Iterations(kPresses)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DownIntoAGtkField, withAFocusListener, Company::focusListener, false)
    ->Iterations(kPresses)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DownIntoAGtkField, afterALetterWithAFocusListener, Company::focusListener,
                  true)
    ->Iterations(kPresses)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DownIntoAGtkField, withTheProgram, Company::program, false)
    ->Iterations(kPresses)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DownIntoAGtkField, afterALetterWithTheProgram, Company::program, true)
    ->Iterations(kPresses)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

// Keys outside a trigger never wait on the program, also while it is stopped.
BENCHMARK_CAPTURE(BM_DownIntoAGtkField, withTheProgramStopped, Company::stoppedProgram, false)
    ->Iterations(kPresses)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
