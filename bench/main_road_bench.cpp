// The main road as a user meets it, on the end-to-end desktop (run inside
// tests/e2e/desktop/start-desktop.sh): the program as it is started, set up, watching a Qt text
// field in another process, keys pressed on the X server's own keyboard device.
//
// - The last letter of ":tada" pressed -> the picker window painted, which happens once the 30 ms
//   detection pause has passed and the results are laid out. "Painted" is the first drawing into
//   the new picker window that the X server reports (the DAMAGE extension), so the program needs
//   no hook for it.
// - Return pressed with the picker open -> the emoji read back from the field through the
//   accessibility bus.
//
// Each benchmark makes one try first (cold: the first picker of the run) and reports it apart,
// then 50 measured tries; the counters give the median and the worst of those.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "accessibility/accessibility_element.h"
#include "accessibility/focused_element_provider.h"
#include "platform/linux/atspi/atspi_accessibility.h"
#include "platform/linux/workspace/system_workspace.h"
#include "support/desktop_harness.h"
// Xlib's macros (None, Bool, Status) stay out of everything above.
#include <X11/extensions/Xdamage.h>

#include "e2e/input/input_desktop.h"

namespace {

using namespace tavlo;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kTries = 50;
constexpr auto kStartPatience = 40s;
constexpr auto kTryPatience = 3s;
constexpr std::string_view kPickerTitle = "Tavlo Picker";
// U+1F389, as the field shows it after the insertion.
constexpr std::string_view kTada = "\xF0\x9F\x8E\x89";

std::string readFile(const std::filesystem::path &path) {
    std::ifstream stream(path);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Windows come and go while they are watched: a damage watch or a name read may name a window
// that is already gone. Those errors mean nothing here.
int ignoreXError(Display *, XErrorEvent *) { return 0; }

// Tells when a window with the picker's title is first drawn into: every new top-level window gets
// a damage watch as soon as the server announces it.
class PaintWatcher {
public:
    PaintWatcher() : display_(XOpenDisplay(nullptr)) {
        int error = 0;
        if (display_ == nullptr || !XDamageQueryExtension(display_, &damageEvent_, &error)) {
            return;
        }
        XSetErrorHandler(&ignoreXError);
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
        available_ = true;
    }
    ~PaintWatcher() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    PaintWatcher(const PaintWatcher &) = delete;
    PaintWatcher &operator=(const PaintWatcher &) = delete;

    [[nodiscard]] bool isAvailable() const { return available_; }

    // Forgets what was seen so far.
    void reset() {
        drain();
        paintedAt_.reset();
    }
    // The moment of the first drawing into a picker window since `reset`, waiting up to `patience`.
    std::optional<Clock::time_point> waitForPicker(std::chrono::milliseconds patience) {
        const auto deadline = Clock::now() + patience;
        while (!paintedAt_ && Clock::now() < deadline) {
            pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&descriptor, 1, 1);
            drain();
        }
        return paintedAt_;
    }

private:
    void drain() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            const auto now = Clock::now();
            if (event.type == CreateNotify) {
                watched_.insert(event.xcreatewindow.window);
                XDamageCreate(display_, event.xcreatewindow.window, XDamageReportNonEmpty);
            } else if (event.type == damageEvent_ + XDamageNotify) {
                const auto &damage = reinterpret_cast<const XDamageNotifyEvent &>(event);
                XDamageSubtract(display_, damage.damage, 0, 0);
                if (!paintedAt_ && isPicker(damage.drawable)) {
                    paintedAt_ = now;
                }
            }
        }
    }
    bool isPicker(Window window) {
        char *name = nullptr;
        const bool matches = XFetchName(display_, window, &name) != 0 && name != nullptr &&
                             std::string_view(name) == kPickerTitle;
        if (name != nullptr) {
            XFree(name);
        }
        return matches;
    }

    Display *display_;
    int damageEvent_ = 0;
    bool available_ = false;
    std::set<Window> watched_;
    std::optional<Clock::time_point> paintedAt_;
};

// The program running, set up, next to a Qt target application whose line field has the focus.
class Desktop {
public:
    static Desktop &shared() {
        static Desktop desktop;
        return desktop;
    }

    [[nodiscard]] const std::string &problem() const { return problem_; }

    // An empty field, and no picker left over from the try before.
    bool clearField() {
        keyboard.press(XK_Escape);
        pause(150ms);
        target_->send("set line ");
        return pump([&] { return target_->sawLine("OK set"); }, 5s) &&
               pump([&] { return fieldText().empty(); }, 5s);
    }
    [[nodiscard]] std::string fieldText() {
        const auto element = provider_.focusedElement();
        auto text = element ? element->value().value_or("") : std::string();
        // Some emoji are written with the presentation selector U+FE0F; it shows the same.
        for (auto at = text.find("\xEF\xB8\x8F"); at != std::string::npos;
             at = text.find("\xEF\xB8\x8F")) {
            text.erase(at, 3);
        }
        return text;
    }
    bool pump(const std::function<bool()> &done, std::chrono::milliseconds patience) {
        return waitUntil([] { AtspiAccessibility::processPendingEvents(); }, done, patience);
    }
    void pause(std::chrono::milliseconds duration) {
        pump([] { return false; }, duration);
    }

    e2e::HardwareKeyboard keyboard;
    PaintWatcher paints;

private:
    Desktop() {
        if (!hasDesktop()) {
            problem_ = "needs the end-to-end desktop (start-desktop.sh run ...)";
            return;
        }
        if (!keyboard.isAvailable() || !paints.isAvailable() || !platform_.isAvailable()) {
            problem_ = "no keyboard device, DAMAGE extension or accessibility bus";
            return;
        }
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavlo-main-road-bench-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : "/tmp/tavlo-main-road-bench";
        std::filesystem::create_directories(root_ / "config" / "io.orvane.tavlo");
        // Set up before, so the program watches the keyboard at once.
        std::ofstream(root_ / "config" / "io.orvane.tavlo" / "defaults.json")
            << R"({"onboardingCompletedVersion": 1})";
        target_ = std::make_unique<e2e::Target>(TAVLO_TARGET_QT);
        if (!pump([&] { return target_->sawLine("READY"); }, 10s) ||
            !pump([&] { return provider_.focusedElement() != nullptr; }, 10s)) {
            problem_ = "the target application did not come up";
            return;
        }
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        ::setenv("TAVLO_RESOURCES", TAVLO_SOURCE_RESOURCES, 1);
        std::vector<char *> argv{const_cast<char *>(TAVLO_EXECUTABLE), nullptr};
        if (posix_spawn(&program_, TAVLO_EXECUTABLE, nullptr, nullptr, argv.data(), environ) != 0) {
            problem_ = "the program did not start";
            return;
        }
        // The keyboard hook is up once "tap.start" reaches the log (written every 5 s).
        const auto log = root_ / "state" / "io.orvane.tavlo" / "DebugLog" / "events.jsonl";
        if (!pump([&] { return readFile(log).find("\"tap.start\"") != std::string::npos; },
                  kStartPatience)) {
            problem_ = "the program never started watching the keyboard";
        }
        pause(500ms);
    }
    ~Desktop() {
        if (program_ > 0) {
            ::kill(program_, SIGTERM);
            ::waitpid(program_, nullptr, 0);
        }
    }

    std::filesystem::path root_;
    std::unique_ptr<e2e::Target> target_;
    e2e::PumpedQueue queue_;
    AtspiAccessibility platform_;
    SystemWorkspace workspace_{queue_};
    SystemFocusedElementProvider provider_{platform_,
                                           [this] { return workspace_.frontmostApplication(); }};
    pid_t program_ = -1;
    std::string problem_;
};

// One try: nullopt when the expected end never came.
using Try = std::function<std::optional<Clock::duration>(Desktop &)>;

// Runs the cold try, then one measured try per iteration, and reports median and worst.
void measure(benchmark::State &state, const Try &attempt) {
    auto &desktop = Desktop::shared();
    if (!desktop.problem().empty()) {
        state.SkipWithError(desktop.problem().c_str());
        return;
    }
    const auto cold = attempt(desktop);
    std::vector<double> samples;
    int failures = 0;
    for (auto _ : state) {
        const auto measured = attempt(desktop);
        if (measured) {
            samples.push_back(milliseconds(*measured));
            state.SetIterationTime(std::chrono::duration<double>(*measured).count());
        } else {
            ++failures;
            state.SetIterationTime(0);
        }
    }
    std::sort(samples.begin(), samples.end());
    if (cold) {
        state.counters["coldMs"] = milliseconds(*cold);
    }
    if (!samples.empty()) {
        state.counters["medianMs"] = samples[samples.size() / 2];
        state.counters["worstMs"] = samples.back();
    }
    state.counters["failures"] = failures;
}

std::optional<Clock::duration> lastLetterToPickerPainted(Desktop &desktop) {
    if (!desktop.clearField()) {
        return std::nullopt;
    }
    // The letters follow each other faster than the detection pause, so only the last one opens
    // the picker.
    desktop.keyboard.type(":tad");
    desktop.paints.reset();
    const auto pressed = Clock::now();
    desktop.keyboard.press('a');
    const auto painted = desktop.paints.waitForPicker(kTryPatience);
    if (!painted) {
        return std::nullopt;
    }
    return *painted - pressed;
}

std::optional<Clock::duration> returnToEmojiInField(Desktop &desktop) {
    if (!desktop.clearField()) {
        return std::nullopt;
    }
    desktop.paints.reset();
    desktop.keyboard.type(":tada");
    if (!desktop.paints.waitForPicker(kTryPatience)) {
        return std::nullopt;
    }
    // A person reads the picker before pressing Return.
    desktop.pause(300ms);
    const auto pressed = Clock::now();
    desktop.keyboard.press(XK_Return);
    // Read as often as a read takes plus a millisecond, not on the coarser pump of the set-up.
    const auto deadline = pressed + kTryPatience;
    while (Clock::now() < deadline) {
        if (desktop.fieldText() == kTada) {
            return Clock::now() - pressed;
        }
        ::poll(nullptr, 0, 1);
    }
    return std::nullopt;
}

void BM_LastLetterToPickerPainted(benchmark::State &state) {
    measure(state, lastLetterToPickerPainted);
}
BENCHMARK(BM_LastLetterToPickerPainted)
    ->Iterations(kTries)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ReturnToEmojiInField(benchmark::State &state) { measure(state, returnToEmojiInField); }
BENCHMARK(BM_ReturnToEmojiInField)
    ->Iterations(kTries)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
