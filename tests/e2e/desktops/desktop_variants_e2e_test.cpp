// The whole program on desktops as users have them: a screen scaled by 2, other window managers, a
// compositor. CTest starts one private desktop per variant
// (start-desktop.sh with its options) and names the variant in the environment:
//   TAVLO_E2E_VARIANT          the name of the screenshots
//   TAVLO_E2E_PROGRAM_SCALE    QT_SCALE_FACTOR for the program only (the target stays unscaled)
// In every variant the picker must show at the caret, above the target, which keeps the focus;
// Return inserts, and so does a click on the first suggestion.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "accessibility/accessibility_element.h"
#include "accessibility/focused_element_provider.h"
#include "e2e/app/status_notifier_watcher.h"
#include "platform/linux/atspi/atspi_accessibility.h"
#include "platform/linux/workspace/system_workspace.h"
#include "support/desktop_events.h"
#include "support/desktop_harness.h"
// Xlib's macros (None, Bool, Status) stay out of everything above.
#include "e2e/input/input_desktop.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartPatience = 40s;

std::string environment(const char *name, std::string fallback = {}) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

std::string command(const std::string &line) {
    std::string output;
    if (auto *pipe = ::popen(line.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        ::pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) {
        output.pop_back();
    }
    return output;
}

struct WindowFrame {
    int x = 0, y = 0, width = 0, height = 0;
};

class DesktopVariantTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!hasDesktop()) {
            return;
        }
        static int argc = 1;
        static char name[] = "tavlo_desktop_variants_e2e_tests";
        static char *argv[] = {name, nullptr};
        // Never destroyed: among the exit handlers it would race the toolkit's static devices.
        static auto *application = new QApplication(argc, argv);
        (void)application;
        static e2e::StatusNotifierWatcher watcher;
        watcher_ = watcher.registerOnSessionBus() ? &watcher : nullptr;
    }

    void SetUp() override {
        if (!hasDesktop()) {
            GTEST_SKIP() << "needs the end-to-end desktop";
        }
        ASSERT_NE(watcher_, nullptr) << "the tray host stand-in could not register";
        ASSERT_TRUE(keyboard.isAvailable());
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavlo-desktop-e2e-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        run_ = pattern;
        std::filesystem::create_directories(run_ / "config" / "io.orvane.tavlo");
        std::ofstream(run_ / "config" / "io.orvane.tavlo" / "defaults.json")
            << R"({"onboardingCompletedVersion": 1})";

        target = std::make_unique<e2e::Target>(TAVLO_TARGET_QT);
        ASSERT_TRUE(pump([&] { return target->sawLine("READY"); }, 10s));
        ASSERT_TRUE(platform.isAvailable());
        ASSERT_TRUE(pump(
            [&] { return frontmostPid() == target->pid() && provider.focusedElement() != nullptr; },
            10s));
        startProgram();
    }

    void TearDown() override {
        if (program_ > 0) {
            ::kill(program_, SIGTERM);
            const bool ended =
                pump([&] { return ::waitpid(program_, nullptr, WNOHANG) == program_; }, 5s);
            if (!ended) {
                ::kill(program_, SIGKILL);
                ::waitpid(program_, nullptr, 0);
            }
        }
        target.reset();
        if (HasFailure()) {
            // Where the program meant the picker to go.
            std::istringstream lines(
                readFile(run_ / "state" / "io.orvane.tavlo" / "DebugLog" / "events.jsonl"));
            for (std::string line; std::getline(lines, line);) {
                if (line.find("popover.place") != std::string::npos) {
                    std::printf("%s\n", line.c_str());
                }
            }
        }
        std::error_code error;
        std::filesystem::remove_all(run_, error);
    }

    void startProgram() {
        const auto itemsBefore = watcher_->services().size();
        // Only the program sees these; the target started before them.
        std::vector<std::string> variables{"XDG_CONFIG_HOME=" + (run_ / "config").string(),
                                           "XDG_STATE_HOME=" + (run_ / "state").string(),
                                           "XDG_CACHE_HOME=" + (run_ / "cache").string(),
                                           std::string("TAVLO_RESOURCES=") + TAVLO_RESOURCES_DIR};
        if (const auto scale = environment("TAVLO_E2E_PROGRAM_SCALE"); !scale.empty()) {
            variables.push_back("QT_SCALE_FACTOR=" + scale);
        }
        std::vector<char *> envp;
        for (char **entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            const auto name = text.substr(0, text.find('='));
            if (name != "XDG_CONFIG_HOME" && name != "XDG_STATE_HOME" && name != "XDG_CACHE_HOME" &&
                name != "QT_SCALE_FACTOR" && name != "TAVLO_RESOURCES") {
                envp.push_back(*entry);
            }
        }
        for (auto &variable : variables) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        std::vector<char *> argv{const_cast<char *>(TAVLO_EXECUTABLE), nullptr};
        ASSERT_EQ(
            posix_spawn(&program_, TAVLO_EXECUTABLE, nullptr, nullptr, argv.data(), envp.data()),
            0);
        ASSERT_TRUE(pump([&] { return watcher_->services().size() > itemsBefore; }, kStartPatience))
            << "the tray icon never registered";
        const auto log = run_ / "state" / "io.orvane.tavlo" / "DebugLog" / "events.jsonl";
        // The keyboard hook is up once "tap.start" reaches the log (flushed every 5 s).
        ASSERT_TRUE(pump([&] { return readFile(log).find("\"tap.start\"") != std::string::npos; },
                         kStartPatience))
            << "the program never started watching the keyboard";
        pump([] { return false; }, 300ms);
    }

    bool pump(const std::function<bool()> &done, std::chrono::milliseconds patience) {
        return pumpDesktopEvents(done, patience);
    }
    [[nodiscard]] std::int32_t frontmostPid() {
        const auto app = workspace.frontmostApplication();
        return app ? app->processIdentifier : 0;
    }
    [[nodiscard]] std::string fieldText() {
        const auto element = provider.focusedElement();
        return element ? element->value().value_or("") : "";
    }
    // A character's rectangle in the X server's pixels. The field holds ASCII here, so offsets in
    // bytes are offsets in UTF-16 units.
    [[nodiscard]] std::optional<ScreenRect> characterAt(std::int64_t offset) {
        const auto element = provider.focusedElement();
        return element ? element->bounds({offset, 1}) : std::nullopt;
    }
    // The picker's window while it is mapped, in the X server's pixels.
    [[nodiscard]] std::optional<WindowFrame> pickerFrame() {
        const auto id =
            command("xdotool search --onlyvisible --name '^Tavlo Picker$' 2>/dev/null | head -1");
        if (id.empty()) {
            return std::nullopt;
        }
        const auto window = static_cast<Window>(std::strtoul(id.c_str(), nullptr, 10));
        Display *display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            return std::nullopt;
        }
        std::optional<WindowFrame> frame;
        XWindowAttributes attributes{};
        int x = 0, y = 0;
        Window child = 0;
        if (XGetWindowAttributes(display, window, &attributes) != 0 &&
            attributes.map_state == IsViewable &&
            XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y,
                                  &child) != 0) {
            frame = WindowFrame{x, y, attributes.width, attributes.height};
        }
        XCloseDisplay(display);
        return frame;
    }
    // The picker's position in the stacking order is above the target's window.
    [[nodiscard]] bool pickerIsAboveTarget() {
        const auto picker =
            command("xdotool search --onlyvisible --name '^Tavlo Picker$' 2>/dev/null | head -1");
        const auto targetWindow = command("xdotool search --onlyvisible --pid " +
                                          std::to_string(target->pid()) + " 2>/dev/null | tail -1");
        if (picker.empty() || targetWindow.empty()) {
            return false;
        }
        Display *display = XOpenDisplay(nullptr);
        const auto root = DefaultRootWindow(display);
        // The child of the root that holds a window: its frame under a reparenting manager.
        const auto topLevel = [&](Window window) {
            for (;;) {
                Window rootReturn = 0, parent = 0, *children = nullptr;
                unsigned int count = 0;
                if (XQueryTree(display, window, &rootReturn, &parent, &children, &count) == 0) {
                    return window;
                }
                if (children != nullptr) {
                    XFree(children);
                }
                if (parent == root || parent == 0) {
                    return window;
                }
                window = parent;
            }
        };
        const auto pickerTop = topLevel(std::strtoul(picker.c_str(), nullptr, 10));
        const auto targetTop = topLevel(std::strtoul(targetWindow.c_str(), nullptr, 10));
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        int pickerIndex = -1, targetIndex = -1;
        if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) != 0) {
            // Bottom to top.
            for (unsigned int i = 0; i < count; ++i) {
                pickerIndex = children[i] == pickerTop ? int(i) : pickerIndex;
                targetIndex = children[i] == targetTop ? int(i) : targetIndex;
            }
            XFree(children);
        }
        XCloseDisplay(display);
        return pickerIndex > targetIndex && targetIndex >= 0;
    }
    // Saves the picker with the field around it and counts its coloured pixels (the emoji).
    int screenshotPicker(const WindowFrame &picker, const std::string &moment) {
        const QRect area(picker.x - 60, picker.y - 80, picker.width + 120, picker.height + 120);
        auto *screen = QGuiApplication::screenAt(QPoint(picker.x + picker.width / 2, picker.y + 4));
        if (screen == nullptr) {
            screen = QGuiApplication::primaryScreen();
        }
        const auto origin = screen->geometry().topLeft();
        const auto image = screen
                               ->grabWindow(0, area.x() - origin.x(), area.y() - origin.y(),
                                            area.width(), area.height())
                               .toImage();
        if (const char *folder = std::getenv("TAVLO_SCREENSHOT_DIR")) {
            image.save(
                QString::fromUtf8(folder) + "/desktop-" +
                QString::fromStdString(environment("TAVLO_E2E_VARIANT", "plain") + "-" + moment) +
                ".png");
        }
        int coloured = 0;
        for (int y = 80; y < 80 + picker.height && y < image.height(); ++y) {
            for (int x = 60; x < 60 + picker.width && x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                coloured += pixel.hsvSaturation() > 100 && pixel.value() > 80 ? 1 : 0;
            }
        }
        return coloured;
    }

    static inline e2e::StatusNotifierWatcher *watcher_ = nullptr;
    std::filesystem::path run_;
    e2e::HardwareKeyboard keyboard;
    std::unique_ptr<e2e::Target> target;
    e2e::PumpedQueue queue;
    AtspiAccessibility platform;
    SystemWorkspace workspace{queue};
    SystemFocusedElementProvider provider{platform,
                                          [this] { return workspace.frontmostApplication(); }};
    pid_t program_ = -1;
};

TEST_F(DesktopVariantTest, PickerStandsAtTheCaretAboveTheTargetAndInsertsByKeyAndByClick) {
    const double scale = std::stod(environment("TAVLO_E2E_PROGRAM_SCALE", "1"));
    keyboard.type("hi :thumbsup");
    ASSERT_TRUE(pump([&] { return fieldText() == "hi :thumbsup"; }, 5s)) << fieldText();
    std::optional<WindowFrame> picker;
    ASSERT_TRUE(pump([&] { return (picker = pickerFrame()).has_value(); }, 5s))
        << "no picker window";
    // A person sees the picker before pressing a key meant for it.
    pump([] { return false; }, 700ms);
    picker = pickerFrame();
    ASSERT_TRUE(picker);
    // The trigger ":" of "hi :thumbsup".
    const auto trigger = characterAt(3);
    ASSERT_TRUE(trigger);

    // Below the trigger, its left edge on the trigger's, in the X server's pixels whatever the
    // scale: the window's glass margin is 2 and the surface stands 6 under the line.
    EXPECT_NEAR(picker->x + 2 * scale, trigger->minX(), 6 * scale)
        << "picker at " << picker->x << "," << picker->y << ", trigger at " << trigger->minX();
    EXPECT_NEAR(picker->y + 2 * scale, trigger->maxY() + 6 * scale, 8 * scale)
        << "picker at " << picker->x << "," << picker->y << ", trigger bottom " << trigger->maxY();
    EXPECT_TRUE(pickerIsAboveTarget());
    EXPECT_GT(screenshotPicker(*picker, "strip"), 100) << "the picker shows no colour emoji";
    EXPECT_EQ(frontmostPid(), target->pid()) << "the picker took the focus";

    keyboard.press(XK_Return);
    ASSERT_TRUE(pump([&] { return withoutSelector(fieldText()) == "hi \xF0\x9F\x91\x8D"; }, 5s))
        << fieldText();
    ASSERT_TRUE(pump([&] { return !pickerFrame(); }, 5s)) << "the picker stayed";

    // A click inside the picker is no click outside: it inserts the first suggestion.
    keyboard.type(" :tada");
    ASSERT_TRUE(
        pump([&] { return withoutSelector(fieldText()) == "hi \xF0\x9F\x91\x8D :tada"; }, 5s))
        << fieldText();
    ASSERT_TRUE(pump([&] { return (picker = pickerFrame()).has_value(); }, 5s))
        << "no picker window";
    pump([] { return false; }, 700ms);
    picker = pickerFrame();
    ASSERT_TRUE(picker);
    // The first cell's middle: 2 of margin, 8 of padding and half a 44-wide cell in; the capsule's
    // middle down.
    const auto clickX = picker->x + static_cast<int>(32 * scale);
    const auto clickY = picker->y + static_cast<int>(32 * scale);
    (void)command("xdotool mousemove " + std::to_string(clickX) + " " + std::to_string(clickY));
    pump([] { return false; }, 300ms);
    screenshotPicker(*picker, "hover");
    (void)command("xdotool click 1");
    EXPECT_TRUE(pump(
        [&] { return withoutSelector(fieldText()) == "hi \xF0\x9F\x91\x8D \xF0\x9F\x8E\x89"; }, 5s))
        << fieldText();
    EXPECT_EQ(frontmostPid(), target->pid());
}

} // namespace
} // namespace tavlo
