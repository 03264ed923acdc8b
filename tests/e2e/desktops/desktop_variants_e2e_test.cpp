// The whole program on desktops as users have them: screens scaled by 2, other window managers, a
// compositor. CTest starts one private desktop per variant (start-desktop.sh with its options) and
// names the variant in the environment:
//   TAVLO_E2E_VARIANT            the name of the screenshots
//   TAVLO_E2E_PROGRAM_SCALE      QT_SCALE_FACTOR for the program only
//   TAVLO_E2E_APPLICATION_SCALE  the scale each application is set to draw at, as its toolkit is
//                                told (GDK_SCALE, QT_SCALE_FACTOR, Chromium's device scale factor)
// and picks its applications with a test filter. In every variant the picker must show at the
// caret, as the screen shows it (where the trigger's ink appeared), above the application, which
// keeps the focus; Return inserts, and so does a click on the first suggestion. That holds over a
// fullscreen window too, which window managers stack above their "always on top" windows, and over
// the application's own completion list that shows, and raises itself, under the field.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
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
#include "e2e/app/application_process.h"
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
// Browsers take seconds to start the first time (font caches, profiles).
constexpr auto kApplicationPatience = 60s;
constexpr std::string_view kThumbsUp = "\xF0\x9F\x91\x8D";
constexpr std::string_view kTada = "\xF0\x9F\x8E\x89";

std::string environment(const char *name, std::string fallback = {}) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

struct WindowFrame {
    int x = 0, y = 0, width = 0, height = 0;
};

// A window's frame in the X server's pixels while it is mapped.
std::optional<WindowFrame> windowFrame(Window window) {
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return std::nullopt;
    }
    // The window may go between the search and the reads.
    const auto previous = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    std::optional<WindowFrame> frame;
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    Window child = 0;
    if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable &&
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) != 0) {
        frame = WindowFrame{x, y, attributes.width, attributes.height};
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return frame;
}

// Where the screen changed between two pictures of one area, leaving out the `ignored` areas
// (picture coordinates) and looking only at rows `from` to `to`: the ink of what was typed, and the
// caret that moved.
std::optional<QRect> changedArea(const QImage &before, const QImage &after,
                                 const std::vector<QRect> &ignored, int from = 0,
                                 int to = std::numeric_limits<int>::max()) {
    constexpr int kNoticeable = 48;
    if (before.size() != after.size()) {
        return std::nullopt;
    }
    const auto a = before.convertToFormat(QImage::Format_RGB32);
    const auto b = after.convertToFormat(QImage::Format_RGB32);
    std::optional<QRect> changed;
    for (int y = std::max(from, 0); y < a.height() && y <= to; ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (std::any_of(ignored.begin(), ignored.end(),
                            [&](const QRect &area) { return area.contains(x, y); })) {
                continue;
            }
            const auto p = rowA[x];
            const auto q = rowB[x];
            if (std::abs(qRed(p) - qRed(q)) > kNoticeable || std::abs(qGreen(p) - qGreen(q)) > kNoticeable ||
                std::abs(qBlue(p) - qBlue(q)) > kNoticeable) {
                changed = changed ? changed->united(QRect(x, y, 1, 1)) : QRect(x, y, 1, 1);
            }
        }
    }
    return changed;
}

class DesktopVariantTest;

struct Application {
    std::string_view name;
    std::string executable;
    // Starts it fresh at the variant's scale.
    void (*start)(DesktopVariantTest &test, const std::string &scale);
    // Typed before the trigger, once the field is ready. An editor that titles its window with its
    // first line gets the trigger on a line of its own, so only the typed trigger changes on screen.
    std::string_view before = "hi ";
    // GTK 4 announces no focus for the field its window opens with: the program finds it only by
    // looking, and after a look that found nothing it looks again after a growing pause.
    bool announcesItsFirstFocus = true;
    // Fullscreen, with a completion list that pops up over the field's surroundings (the GTK
    // target's, which says where it shows).
    bool fullscreenWithCompletion = false;
};

class DesktopVariantTest : public testing::TestWithParam<Application> {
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

    // The program runs through all rows of a variant, as it runs on a desktop while the user
    // opens one application after another.
    static void TearDownTestSuite() {
        if (program_ > 0) {
            ::kill(program_, SIGTERM);
            const bool ended = pumpDesktopEvents(
                [&] { return ::waitpid(program_, nullptr, WNOHANG) == program_; }, 5s);
            if (!ended) {
                ::kill(program_, SIGKILL);
                ::waitpid(program_, nullptr, 0);
            }
            program_ = -1;
            programWatches_ = false;
        }
        std::error_code error;
        std::filesystem::remove_all(programRoot_, error);
    }

    void SetUp() override {
        if (!hasDesktop()) {
            GTEST_SKIP() << "needs the end-to-end desktop";
        }
        if (::access(GetParam().executable.c_str(), X_OK) != 0) {
            GTEST_SKIP() << GetParam().executable << " is not installed";
        }
        ASSERT_NE(watcher_, nullptr) << "the tray host stand-in could not register";
        ASSERT_TRUE(keyboard.isAvailable());
        ASSERT_TRUE(platform.isAvailable());
        run_ = temporaryFolder();
        ASSERT_FALSE(run_.empty());
        for (const auto *folder : {"home", "app-config", "app-cache", "app-data", "app-state"}) {
            std::filesystem::create_directories(run_ / folder);
        }
        // The program runs first, as on a desktop; the application comes to the front after it,
        // starting while the program does.
        if (program_ <= 0) {
            launchProgram();
            ASSERT_FALSE(HasFatalFailure());
        }
        ASSERT_EQ(::waitpid(program_, nullptr, WNOHANG), 0) << "the program ended in an earlier row";
        GetParam().start(*this, environment("TAVLO_E2E_APPLICATION_SCALE", "1"));
        ASSERT_FALSE(HasFatalFailure());
        waitForAnEmptyFieldAndTypeIntoIt();
    }

    void TearDown() override {
        target.reset();
        application.reset();
        if (HasFailure()) {
            // Where the program meant the picker to go, in this row and the ones before.
            std::istringstream lines(readFile(programLog()));
            for (std::string line; std::getline(lines, line);) {
                if (line.find("popover.place") != std::string::npos ||
                    line.find("anchor.resolve") != std::string::npos) {
                    std::printf("%s\n", line.c_str());
                }
            }
        }
        std::error_code error;
        std::filesystem::remove_all(run_, error);
    }

    [[nodiscard]] static std::filesystem::path temporaryFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavlo-desktop-e2e-XXXXXX").string();
        return ::mkdtemp(pattern.data()) != nullptr ? std::filesystem::path(pattern) : std::filesystem::path();
    }
    [[nodiscard]] static std::filesystem::path programLog() {
        return programRoot_ / "state" / "io.orvane.tavlo" / "DebugLog" / "events.jsonl";
    }

    void launchProgram() {
        programRoot_ = temporaryFolder();
        ASSERT_FALSE(programRoot_.empty());
        std::filesystem::create_directories(programRoot_ / "config" / "io.orvane.tavlo");
        std::ofstream(programRoot_ / "config" / "io.orvane.tavlo" / "defaults.json")
            << R"({"onboardingCompletedVersion": 1})";
        trayItemsBefore_ = watcher_->services().size();
        // Only the program sees these.
        std::vector<std::string> variables{"XDG_CONFIG_HOME=" + (programRoot_ / "config").string(),
                                           "XDG_STATE_HOME=" + (programRoot_ / "state").string(),
                                           "XDG_CACHE_HOME=" + (programRoot_ / "cache").string(),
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
    }
    void waitUntilTheProgramWatches() {
        if (programWatches_) {
            return;
        }
        ASSERT_TRUE(pump([&] { return watcher_->services().size() > trayItemsBefore_; }, kStartPatience))
            << "the tray icon never registered";
        // The keyboard hook is up once "tap.start" reaches the log (flushed every 5 s).
        ASSERT_TRUE(pump([&] { return readFile(programLog()).find("\"tap.start\"") != std::string::npos; },
                         kStartPatience))
            << "the program never started watching the keyboard";
        programWatches_ = true;
    }

public: // the rows start their application through these
    static void startQtTarget(DesktopVariantTest &t, const std::string &scale) {
        t.startTarget(TAVLO_TARGET_QT, {"QT_SCALE_FACTOR=" + scale});
    }
    static void startGtkTarget(DesktopVariantTest &t, const std::string &scale) {
        t.startTarget(TAVLO_TARGET_GTK, {"GDK_SCALE=" + scale});
    }
    static void startFullscreenGtkTarget(DesktopVariantTest &t, const std::string &scale) {
        t.startTarget(TAVLO_TARGET_GTK, {"GDK_SCALE=" + scale, "TAVLO_TARGET_FULLSCREEN=1",
                                         "TAVLO_TARGET_COMPLETION=1"});
    }
    static void startTextEditor(DesktopVariantTest &t, const std::string &scale) {
        t.startApplication({t.GetParam().executable, "--standalone"}, {"GDK_SCALE=" + scale});
    }
    // Firefox ESR with a fresh profile that shows no first-run pages. Its content sandbox cannot
    // start in this test's container, so it is switched off here only.
    static void startFirefox(DesktopVariantTest &t, const std::string &scale) {
        const auto profile = t.run_ / "profile";
        std::filesystem::create_directories(profile);
        std::ofstream(profile / "user.js")
            << R"(user_pref("browser.shell.checkDefaultBrowser", false);)" << "\n"
            << R"(user_pref("browser.startup.homepage_override.mstone", "ignore");)" << "\n"
            << R"(user_pref("browser.aboutwelcome.enabled", false);)" << "\n"
            << R"(user_pref("datareporting.policy.dataSubmissionEnabled", false);)" << "\n"
            << R"(user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);)" << "\n"
            << R"(user_pref("app.update.enabled", false);)" << "\n";
        t.startApplication({t.GetParam().executable, "--no-remote", "--new-instance", "--profile",
                            profile.string(), "file://" + t.page().string()},
                           {"GDK_SCALE=" + scale, "MOZ_DISABLE_CONTENT_SANDBOX=1",
                            "MOZ_CRASHREPORTER_DISABLE=1"});
    }
    // Chromium as people start it, but for the scale a desktop's settings would give it.
    static void startChromium(DesktopVariantTest &t, const std::string &scale) {
        t.startApplication(e2e::chromiumCommand(t.GetParam().executable, t.run_ / "profile", t.page(),
                                                {"--force-device-scale-factor=" + scale}),
                           {});
    }

protected:
    void startTarget(const std::string &path, const std::vector<std::string> &variables) {
        target = std::make_unique<e2e::Target>(std::vector<std::string>{path}, variables);
        ASSERT_TRUE(pump([&] { return target->sawLine("READY"); }, 10s));
        applicationProcess_ = target->pid();
    }
    void startApplication(const std::vector<std::string> &command, std::vector<std::string> variables) {
        const auto root = run_.string();
        variables.insert(variables.end(),
                         {"HOME=" + root + "/home", "XDG_CONFIG_HOME=" + root + "/app-config",
                          "XDG_CACHE_HOME=" + root + "/app-cache", "XDG_DATA_HOME=" + root + "/app-data",
                          "XDG_STATE_HOME=" + root + "/app-state", "GSETTINGS_BACKEND=memory"});
        application = std::make_unique<e2e::ApplicationProcess>(command, variables, run_ / "application.log");
        ASSERT_GT(application->pid(), 0);
        applicationProcess_ = application->pid();
    }
    // A page whose one field has the focus; its title stays, so typing changes nothing else.
    [[nodiscard]] std::filesystem::path page() const {
        const auto path = run_ / "page.html";
        std::ofstream(path) << R"(<!doctype html><html><head><meta charset="utf-8"><title>Note</title>)"
                            << R"(</head><body><textarea autofocus rows="6" cols="60" aria-label="Message">)"
                            << R"(</textarea></body></html>)";
        return path;
    }

    // The application's window is frontmost and its field is read empty; a field may report its
    // focus before it takes keys, so a first letter is typed until it shows, then what goes before
    // the trigger.
    void waitForAnEmptyFieldAndTypeIntoIt() {
        const auto output = [&] { return application ? application->output() : std::string(); };
        ASSERT_TRUE(pump([&] { return activate(); }, kApplicationPatience)) << "no active window\n" << output();
        // A field that stays unread (its focus unannounced, see Application) is looked for again
        // by this test and the program alike once the user switches away and back.
        const auto readsEmpty = [&] { return fieldText() == ""; };
        const auto pumping = [&](const auto &done, auto patience) { return pump(done, patience); };
        ASSERT_TRUE(waitSwitchingBackWhenQuiet(pumping, readsEmpty, 3s, kApplicationPatience))
            << "no empty field: " << fieldText().value_or("(none)") << "\n"
            << output();
        if (!GetParam().announcesItsFirstFocus) {
            // This test found the field on its own schedule; the program now looks too.
            ASSERT_TRUE(switchAwayAndBack());
            ASSERT_TRUE(pump(readsEmpty, 5s)) << fieldText().value_or("(none)");
        }
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        bool shown = false;
        while (!shown && std::chrono::steady_clock::now() < deadline) {
            keyboard.type("h");
            shown = pump([&] { return fieldText().value_or("") != ""; }, 2s);
        }
        ASSERT_TRUE(shown) << "the field never showed a key\n" << output();
        keyboard.press(XK_BackSpace);
        ASSERT_TRUE(pump([&] { return fieldText() == ""; }, 5s)) << fieldText().value_or("(none)");
        waitUntilTheProgramWatches();
        ASSERT_FALSE(HasFatalFailure());
        // The line as the screen shows it empty, for where its ink begins later.
        pause(300ms);
        if (const auto window = activeWindowFrame()) {
            empty_ = grab(QRect(window->x, window->y, window->width, window->height));
        }
        typed_ = std::string(GetParam().before);
        for (std::string_view rest = typed_; !rest.empty();) {
            const auto line = rest.substr(0, rest.find('\n'));
            keyboard.type(line);
            rest.remove_prefix(line.size());
            if (!rest.empty()) {
                keyboard.press(XK_Return);
                rest.remove_prefix(1);
            }
        }
        ASSERT_TRUE(pump([&] { return fieldText() == typed_; }, 5s)) << fieldText().value_or("(none)");
    }

    // Whether a window of the application is the active one, after asking the window manager for
    // each of its visible windows. Browsers run their window in a child process: any process of the
    // application's group counts.
    bool activate() {
        if (isOurs(frontmostPid())) {
            return true;
        }
        std::istringstream windows(
            commandOutput("xdotool search --onlyvisible --pid " + std::to_string(applicationProcess_) +
                          " 2>/dev/null"));
        for (std::string window; std::getline(windows, window);) {
            (void)commandOutput("xdotool windowactivate --sync " + window + " 2>/dev/null");
            if (isOurs(frontmostPid())) {
                return true;
            }
        }
        return false;
    }
    [[nodiscard]] bool isOurs(std::int32_t process) const {
        return process > 0 && (process == applicationProcess_ || ::getpgid(process) == applicationProcess_);
    }

    bool pump(const std::function<bool()> &done, std::chrono::milliseconds patience) {
        return pumpDesktopEvents(queue, done, patience);
    }
    void pause(std::chrono::milliseconds time) {
        pump([] { return false; }, time);
    }
    [[nodiscard]] std::int32_t frontmostPid() {
        const auto app = workspace.frontmostApplication();
        return app ? app->processIdentifier : 0;
    }
    // The focused text field's text, without the presentation selectors fields may drop or keep.
    [[nodiscard]] std::optional<std::string> fieldText() {
        const auto element = provider.focusedElement();
        const auto role = element ? element->role() : std::nullopt;
        const auto value = role == "AXTextArea" || role == "AXTextField" ? element->value() : std::nullopt;
        return value ? std::optional(withoutSelector(*value)) : std::nullopt;
    }
    [[nodiscard]] static std::optional<Window> pickerWindow() {
        const auto id =
            commandOutput("xdotool search --onlyvisible --name '^Tavlo Picker$' 2>/dev/null | head -1");
        return id.empty() ? std::nullopt
                          : std::optional<Window>(static_cast<Window>(std::strtoul(id.c_str(), nullptr, 10)));
    }
    [[nodiscard]] static std::optional<WindowFrame> pickerFrame() {
        const auto window = pickerWindow();
        return window ? windowFrame(*window) : std::nullopt;
    }
    // The application's window in the X server's pixels.
    [[nodiscard]] static std::optional<WindowFrame> activeWindowFrame() {
        const auto id = commandOutput("xdotool getactivewindow 2>/dev/null");
        return id.empty() ? std::nullopt : windowFrame(static_cast<Window>(std::strtoul(id.c_str(), nullptr, 10)));
    }
    // The picker's position in the stacking order is above the application's window.
    [[nodiscard]] static bool pickerIsAboveTheActiveWindow() {
        const auto active = commandOutput("xdotool getactivewindow 2>/dev/null");
        return !active.empty() && pickerIsAbove(std::strtoul(active.c_str(), nullptr, 10));
    }
    // The picker's position in the stacking order is above `other`'s (a frame's, for a window in
    // one).
    [[nodiscard]] static bool pickerIsAbove(Window other) {
        const auto picker = pickerWindow();
        if (!picker) {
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
        const auto pickerTop = topLevel(*picker);
        const auto otherTop = topLevel(other);
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        int pickerIndex = -1, otherIndex = -1;
        if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) != 0) {
            // Bottom to top.
            for (unsigned int i = 0; i < count; ++i) {
                pickerIndex = children[i] == pickerTop ? int(i) : pickerIndex;
                otherIndex = children[i] == otherTop ? int(i) : otherIndex;
            }
            XFree(children);
        }
        XCloseDisplay(display);
        return pickerIndex > otherIndex && otherIndex >= 0;
    }
    [[nodiscard]] static QImage grab(const QRect &area) {
        return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    }
    void save(const QImage &image, const std::string &moment) {
        if (const char *folder = std::getenv("TAVLO_SCREENSHOT_DIR")) {
            image.save(QString::fromUtf8(folder) + "/desktop-" +
                       QString::fromStdString(environment("TAVLO_E2E_VARIANT", "plain") + "-" +
                                              std::string(GetParam().name) + "-" + moment) +
                       ".png");
        }
    }
    // Saves the picker with the field around it and counts its coloured pixels (the emoji).
    int screenshotPicker(const WindowFrame &picker, const std::string &moment) {
        const auto margin = picker.height;
        const auto image = grab(QRect(picker.x - margin, picker.y - margin, picker.width + 2 * margin,
                                      picker.height + 2 * margin));
        save(image, moment);
        int coloured = 0;
        for (int y = margin; y < margin + picker.height && y < image.height(); ++y) {
            for (int x = margin; x < margin + picker.width && x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                coloured += pixel.hsvSaturation() > 100 && pixel.value() > 80 ? 1 : 0;
            }
        }
        return coloured;
    }
    [[nodiscard]] static bool activeWindowIsFullscreen() {
        const auto id = commandOutput("xdotool getactivewindow 2>/dev/null");
        return !id.empty() && commandOutput("xprop -id " + id + " _NET_WM_STATE 2>/dev/null")
                                      .find("_NET_WM_STATE_FULLSCREEN") != std::string::npos;
    }
    struct CompletionList {
        QRect area; // in the X server's pixels
        Window window = 0;
    };
    // Where the target's completion list showed last.
    [[nodiscard]] std::optional<CompletionList> completionList() {
        const auto line = target ? target->lastLine("COMPLETION ") : std::nullopt;
        int x = 0, y = 0, width = 0, height = 0;
        unsigned long window = 0;
        if (!line || std::sscanf(line->c_str(), "COMPLETION %d %d %d %d %lu", &x, &y, &width,
                                 &height, &window) != 5) {
            return std::nullopt;
        }
        return CompletionList{QRect(x, y, width, height), static_cast<Window>(window)};
    }

    static inline e2e::StatusNotifierWatcher *watcher_ = nullptr;
    static inline std::filesystem::path programRoot_;
    static inline pid_t program_ = -1;
    static inline qsizetype trayItemsBefore_ = 0;
    static inline bool programWatches_ = false;
    std::filesystem::path run_; // the application's own folders
    e2e::HardwareKeyboard keyboard;
    std::unique_ptr<e2e::Target> target;
    std::unique_ptr<e2e::ApplicationProcess> application;
    pid_t applicationProcess_ = -1;
    std::string typed_;
    QImage empty_;
    e2e::PumpedQueue queue;
    AtspiAccessibility platform;
    SystemWorkspace workspace{queue};
    SystemFocusedElementProvider provider{platform,
                                          [this] { return workspace.frontmostApplication(); }};
};

TEST_P(DesktopVariantTest, PickerStandsAtTheCaretAboveTheApplicationAndInsertsByKeyAndByClick) {
    const double programScale = std::stod(environment("TAVLO_E2E_PROGRAM_SCALE", "1"));
    const double applicationScale = std::stod(environment("TAVLO_E2E_APPLICATION_SCALE", "1"));
    const auto &row = GetParam();
    if (row.fullscreenWithCompletion) {
        ASSERT_TRUE(pump([&] { return activeWindowIsFullscreen(); }, 5s))
            << "the window manager left the window as it was";
    }
    const auto window = activeWindowFrame();
    ASSERT_TRUE(window);
    const QRect area(window->x, window->y, window->width, window->height);
    // The screen before the trigger, with time for a slow application to draw what went before.
    pause(500ms);
    const auto before = grab(area);
    const auto typed = typed_ + ":thumbsup";
    keyboard.type(":thumbsup");
    ASSERT_TRUE(pump([&] { return fieldText() == typed; }, 5s)) << fieldText().value_or("(none)");
    std::optional<WindowFrame> picker;
    ASSERT_TRUE(pump([&] { return (picker = pickerFrame()).has_value(); }, 5s)) << "no picker window";
    // A person sees the picker before pressing a key meant for it.
    pause(700ms);
    picker = pickerFrame();
    ASSERT_TRUE(picker);
    std::vector<QRect> ignored;
    if (row.fullscreenWithCompletion) {
        // The completion list shows again, raised over the picker's place after the picker: the
        // picker has to come back on top.
        target->send("complete");
        const auto raised = std::chrono::steady_clock::now();
        ASSERT_TRUE(pump([&] { return target->sawLine("OK complete"); }, 5s));
        const auto completion = completionList();
        ASSERT_TRUE(completion);
        EXPECT_TRUE(
            completion->area.intersects(QRect(picker->x, picker->y, picker->width, picker->height)))
            << "the completion list stays clear of the picker";
        ignored.push_back(completion->area.translated(-area.x(), -area.y()));
        const bool above = pump([&] { return pickerIsAbove(completion->window); }, 3s);
        std::printf(
            "the picker stood above the completion list %lld ms after the list was raised\n",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - raised)
                                       .count()));
        EXPECT_TRUE(above) << "the completion list covers the picker";
        // What the screen shows is judged below, once a compositor has drawn the new stack.
        pause(200ms);
    }
    const auto after = grab(area);
    save(after, "screen");

    // Where the trigger's ink appeared is where the user looks: the picker's left edge on the
    // trigger's (the window's glass margin is 2 of the program's pixels), the picker under the
    // line (6 of them under the caret's rectangle, which reaches a little below the ink), in the X
    // server's pixels whatever either scale.
    const QRect pickerInArea(picker->x - area.x() - 2, picker->y - area.y() - 2, picker->width + 4,
                             picker->height + 4);
    ignored.push_back(pickerInArea);
    const auto trigger = changedArea(before, after, ignored);
    ASSERT_TRUE(trigger) << "the typed trigger changed nothing on the screen";
    // Keys typed in a burst may reach the program before the field shows them: the session then
    // places the picker by the line's start, once for its whole life. Either way it stands under
    // the line, between the start of the line's ink and the trigger's.
    const auto line = changedArea(empty_, after, ignored, trigger->top(), trigger->bottom());
    ASSERT_TRUE(line);
    const auto lineLeft = area.x() + line->left();
    const auto inkLeft = area.x() + trigger->left();
    const auto inkBottom = area.y() + trigger->bottom() + 1;
    const auto pickerLeft = picker->x + 2 * programScale;
    const auto pickerTop = picker->y + 2 * programScale;
    const auto where = "picker at " + std::to_string(picker->x) + "," + std::to_string(picker->y) +
                       ", the line's ink from " + std::to_string(lineLeft) + ", the trigger's from " +
                       std::to_string(inkLeft) + "," + std::to_string(area.y() + trigger->top()) +
                       " to " + std::to_string(area.x() + trigger->right() + 1) + "," +
                       std::to_string(inkBottom);
    const auto slack = 6 * applicationScale + 4;
    EXPECT_GE(pickerLeft, lineLeft - slack) << where;
    EXPECT_LE(pickerLeft, inkLeft + slack) << where;
    EXPECT_GE(pickerTop, inkBottom - 2) << where;
    EXPECT_LE(pickerTop, inkBottom + 6 * programScale + 12 * applicationScale) << where;
    EXPECT_TRUE(pickerIsAboveTheActiveWindow());
    EXPECT_GT(screenshotPicker(*picker, "strip"), 100) << "the picker shows no colour emoji";
    EXPECT_TRUE(isOurs(frontmostPid())) << "the picker took the focus";

    keyboard.press(XK_Return);
    const auto inserted = typed_ + std::string(kThumbsUp);
    ASSERT_TRUE(pump([&] { return fieldText() == inserted; }, 5s)) << fieldText().value_or("(none)");
    ASSERT_TRUE(pump([&] { return !pickerFrame(); }, 5s)) << "the picker stayed";

    // A click inside the picker is no click outside: it inserts the first suggestion.
    keyboard.type(" :tada");
    ASSERT_TRUE(pump([&] { return fieldText() == inserted + " :tada"; }, 5s)) << fieldText().value_or("(none)");
    ASSERT_TRUE(pump([&] { return (picker = pickerFrame()).has_value(); }, 5s)) << "no picker window";
    pause(700ms);
    picker = pickerFrame();
    ASSERT_TRUE(picker);
    // The first cell's middle: 2 of margin, 8 of padding and half a 44-wide cell in; the capsule's
    // middle down.
    const auto clickX = picker->x + static_cast<int>(32 * programScale);
    const auto clickY = picker->y + static_cast<int>(32 * programScale);
    (void)commandOutput("xdotool mousemove " + std::to_string(clickX) + " " + std::to_string(clickY));
    pause(300ms);
    screenshotPicker(*picker, "hover");
    (void)commandOutput("xdotool click 1");
    const auto clicked = inserted + " " + std::string(kTada);
    EXPECT_TRUE(pump([&] { return fieldText() == clicked; }, 5s)) << fieldText().value_or("(none)");
    EXPECT_TRUE(isOurs(frontmostPid()));
    EXPECT_EQ(e2e::typeOnAfterInsertion(
                  keyboard, clicked, [&] { return fieldText(); },
                  [&](const auto &done, auto patience) { return pump(done, patience); }),
              "");
}

const auto kRowName = [](const auto &row) { return std::string(row.param.name); };

INSTANTIATE_TEST_SUITE_P(
    Applications, DesktopVariantTest,
    testing::Values(
        Application{"qtTarget", TAVLO_TARGET_QT, &DesktopVariantTest::startQtTarget},
        Application{"gtkTarget", TAVLO_TARGET_GTK, &DesktopVariantTest::startGtkTarget},
        Application{"fullscreenGtkTarget", TAVLO_TARGET_GTK,
                    &DesktopVariantTest::startFullscreenGtkTarget, "hi ", true, true},
        Application{"textEditor", "/usr/bin/gnome-text-editor",
                    &DesktopVariantTest::startTextEditor, "hi\nhi ", false},
        Application{"firefox", "/usr/bin/firefox-esr", &DesktopVariantTest::startFirefox},
        Application{"chromium", "/usr/bin/chromium", &DesktopVariantTest::startChromium}),
    kRowName);

} // namespace
} // namespace tavlo
