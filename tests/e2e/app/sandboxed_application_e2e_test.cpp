// The whole program with applications run the way a sandbox runs them: our GTK target in a process
// namespace of its own (its window's _NET_WM_PID is the namespace's number, 1), alone, and behind a
// filtering proxy on the accessibility bus with the rules a sandbox gives it (its connection then
// shows the proxy's process); and applications of each toolkit started as Flatpak starts them, the
// application and the proxy each under bubblewrap with the same sandbox information at
// /.flatpak-info. Keys come from the X server's own keyboard device; the field is read back through
// the accessibility bus as a screen reader reads it. Run as root inside
// tests/e2e/desktop/start-desktop.sh; skipped where a process namespace cannot be made or the proxy
// or bubblewrap is not installed.
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <QCoreApplication>
#include <fcntl.h>
#include <gtest/gtest.h>

#include "e2e/app/application_process.h"
#include "e2e/app/atspi_tree_search.h"
#include "e2e/app/program_on_desktop.h"
#include "e2e/app/status_notifier_watcher.h"
#include "platform/linux/atspi/atspi_accessibility.h"
#include "platform/linux/workspace/system_workspace.h"
#include "support/desktop_events.h"
#include "support/desktop_harness.h"
#include "support/temporary_folder.h"
// Xlib's macros (None, Bool, Status) stay out of everything above.
#include "e2e/input/input_desktop.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

constexpr auto kProgramPatience = 40s;
constexpr const char *kProxy = "/usr/bin/xdg-dbus-proxy";
constexpr const char *kUnshare = "/usr/bin/unshare";
constexpr const char *kBubblewrap = "/usr/bin/bwrap";
constexpr std::string_view kThumbsUp = "\xF0\x9F\x91\x8D";

struct Sandbox {
    std::string_view name;
    bool proxy; // the accessibility bus reached through a filtering proxy
    // The proxy in a user and mount namespace of its own whose /.flatpak-info is a FUSE file that
    // its server never answers.
    bool neverAnswering = false;
};

// The accessibility bus's address as its launcher announces it on the session bus.
std::string accessibilityBusAddress() {
    auto address = commandOutput("dbus-send --session --print-reply=literal --dest=org.a11y.Bus "
                                 "/org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null");
    const auto first = address.find_first_not_of(" \t\n");
    const auto last = address.find_last_not_of(" \t\n");
    return first == std::string::npos ? "" : address.substr(first, last - first + 1);
}

// The proxy a sandbox puts between an application and the accessibility bus: the application may
// only join the registry and ask about listeners; what others ask of it passes.
std::vector<std::string> proxyCommand(const std::string &busAddress, const std::string &socket) {
    constexpr const char *kRegistry = "--call=org.a11y.atspi.Registry=";
    constexpr const char *kController = "@/org/a11y/atspi/registry/deviceeventcontroller";
    const std::string registry(kRegistry);
    return {kProxy,
            busAddress,
            socket,
            "--filter",
            "--sloppy-names",
            registry + "org.a11y.atspi.Socket.Embed@/org/a11y/atspi/accessible/root",
            registry + "org.a11y.atspi.Socket.Unembed@/org/a11y/atspi/accessible/root",
            registry + "org.a11y.atspi.Registry.GetRegisteredEvents@/org/a11y/atspi/registry",
            registry + "org.a11y.atspi.DeviceEventController.GetKeystrokeListeners" + kController,
            registry + "org.a11y.atspi.DeviceEventController.GetDeviceEventListeners" + kController,
            registry + "org.a11y.atspi.DeviceEventController.NotifyListenersSync" + kController,
            registry + "org.a11y.atspi.DeviceEventController.NotifyListenersAsync" + kController};
}

// `command` in a user and mount namespace of its own, /.flatpak-info a copy of `info`, or, with
// none, a FUSE file that is never answered.
std::vector<std::string> inForeignSandbox(const std::optional<std::filesystem::path> &info,
                                          const std::vector<std::string> &command) {
    std::vector<std::string> words{TAVLO_FOREIGN_SANDBOX};
    if (info) {
        words.insert(words.end(), {"--info", info->string()});
    } else {
        words.emplace_back("--never-answering");
    }
    words.emplace_back("--");
    words.insert(words.end(), command.begin(), command.end());
    return words;
}

// The processes below `root` whose name is `name`, as the host numbers them.
std::vector<pid_t> descendantsNamed(pid_t root, const std::string &name) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        pid_t process = 0;
        const auto file = entry.path().filename().string();
        if (std::from_chars(file.data(), file.data() + file.size(), process).ec != std::errc()) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto open = text.find(" (");
        const auto close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos ||
            text.substr(open + 2, close - open - 2) != name) {
            continue;
        }
        for (pid_t ancestor = process, depth = 0; ancestor > 1 && depth < 16; ++depth) {
            if (ancestor == root) {
                found.push_back(process);
                break;
            }
            std::ifstream parentStat("/proc/" + std::to_string(ancestor) + "/stat");
            std::string line((std::istreambuf_iterator<char>(parentStat)),
                             std::istreambuf_iterator<char>());
            const auto end = line.rfind(')');
            if (end == std::string::npos) {
                break;
            }
            std::istringstream fields(line.substr(end + 2));
            char state = 0;
            fields >> state >> ancestor;
        }
    }
    return found;
}

// The first child of a process; none before it has one.
std::optional<pid_t> childOf(pid_t parent) {
    std::ifstream file("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                       "/children");
    long child = 0;
    if (file >> child && child > 0) {
        return static_cast<pid_t>(child);
    }
    return std::nullopt;
}


// The test's event loop and the tray host stand-in the program finds, once for every fixture.
e2e::StatusNotifierWatcher *trayHost() {
    if (!hasDesktop()) {
        return nullptr;
    }
    static int argc = 1;
    static char name[] = "tavlo_sandboxed_application_e2e_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static e2e::StatusNotifierWatcher watcher;
    static const bool registered = watcher.registerOnSessionBus();
    return registered ? &watcher : nullptr;
}

// What the fixtures share: the program, this test's own reading of the desktop and the bus (as the
// program reads them), and the filtering proxy a sandbox puts before the accessibility bus.
template <class Row>
class SandboxFixture : public testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite() { watcher_ = trayHost(); }

    void TearDown() override {
        program.stop();
        if (testing::Test::HasFailure()) {
            program.printLog();
        }
        platform.readFrontmostWindowWith(nullptr, nullptr);
        target.reset();
        proxy.reset();
        if (!proxyFolder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(proxyFolder, ignored);
        }
    }

    // Where a proxy will listen: `socket`, in a folder of its own.
    void prepareProxySocket() {
        // A socket's path has room for about a hundred bytes only.
        std::string shortFolder = "/tmp/tavlo-proxy-XXXXXX";
        ASSERT_NE(::mkdtemp(shortFolder.data()), nullptr);
        proxyFolder = shortFolder;
        socket = (proxyFolder / "bus").string();
    }

    // The proxy, its command wrapped by `wrap`; done once it listens at `socket`.
    void startProxy(
        const std::function<std::vector<std::string>(const std::vector<std::string> &)> &wrap) {
        const auto address = accessibilityBusAddress();
        ASSERT_FALSE(address.empty()) << "the accessibility bus announces no address";
        prepareProxySocket();
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        proxy = std::make_unique<e2e::ApplicationProcess>(wrap(proxyCommand(address, socket)),
                                                          std::vector<std::string>{}, folder.path() / "proxy.log");
        ASSERT_TRUE(pump([&] { return std::filesystem::exists(socket); }, 5s)) << "the proxy never listened\n"
                                                                               << proxy->output();
    }

    bool pump(const std::function<bool()> &done, std::chrono::milliseconds patience) {
        return pumpDesktopEvents(queue, done, patience);
    }
    void pause(std::chrono::milliseconds time) {
        pump([] { return false; }, time);
    }

    static inline e2e::StatusNotifierWatcher *watcher_ = nullptr;
    TemporaryFolder folder;
    e2e::ProgramOnDesktop program{folder.path()};
    e2e::HardwareKeyboard keyboard;
    e2e::PumpedQueue queue;
    AtspiAccessibility platform;
    SystemWorkspace workspace{queue};
    std::unique_ptr<e2e::ApplicationProcess> proxy;
    std::filesystem::path proxyFolder;
    std::string socket;
    std::unique_ptr<e2e::Target> target;
};

class SandboxedApplicationTest : public SandboxFixture<Sandbox> {
protected:

    void SetUp() override {
        if (!hasDesktop()) {
            GTEST_SKIP() << "needs the end-to-end desktop";
        }
        if (::geteuid() != 0 || ::access(kUnshare, X_OK) != 0) {
            GTEST_SKIP() << "a process namespace needs root and unshare";
        }
        if (GetParam().proxy && ::access(kProxy, X_OK) != 0) {
            GTEST_SKIP() << "xdg-dbus-proxy is not installed";
        }
        ASSERT_NE(watcher_, nullptr) << "the tray host stand-in could not register";
        ASSERT_TRUE(keyboard.isAvailable());
        ASSERT_TRUE(platform.isAvailable());
        startTarget();
        ASSERT_FALSE(HasFatalFailure());
        program.start([this](const auto &done, auto patience) { return pump(done, patience); },
                      kProgramPatience);
    }

    // The target in a namespace of its own, behind the proxy when the row says; done once its window
    // is the frontmost one and its line field can be read.
    void startTarget() {
        std::vector<std::string> environment;
        if (GetParam().proxy) {
            startProxy([this](const auto &command) {
                return GetParam().neverAnswering ? inForeignSandbox(std::nullopt, command)
                                                 : command;
            });
            ASSERT_FALSE(HasFatalFailure());
            // How a GTK application learns the accessibility bus before asking the session bus.
            environment.push_back("AT_SPI_BUS_ADDRESS=unix:path=" + socket);
        }
        target = std::make_unique<e2e::Target>(
            std::vector<std::string>{kUnshare, "--pid", "--fork", "--kill-child", "--mount-proc",
                                     TAVLO_TARGET_GTK},
            environment);
        ASSERT_GT(target->pid(), 0);
        ASSERT_TRUE(pump([&] { return target->sawLine("READY pid=1"); }, 10s))
            << "the target did not start as the first process of a namespace";
        ASSERT_TRUE(pump([&] { return (application = childOf(target->pid())).has_value(); }, 5s));
        accessibleProcess = GetParam().proxy ? proxy->pid() : *application;
        ASSERT_TRUE(pump([&] { return hasLine(); }, 10s))
            << "the line field is not on the accessibility bus under process " << accessibleProcess;
        ASSERT_TRUE(pump(
            [&] {
                const auto front = workspace.frontmostApplication();
                return front && front->processIdentifier == *application;
            },
            10s))
            << "the target's window is not frontmost";
        // The window may come to the front before its toolkit has named its process on it.
        std::optional<FrontmostWindowFacts> window;
        ASSERT_TRUE(pump(
            [&] {
                window = workspace.frontmostWindowFacts(*application);
                return window && window->declaredProcess != 0;
            },
            5s))
            << "the target's window names no process";
        ASSERT_EQ(window->declaredProcess, 1) << "the window names its namespace's process";
    }

    // The line field, found as a screen reader finds it: under the process its connection shows.
    [[nodiscard]] AtspiAccessible *line() {
        return e2e::AtspiTreeSearch::find(accessibleProcess, [](const std::string &name, AtspiRole role) {
            (void)role;
            return name == "Line";
        });
    }
    [[nodiscard]] bool hasLine() {
        AtspiAccessible *field = line();
        if (field == nullptr) {
            return false;
        }
        g_object_unref(field);
        return true;
    }
    [[nodiscard]] std::string lineText() {
        AtspiAccessible *field = line();
        if (field == nullptr) {
            return "";
        }
        auto text = e2e::AtspiTreeSearch::text(field);
        g_object_unref(field);
        return withoutSelector(text);
    }
    bool waitForLine(std::string_view expected) {
        return pump([&] { return lineText() == expected; }, 5s);
    }
    // The screen rectangle of one character of the line field.
    [[nodiscard]] std::optional<ScreenRect> characterOfLine(int offset) {
        AtspiAccessible *field = line();
        if (field == nullptr) {
            return std::nullopt;
        }
        std::optional<ScreenRect> rect;
        if (AtspiText *text = atspi_accessible_get_text_iface(field)) {
            if (AtspiRect *extents =
                    atspi_text_get_character_extents(text, offset, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                rect = ScreenRect{static_cast<double>(extents->x), static_cast<double>(extents->y),
                                  static_cast<double>(extents->width), static_cast<double>(extents->height)};
                g_free(extents);
            }
            g_object_unref(text);
        }
        g_object_unref(field);
        return rect;
    }
    // The line field's rectangle on the screen.
    [[nodiscard]] std::optional<ScreenRect> lineFrame() {
        AtspiAccessible *field = line();
        if (field == nullptr) {
            return std::nullopt;
        }
        std::optional<ScreenRect> rect;
        if (AtspiComponent *component = atspi_accessible_get_component_iface(field)) {
            if (AtspiRect *extents = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                rect = ScreenRect{static_cast<double>(extents->x), static_cast<double>(extents->y),
                                  static_cast<double>(extents->width), static_cast<double>(extents->height)};
                g_free(extents);
            }
            g_object_unref(component);
        }
        g_object_unref(field);
        return rect;
    }
    // The picker's window while it is mapped: its top-left corner in the X server's pixels.
    [[nodiscard]] static std::optional<std::pair<int, int>> pickerCorner() {
        const auto id =
            commandOutput("xdotool search --onlyvisible --name '^Tavlo Picker$' 2>/dev/null | head -1");
        if (id.empty()) {
            return std::nullopt;
        }
        const auto window = static_cast<Window>(std::strtoul(id.c_str(), nullptr, 10));
        Display *display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            return std::nullopt;
        }
        // The picker may close between the search and the reads.
        const auto previous = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        std::optional<std::pair<int, int>> corner;
        XWindowAttributes attributes{};
        int x = 0, y = 0;
        Window child = 0;
        if (XGetWindowAttributes(display, window, &attributes) != 0 &&
            attributes.map_state == IsViewable &&
            XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) != 0) {
            corner = std::make_pair(x, y);
        }
        XSync(display, False);
        XSetErrorHandler(previous);
        XCloseDisplay(display);
        return corner;
    }
    // Types "hi :thumbsup" and sees the picker open under the trigger, as a person sees it before
    // pressing a key meant for it.
    void openThePickerAtTheCaret() {
        keyboard.type("hi :thumbsup");
        ASSERT_TRUE(waitForLine("hi :thumbsup")) << lineText();
        std::optional<std::pair<int, int>> corner;
        ASSERT_TRUE(pump([&] { return (corner = pickerCorner()).has_value(); }, 5s)) << "no picker";
        pause(700ms);
        corner = pickerCorner();
        ASSERT_TRUE(corner) << "the picker closed again";
        const auto trigger = characterOfLine(3);
        const auto field = lineFrame();
        ASSERT_TRUE(trigger && field);
        // Under the trigger, its left edge on the trigger's (the window's glass margin is 2, the
        // surface stands 6 under the line). Keys typed in a burst may reach the program before the
        // field shows them (behind the proxy each read goes through one more process): the session
        // then places the picker by the line's start or the field, once for its whole life. Either
        // way it stands under the field's line, between the field's left edge and the trigger,
        // never where the window alone would put it.
        const auto left = corner->first + 2;
        const auto top = corner->second + 2;
        EXPECT_TRUE(left >= field->minX() - 6 && left <= trigger->minX() + 6)
            << "picker at " << corner->first << ", trigger at " << trigger->minX() << ", field from "
            << field->minX();
        EXPECT_TRUE(top >= trigger->maxY() && top <= field->maxY() + 12)
            << "picker at " << corner->second << ", trigger bottom " << trigger->maxY()
            << ", field bottom " << field->maxY();
    }
    void expectNoKeyDown() {
        EXPECT_TRUE(pump([] { return e2e::keysDownOnEveryKeyboard().empty(); }, 2s))
            << ::testing::PrintToString(e2e::keysDownOnEveryKeyboard());
    }

    std::optional<pid_t> application; // the target's process as the host numbers it
    pid_t accessibleProcess = -1;     // the process its accessibility connection shows
};

TEST_P(SandboxedApplicationTest, ReturnInsertsTheEmojiAndTypingGoesOn) {
    openThePickerAtTheCaret();
    ASSERT_FALSE(HasFatalFailure());
    keyboard.press(XK_Return);
    EXPECT_TRUE(waitForLine("hi " + std::string(kThumbsUp))) << lineText();
    keyboard.type(" ok");
    EXPECT_TRUE(waitForLine("hi " + std::string(kThumbsUp) + " ok")) << lineText();
    EXPECT_TRUE(pump([&] { return !pickerCorner(); }, 5s)) << "the picker stayed";
    expectNoKeyDown();
}

TEST_P(SandboxedApplicationTest, EscapeKeepsTheTypedText) {
    openThePickerAtTheCaret();
    ASSERT_FALSE(HasFatalFailure());
    keyboard.press(XK_Escape);
    EXPECT_TRUE(pump([&] { return !pickerCorner(); }, 5s)) << "the picker stayed";
    keyboard.type(" ok");
    EXPECT_TRUE(waitForLine("hi :thumbsup ok")) << lineText();
    pause(300ms);
    EXPECT_EQ(lineText(), "hi :thumbsup ok");
    expectNoKeyDown();
}

// A quick typist: the trigger, Return and the next letters at once (rolling over from Return), and
// the same with short pauses; each read of the field takes one more process behind the proxy. The
// letters follow the emoji.
TEST_P(SandboxedApplicationTest, KeysTypedAroundReturnKeepTheirOrder) {
    struct Burst {
        std::string_view name;
        std::chrono::milliseconds gap;
        bool rollover;
    };
    const std::string expected = "hi \xF0\x9F\x8E\x89ok";
    for (const auto &burst : {Burst{"at once", 0ms, true}, Burst{"20 ms apart", 20ms, false}}) {
        SCOPED_TRACE(std::string(burst.name));
        target->send("set line ");
        ASSERT_TRUE(pump([&] { return target->sawLine("OK set line"); }, 5s));
        ASSERT_TRUE(waitForLine(""));
        // The keys typed before the line was emptied ("ok") would otherwise stand right before the
        // trigger, as the time in "10:30" does.
        keyboard.type("hi ");
        ASSERT_TRUE(waitForLine("hi "));
        pause(300ms);
        keyboard.typeAroundReturn(":tada", burst.gap, burst.rollover, "ok",
                                  [this](std::chrono::milliseconds gap) { pause(gap); });
        EXPECT_TRUE(waitForLine(expected)) << lineText();
        // Nothing changes afterwards (a late write would show here).
        pause(300ms);
        EXPECT_EQ(lineText(), expected);
        expectNoKeyDown();
    }
}

INSTANTIATE_TEST_SUITE_P(Sandboxes, SandboxedApplicationTest,
                         testing::Values(Sandbox{"processNamespace", false},
                                         Sandbox{"processNamespaceBehindAccessibilityProxy", true}),
                         [](const auto &row) { return std::string(row.param.name); });

// Watches a thread of another process from a thread of its own, every 5 ms: whether it was ever
// seen waiting on FUSE in the kernel, where a request that is never answered leaves it. Other
// waits (a page read from disk under load) are no concern of this test.
class FuseWaitWatcher {
public:
    explicit FuseWaitWatcher(pid_t thread)
        : wchan_("/proc/" + std::to_string(thread) + "/task/" + std::to_string(thread) + "/wchan"),
          watcher_([this] { watch(); }) {}
    FuseWaitWatcher(const FuseWaitWatcher &) = delete;
    FuseWaitWatcher &operator=(const FuseWaitWatcher &) = delete;
    ~FuseWaitWatcher() {
        stop_ = true;
        watcher_.join();
    }
    [[nodiscard]] bool sawFuse() const { return sawFuse_.load(); }

private:
    void watch() {
        while (!stop_) {
            std::ifstream file(wchan_);
            const std::string wchan((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (wchan.find("fuse") != std::string::npos || wchan.find("request_wait_answer") != std::string::npos) {
                sawFuse_ = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds{5});
        }
    }

    std::string wchan_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> sawFuse_{false};
    std::thread watcher_;
};

// The proxy of the application runs where any process can put a FUSE file that its server never
// answers at /.flatpak-info: reading it would hold whoever reads for as long as the proxy lives.
// The program looks at it (the window's application is behind a proxy) and serves the trigger on
// without its main thread ever waiting on it.
class NeverAnsweringSandboxTest : public SandboxedApplicationTest {};

TEST_P(NeverAnsweringSandboxTest, TheProgramServesOnWithoutWaitingForTheFile) {
    const FuseWaitWatcher mainThread(program.pid());
    openThePickerAtTheCaret();
    ASSERT_FALSE(HasFatalFailure());
    keyboard.press(XK_Return);
    EXPECT_TRUE(waitForLine("hi " + std::string(kThumbsUp))) << lineText();
    keyboard.type(" oK");
    EXPECT_TRUE(waitForLine("hi " + std::string(kThumbsUp) + " oK")) << lineText();
    expectNoKeyDown();
    EXPECT_FALSE(mainThread.sawFuse()) << "the main thread waited on the FUSE file";
}

INSTANTIATE_TEST_SUITE_P(Sandboxes, NeverAnsweringSandboxTest,
                         testing::Values(Sandbox{"behindAProxyWhoseSandboxFileNeverAnswers", true,
                                                 true}),
                         [](const auto &row) { return std::string(row.param.name); });

// An application of one toolkit started as Flatpak starts it: under bubblewrap in a process namespace
// of its own, its accessibility-bus proxy under bubblewrap too, both seeing one sandbox information
// file. Qt 5 (Debian 12's) ignores the proxy's address and joins the bus itself; Qt 6.4 behind the
// proxy never joins it.
struct FlatpakLike {
    std::string_view name;
    std::vector<std::string> command;
    std::vector<std::string> environment;
    // Whether it reads its own line field named "Line" (our targets) or a text area.
    bool target;
    bool joinsTheBus = true;
    // Whether a process of another launch then claims its sandbox instance.
    bool spoofed = false;
};

class FlatpakLikeApplicationTest : public SandboxFixture<FlatpakLike> {
protected:
    void SetUp() override {
        if (!hasDesktop()) {
            GTEST_SKIP() << "needs the end-to-end desktop";
        }
        if (::geteuid() != 0 || ::access(kBubblewrap, X_OK) != 0 || ::access(kProxy, X_OK) != 0) {
            GTEST_SKIP() << "needs root, bubblewrap and xdg-dbus-proxy";
        }
        if (::access(GetParam().command.front().c_str(), X_OK) != 0) {
            GTEST_SKIP() << GetParam().command.front() << " is not installed";
        }
        ASSERT_NE(watcher_, nullptr) << "the tray host stand-in could not register";
        ASSERT_TRUE(keyboard.isAvailable());
        ASSERT_TRUE(platform.isAvailable());
        // The field is read as the program reads it: through the frontmost window's sandbox.
        platform.readFrontmostWindowWith(
            [this](std::int32_t process) { return workspace.frontmostWindowFacts(process); },
            [this](std::int32_t process) { return workspace.frontmostWindowGeometry(process); });
        std::ofstream(folder.path() / "flatpak-info") << "[Application]\nname=org.example.Sandboxed\n"
                                                         "runtime=runtime/org.example.Platform/x86_64/1\n\n"
                                                         "[Instance]\ninstance-id=2718281828\n";
        // The application starts while the program does.
        program.launch();
        ASSERT_FALSE(HasFatalFailure());
        startApplication();
        ASSERT_FALSE(HasFatalFailure());
        program.waitUntilWatching([this](const auto &done, auto patience) { return pump(done, patience); },
                                  kProgramPatience);
    }

    void TearDown() override {
        application.reset();
        SandboxFixture::TearDown();
    }

    // The host's file system as the sandbox sees it, folder by folder on a root of bubblewrap's
    // own, with its own /proc and the file it reads from `fd` at /.flatpak-info (each sandbox gets a
    // descriptor of its own, left open across the start only). Binding the host's / whole would
    // make that file on the host, where every GTK application then takes itself for sandboxed and
    // names no process on its windows.
    [[nodiscard]] std::vector<std::string> sandboxed(int fd, const std::vector<std::string> &command) const {
        std::vector<std::string> words{kBubblewrap, "--unshare-pid", "--die-with-parent"};
        for (const auto &entry : std::filesystem::directory_iterator("/")) {
            const auto path = entry.path().string();
            if (entry.is_symlink()) {
                words.insert(words.end(), {"--symlink", std::filesystem::read_symlink(entry.path()).string(), path});
            } else if (entry.is_directory() && path != "/proc") {
                words.insert(words.end(), {"--dev-bind", path, path});
            }
        }
        words.insert(words.end(), {"--proc", "/proc", "--ro-bind-data", std::to_string(fd), "/.flatpak-info", "--"});
        words.insert(words.end(), command.begin(), command.end());
        return words;
    }
    [[nodiscard]] int infoDescriptor() const { return ::open((folder.path() / "flatpak-info").c_str(), O_RDONLY); }

    // As `flatpak run` starts an application: its process starts the proxy's bubblewrap, waits
    // until the proxy listens, and then becomes the application's bubblewrap, which so is the
    // proxy's parent. Each bubblewrap reads the information file from a descriptor of its own.
    [[nodiscard]] std::vector<std::string> launch(int proxyInfo, int applicationInfo) const {
        const auto proxyWords =
            sandboxed(proxyInfo, proxyCommand(accessibilityBusAddress(), socket));
        std::vector<std::string> words{"/bin/bash",
                                       "-c",
                                       "n=$1; socket=$2; shift 2; \"${@:1:n}\" & "
                                       "for i in $(seq 250); do [ -S \"$socket\" ] && break; sleep "
                                       "0.02; done; shift \"$n\"; exec \"$@\"",
                                       "launch",
                                       std::to_string(proxyWords.size()),
                                       socket};
        words.insert(words.end(), proxyWords.begin(), proxyWords.end());
        const auto applicationWords = sandboxed(applicationInfo, GetParam().command);
        words.insert(words.end(), applicationWords.begin(), applicationWords.end());
        return words;
    }

    void startApplication() {
        ASSERT_FALSE(accessibilityBusAddress().empty())
            << "the accessibility bus announces no address";
        prepareProxySocket();
        ASSERT_FALSE(HasFatalFailure());
        const auto root = folder.path().string();
        auto environment = GetParam().environment;
        environment.insert(environment.end(),
                           {"AT_SPI_BUS_ADDRESS=unix:path=" + socket, "HOME=" + root + "/home",
                            "XDG_CONFIG_HOME=" + root + "/app-config", "XDG_CACHE_HOME=" + root + "/app-cache",
                            "GSETTINGS_BACKEND=memory"});
        const int proxyInfo = infoDescriptor();
        const int applicationInfo = infoDescriptor();
        if (GetParam().target) {
            target = std::make_unique<e2e::Target>(launch(proxyInfo, applicationInfo), environment);
            sandbox = target->pid();
        } else {
            application = std::make_unique<e2e::ApplicationProcess>(
                launch(proxyInfo, applicationInfo), environment, folder.path() / "application.log");
            sandbox = application->pid();
        }
        ::close(proxyInfo);
        ::close(applicationInfo);
        ASSERT_GT(sandbox, 0);
        ASSERT_TRUE(pump([&] { return isOurs(frontmostProcess()); }, 30s))
            << "its window is not frontmost: " << frontmostProcess() << " is, bubblewrap is " << sandbox << "\n"
            << (application ? application->output() : std::string());
        if (!GetParam().joinsTheBus) {
            return;
        }
        // Its connection shows the proxy's process, or its own where it joins the bus itself. GTK 4
        // announces no focus for the field its window opens with, and a look that found none is
        // repeated after a growing pause, here and in the program alike: switching away and back,
        // as a user does, has both look again at once.
        const auto pumping = [&](const auto &done, auto patience) { return pump(done, patience); };
        ASSERT_TRUE(waitSwitchingBackWhenQuiet(pumping, [&] { return fieldText().has_value(); }, 3s, 30s))
            << "its field is not on the accessibility bus";
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        bool shown = false;
        while (!shown && std::chrono::steady_clock::now() < deadline) {
            keyboard.type("h");
            shown = pump([&] { return fieldText().value_or("") != ""; }, 2s);
        }
        ASSERT_TRUE(shown) << "the field never showed a key";
        keyboard.press(XK_BackSpace);
        ASSERT_TRUE(pump([&] { return fieldText() == ""; }, 5s)) << fieldText().value_or("(none)");
        // An editor may tell its focus late (gnome-text-editor up to 2 s after its window comes
        // to the front): the trigger is typed once the program has read the field (its log is
        // written every 5 s).
        ASSERT_TRUE(waitSwitchingBackWhenQuiet(
            pumping,
            [&] {
                std::istringstream lines(readFile(program.logFile()));
                for (std::string line; std::getline(lines, line);) {
                    if (line.find("\"focus.element\"") != std::string::npos &&
                        line.find("[\"editable\",\"true\"]") != std::string::npos) {
                        return true;
                    }
                }
                return false;
            },
            6s, 30s))
            << "the program never read the field";
    }

    [[nodiscard]] std::int32_t frontmostProcess() {
        const auto front = workspace.frontmostApplication();
        return front ? front->processIdentifier : 0;
    }
    // A process of the sandbox: bubblewrap's own children, as the host numbers them.
    [[nodiscard]] bool isOurs(std::int32_t process) const {
        for (int depth = 0; process > 1 && depth < 8; ++depth) {
            if (process == sandbox) {
                return true;
            }
            std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            const auto close = text.rfind(')');
            if (close == std::string::npos) {
                return false;
            }
            std::istringstream fields(text.substr(close + 2));
            char state = 0;
            fields >> state >> process;
        }
        return false;
    }
    // The focused text field of the frontmost application, as the program reads it.
    [[nodiscard]] std::optional<std::string> fieldText() {
        const auto element = platform.focusedElement(frontmostProcess());
        const auto role = element ? element->role() : std::nullopt;
        const auto value = role == "AXTextArea" || role == "AXTextField" ? element->value() : std::nullopt;
        return value ? std::optional(withoutSelector(*value)) : std::nullopt;
    }
    [[nodiscard]] bool pickerShows() {
        return !commandOutput("xdotool search --onlyvisible --name '^Tavlo Picker$' 2>/dev/null").empty();
    }

    // The line field of an application, found as a screen reader finds it: under the process its
    // connection shows.
    [[nodiscard]] static std::optional<std::string> lineOf(pid_t connection) {
        AtspiAccessible *field = e2e::AtspiTreeSearch::find(
            connection, [](const std::string &name, AtspiRole) { return name == "Line"; });
        if (field == nullptr) {
            return std::nullopt;
        }
        auto text = withoutSelector(e2e::AtspiTreeSearch::text(field));
        g_object_unref(field);
        return text;
    }

    // A process of another launch, in a user and mount namespace of its own, claims the
    // application's sandbox instance with a copy of its information file and shows a window (a
    // second GTK target, on the bus through a proxy of its own). The user, who left ":thumbsup" in
    // the application's field, types ":thumbsup" and Return in the spoofer's window: nothing
    // reaches the application's field. Back in the application, a trigger and Return insert there
    // or nowhere, never into the spoofer's field.
    void typeBesideASpoofer(const std::string &shown) {
        auto victimWindow = commandOutput("xdotool getactivewindow 2>/dev/null");
        victimWindow = victimWindow.substr(0, victimWindow.find('\n'));
        const auto proxies = descendantsNamed(sandbox, "xdg-dbus-proxy");
        ASSERT_EQ(proxies.size(), 1U) << "the application's proxy";
        const auto victimLine = [&] { return lineOf(proxies.front()); };
        const auto left = shown + " :thumbsup";
        keyboard.type(" :thumbsup");
        ASSERT_TRUE(pump([&] { return pickerShows(); }, 5s)) << "no picker";
        keyboard.press(XK_Escape);
        ASSERT_TRUE(pump([&] { return !pickerShows() && victimLine() == left; }, 5s))
            << victimLine().value_or("(none)");

        std::string spoofFolder = "/tmp/tavlo-spoof-XXXXXX";
        ASSERT_NE(::mkdtemp(spoofFolder.data()), nullptr);
        const auto spoofSocket = spoofFolder + "/bus";
        e2e::ApplicationProcess spoofProxy(proxyCommand(accessibilityBusAddress(), spoofSocket), {},
                                           folder.path() / "spoofer.log");
        ASSERT_TRUE(pump([&] { return std::filesystem::exists(spoofSocket); }, 5s))
            << spoofProxy.output();
        e2e::Target spoofer(inForeignSandbox(folder.path() / "flatpak-info", {TAVLO_TARGET_GTK}),
                            {"AT_SPI_BUS_ADDRESS=unix:path=" + spoofSocket});
        const auto spooferLine = [&] { return lineOf(spoofProxy.pid()); };
        ASSERT_TRUE(pump([&] { return spooferLine().has_value(); }, 10s))
            << "the spoofer's field is not on the bus";
        ASSERT_TRUE(pump([&] { return frontmostProcess() == spoofer.pid(); }, 10s))
            << "the spoofer's window";
        keyboard.type(":thumbsup");
        ASSERT_TRUE(pump([&] { return spooferLine() == ":thumbsup"; }, 5s))
            << spooferLine().value_or("(none)");
        pump([&] { return pickerShows(); }, 1s);
        keyboard.press(XK_Return);
        pump([&] { return victimLine() != left; }, 1s);
        EXPECT_EQ(victimLine(), left)
            << "the application's field changed while the spoofer's window was typed in";

        (void)commandOutput("timeout 5 xdotool windowactivate --sync " + victimWindow +
                            " 2>/dev/null");
        ASSERT_TRUE(pump([&] { return isOurs(frontmostProcess()); }, 5s))
            << "the application is not frontmost again";
        keyboard.type(" :thumbsup");
        ASSERT_TRUE(pump([&] { return victimLine() == left + " :thumbsup"; }, 5s))
            << victimLine().value_or("(none)");
        pump([&] { return pickerShows(); }, 1s);
        keyboard.press(XK_Return);
        const auto inserted = left + " " + std::string(kThumbsUp);
        pump([&] { return victimLine() == inserted; }, 2s);
        const auto victim = victimLine();
        EXPECT_TRUE(victim == inserted || victim == left + " :thumbsup")
            << victim.value_or("(none)");
        EXPECT_EQ(spooferLine(), ":thumbsup") << "the spoofer's field changed";
        EXPECT_TRUE(pump([&] { return !pickerShows(); }, 5s)) << "the picker stayed";
        std::error_code ignored;
        std::filesystem::remove_all(spoofFolder, ignored);
    }

    std::unique_ptr<e2e::ApplicationProcess> application;
    pid_t sandbox = -1;
};

TEST_P(FlatpakLikeApplicationTest, ReturnInsertsTheEmojiAndTypingGoesOn) {
    if (!GetParam().joinsTheBus) {
        // Nothing of it can be read: the program leaves its keys alone, and no picker stands over
        // another application's field.
        keyboard.type("hi :thumbsup");
        pump([] { return false; }, 1s);
        EXPECT_FALSE(pickerShows());
        keyboard.press(XK_Escape);
        return;
    }
    // Its window is matched with its accessible application through the proxy by the sandbox both
    // share, whatever its title or scale.
    keyboard.type("hi :thumbsup");
    ASSERT_TRUE(pump([&] { return fieldText() == "hi :thumbsup"; }, 5s)) << fieldText().value_or("(none)");
    ASSERT_TRUE(pump([&] { return pickerShows(); }, 5s)) << "no picker";
    pump([] { return false; }, 300ms);
    keyboard.press(XK_Return);
    const auto inserted = "hi " + std::string(kThumbsUp);
    EXPECT_EQ(e2e::typeOnAfterInsertion(
                  keyboard, inserted, [&] { return fieldText(); },
                  [&](const auto &done, auto patience) { return pump(done, patience); }),
              "");
    EXPECT_TRUE(pump([&] { return !pickerShows(); }, 5s)) << "the picker stayed";
    if (GetParam().spoofed) {
        typeBesideASpoofer(inserted + " aB");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Toolkits, FlatpakLikeApplicationTest,
    testing::Values(FlatpakLike{"gtkTarget", {TAVLO_TARGET_GTK}, {}, true, true, true},
                    FlatpakLike{"gtkTargetAtScale2", {TAVLO_TARGET_GTK}, {"GDK_SCALE=2"}, true},
                    FlatpakLike{
                        "textEditor", {"/usr/bin/gnome-text-editor", "--standalone"}, {}, false},
                    FlatpakLike{"featherpad", {"/usr/bin/featherpad"}, {}, false},
                    FlatpakLike{"qtTarget", {TAVLO_TARGET_QT}, {}, true, false}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tavlo
