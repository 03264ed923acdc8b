#pragma once

// The program on the end-to-end desktop (run inside tests/e2e/desktop/start-desktop.sh), set up,
// next to a Qt target application whose line field has the focus, with keys pressed on the X
// server's own keyboard device and the picker's first drawing watched. Shared by the benchmarks
// of the running program.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include "accessibility/accessibility_element.h"
#include "accessibility/focused_element_provider.h"
#include "platform/linux/atspi/atspi_accessibility.h"
#include "platform/linux/workspace/system_workspace.h"
#include "support/desktop_harness.h"
// Xlib's macros (None, Bool, Status) stay out of everything above.
#include <X11/extensions/Xdamage.h>

#include "e2e/input/input_desktop.h"

extern char **environ;

namespace tavlo::bench {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline constexpr auto kStartPatience = 40s;
inline constexpr auto kTryPatience = 3s;
inline constexpr std::string_view kPickerTitle = "Tavlo Picker";
// U+1F389, as the field shows it after the insertion.
inline constexpr std::string_view kTada = "\xF0\x9F\x8E\x89";

inline std::string readFile(const std::filesystem::path &path) {
    std::ifstream stream(path);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

inline double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Windows come and go while they are watched: a damage watch or a name read may name a window
// that is already gone. Those errors mean nothing here.
inline int ignoreXError(Display *, XErrorEvent *) { return 0; }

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
    // `defaults` is the program's settings file; `program` the executable to start; `cache` the
    // cache folder when not one of its own.
    Desktop(const std::string &defaults, const std::string &program,
            std::filesystem::path cache = {}) {
        start(defaults, program, std::move(cache));
    }
    ~Desktop() {
        if (program_ > 0) {
            ::kill(program_, SIGTERM);
            ::waitpid(program_, nullptr, 0);
        }
    }
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    [[nodiscard]] pid_t program() const { return program_; }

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
    void start(const std::string &defaults, const std::string &program,
               std::filesystem::path cache) {
        if (!hasDesktop()) {
            problem_ = "needs the end-to-end desktop (start-desktop.sh run ...)";
            return;
        }
        if (!keyboard.isAvailable() || !paints.isAvailable() || !platform_.isAvailable()) {
            problem_ = "no keyboard device, DAMAGE extension or accessibility bus";
            return;
        }
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavlo-desktop-bench-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : "/tmp/tavlo-desktop-bench";
        std::filesystem::create_directories(root_ / "config" / "io.orvane.tavlo");
        // Set up before, so the program watches the keyboard at once.
        std::ofstream(root_ / "config" / "io.orvane.tavlo" / "defaults.json") << defaults;
        target_ = std::make_unique<e2e::Target>(TAVLO_TARGET_QT);
        if (!pump([&] { return target_->sawLine("READY"); }, 10s) ||
            !pump([&] { return provider_.focusedElement() != nullptr; }, 10s)) {
            problem_ = "the target application did not come up";
            return;
        }
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (cache.empty() ? root_ / "cache" : cache).c_str(), 1);
        ::setenv("TAVLO_RESOURCES", TAVLO_SOURCE_RESOURCES, 1);
        std::vector<char *> argv{const_cast<char *>(program.c_str()), nullptr};
        if (posix_spawn(&program_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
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

// Types ":tada" into the emptied field, waits for the picker, and presses Return: true once the
// emoji stands in the field.
inline bool insertTada(Desktop &desktop) {
    if (!desktop.clearField()) {
        return false;
    }
    desktop.paints.reset();
    desktop.keyboard.type(":tada");
    if (!desktop.paints.waitForPicker(kTryPatience)) {
        return false;
    }
    desktop.pause(300ms);
    desktop.keyboard.press(XK_Return);
    return desktop.pump([&] { return desktop.fieldText() == kTada; }, kTryPatience);
}

} // namespace tavlo::bench
