// The whole program with LibreOffice Writer (its GTK 3 plugin), started fresh as a user starts it,
// Tavlo first. Writer reports each paragraph as a text object of its own, corrects words as they
// are typed and reports its caret late. Keys come from the X server's own keyboard device; the
// focused paragraph is read back through the accessibility bus. Run inside
// tests/e2e/desktop/start-desktop.sh; skipped when Writer is not installed.
#include <array>
#include <fstream>
#include <iostream>
#include <sstream>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "accessibility/accessibility_element.h"
#include "e2e/app/application_process.h"
#include "e2e/app/status_notifier_watcher.h"
#include "platform/linux/atspi/atspi_accessibility.h"
#include "support/desktop_events.h"
#include "support/desktop_harness.h"
#include "support/temporary_folder.h"
// Xlib's macros (None, Bool, Status) stay out of everything above.
#include "e2e/input/input_desktop.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

constexpr auto kProgramPatience = 40s;
// Writer takes seconds to start the first time (font caches, a new profile).
constexpr auto kWriterPatience = 60s;
// The program itself, not its launcher scripts: the window's process is the one started.
constexpr const char *kOffice = "/usr/lib/libreoffice/program/soffice.bin";

class WriterProgramTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!hasDesktop()) {
            return;
        }
        static int argc = 1;
        static char name[] = "tavlo_writer_program_e2e_tests";
        static char *argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
        static e2e::StatusNotifierWatcher watcher;
        static const bool registered = watcher.registerOnSessionBus();
        watcher_ = registered ? &watcher : nullptr;
    }

    void SetUp() override {
        if (!hasDesktop()) {
            GTEST_SKIP() << "needs the end-to-end desktop";
        }
        if (::access(kOffice, X_OK) != 0) {
            GTEST_SKIP() << "LibreOffice Writer is not installed";
        }
        ASSERT_NE(watcher_, nullptr) << "the tray host stand-in could not register";
        ASSERT_TRUE(keyboard.isAvailable());
        ASSERT_TRUE(platform.isAvailable());
        for (const auto *name :
             {"config/io.orvane.tavlo", "state", "cache", "home", "app-config", "app-cache"}) {
            std::filesystem::create_directories(folder.path() / name);
        }
        std::ofstream(folder.path() / "config" / "io.orvane.tavlo" / "defaults.json")
            << R"({"onboardingCompletedVersion": 1})";
        startProgram();
        ASSERT_FALSE(HasFatalFailure());
        startWriter();
    }

    void TearDown() override {
        writer.reset();
        tavlo.reset();
        if (HasFailure()) {
            // What the program saw of the focus, the session and the insertion.
            std::istringstream lines(readFile(logFile()));
            for (std::string line; std::getline(lines, line);) {
                for (const auto *name : {"\"focus.", "\"trigger.", "\"insert.", "\"picker."}) {
                    if (line.find(std::string("\"name\":") + name) != std::string::npos) {
                        std::cout << line << "\n";
                        break;
                    }
                }
            }
        }
    }

    bool pump(const std::function<bool()> &done, std::chrono::milliseconds patience) {
        return pumpDesktopEvents(done, patience);
    }
    void pause(std::chrono::milliseconds time) {
        pump([] { return false; }, time);
    }

    [[nodiscard]] std::filesystem::path logFile() const {
        return folder.path() / "state" / "io.orvane.tavlo" / "DebugLog" / "events.jsonl";
    }

    void startProgram() {
        const auto root = folder.path().string();
        tavlo = std::make_unique<e2e::ApplicationProcess>(
            std::vector<std::string>{TAVLO_EXECUTABLE},
            std::vector<std::string>{
                "XDG_CONFIG_HOME=" + root + "/config", "XDG_STATE_HOME=" + root + "/state",
                "XDG_CACHE_HOME=" + root + "/cache", "TAVLO_RESOURCES=" TAVLO_RESOURCES_DIR},
            folder.path() / "tavlo.log");
        ASSERT_GT(tavlo->pid(), 0);
        // The keyboard hook is up once "tap.start" reaches the log (flushed every 5 s).
        ASSERT_TRUE(
            pump([&] { return readFile(logFile()).find("\"tap.start\"") != std::string::npos; },
                 kProgramPatience))
            << "the program never started watching the keyboard\n"
            << tavlo->output();
    }

    // Writer with a profile of its own and its GTK 3 plugin; done once its empty paragraph has the
    // focus and shows a typed key.
    void startWriter() {
        const auto root = folder.path().string();
        const auto profile = "-env:UserInstallation=file://" + root + "/office-profile";
        const std::vector<std::string> environment{
            "SAL_USE_VCLPLUGIN=gtk3", "HOME=" + root + "/home",
            "XDG_CONFIG_HOME=" + root + "/app-config", "XDG_CACHE_HOME=" + root + "/app-cache",
            "GSETTINGS_BACKEND=memory"};
        // A new profile makes the program restart itself, under another process: it is made first.
        ASSERT_EQ(std::system((std::string(kOffice) +
                               " --headless --terminate_after_init --norestore " + profile)
                                  .c_str()),
                  0);
        writer = std::make_unique<e2e::ApplicationProcess>(
            std::vector<std::string>{kOffice, "--writer", "--norestore", "--nologo", profile},
            environment, folder.path() / "writer.log");
        ASSERT_GT(writer->pid(), 0);
        ASSERT_TRUE(pump([&] { return activate(); }, kWriterPatience))
            << "no active Writer window\n"
            << writer->output();
        ASSERT_TRUE(pump([&] { return paragraph() != nullptr; }, kWriterPatience))
            << "no focused paragraph\n"
            << writer->output();
        // The paragraph may report its focus before the document takes keys.
        bool shown = false;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!shown && std::chrono::steady_clock::now() < deadline) {
            keyboard.type("x");
            shown = pump([&] { return !text().empty(); }, 2s);
        }
        ASSERT_TRUE(shown) << "the document never showed a key\n" << writer->output();
        clearDocument();
    }

    // Whether a window of Writer is the active one, after asking the window manager for each of
    // its visible windows (it maps helper windows too, which cannot be activated).
    bool activate() {
        const auto wanted = std::to_string(writer->pid()) + "\n";
        const auto activePid = [] {
            return commandOutput("xdotool getactivewindow getwindowpid 2>/dev/null");
        };
        if (activePid() == wanted) {
            return true;
        }
        std::istringstream windows(commandOutput("xdotool search --onlyvisible --pid " +
                                                 std::to_string(writer->pid()) + " 2>/dev/null"));
        for (std::string window; std::getline(windows, window);) {
            (void)commandOutput("xdotool windowactivate --sync " + window + " 2>/dev/null");
            if (activePid() == wanted) {
                return true;
            }
        }
        return false;
    }

    [[nodiscard]] AccessibilityElementRef paragraph() {
        return platform.focusedElement(static_cast<std::int32_t>(writer->pid()));
    }
    // The focused paragraph's text.
    [[nodiscard]] std::string text() {
        const auto focused = paragraph();
        return focused ? withoutSelector(focused->value().value_or("")) : "";
    }

    // Everything selected and deleted: one empty paragraph again.
    void clearDocument() {
        keyboard.chord(XK_a, {XK_Control_L});
        keyboard.press(XK_BackSpace);
        ASSERT_TRUE(pump([&] { return text().empty(); }, 5s)) << text();
        pause(300ms);
    }

    static inline e2e::StatusNotifierWatcher *watcher_ = nullptr;
    TemporaryFolder folder;
    e2e::HardwareKeyboard keyboard;
    AtspiAccessibility platform;
    std::unique_ptr<e2e::ApplicationProcess> tavlo;
    std::unique_ptr<e2e::ApplicationProcess> writer;
};

// The main road and a quick typist's bursts around Return in one document. Writer capitalises the
// first word of a sentence once a space follows it. Either the emoji stands in place of the trigger
// followed by the letters, or the typed text stays whole; no key is lost or moved, and Return never
// reaches the document as a new paragraph.
TEST_F(WriterProgramTest, KeysTypedInABurstKeepTheirOrder) {
    constexpr std::string_view kInserted = "Hi \xF0\x9F\x94\xA5ok";
    constexpr std::string_view kKept = "Hi :fireok";
    struct Burst {
        std::string_view name;
        std::string_view before;  // typed, then the picker is seen (empty: nothing before)
        std::string_view trigger; // typed `gap` apart, Return `gap` later
        std::chrono::milliseconds gap;
        bool rollover;          // the first letter goes down before Return comes up
        std::string_view after; // letters after Return, `gap` apart
        std::vector<std::string_view> accepted;
    };
    const std::array<Burst, 6> bursts{{
        {"thumbs up", "hi :thumbsup", "", 0ms, false, "", {"Hi \xF0\x9F\x91\x8D"}},
        {"trigger and Return 15 ms apart", "", ":tada", 15ms, false, "", {"\xF0\x9F\x8E\x89"}},
        {"letters 20 ms after Return", "hi :fire", "", 20ms, false, "ok", {kInserted, kKept}},
        {"letters at once after Return", "hi :fire", "", 0ms, false, "ok", {kInserted, kKept}},
        {"letters 5 ms after Return", "hi :fire", "", 5ms, false, "ok", {kInserted, kKept}},
        {"key rollover from Return", "hi :fire", "", 0ms, true, "ok", {kInserted, kKept}},
    }};
    const auto wait = [this](std::chrono::milliseconds gap) {
        if (gap > 0ms) {
            pause(gap);
        }
    };
    for (const auto &burst : bursts) {
        SCOPED_TRACE(std::string(burst.name));
        clearDocument();
        ASSERT_FALSE(HasFatalFailure());
        if (!burst.before.empty()) {
            keyboard.type(burst.before);
            // A person sees the picker before pressing a key meant for it.
            pause(700ms);
        }
        for (const char c : burst.trigger) {
            keyboard.type(std::string(1, c));
            wait(burst.gap);
        }
        const auto first = burst.after.empty() ? 0 : static_cast<KeySym>(burst.after.front());
        if (burst.rollover && first != 0) {
            keyboard.down(XK_Return);
            keyboard.down(first);
            keyboard.up(XK_Return);
            keyboard.up(first);
        } else {
            keyboard.press(XK_Return);
            if (first != 0) {
                wait(burst.gap);
                keyboard.press(first);
            }
        }
        for (const char c : burst.after.substr(burst.after.empty() ? 0 : 1)) {
            wait(burst.gap);
            keyboard.press(static_cast<KeySym>(c));
        }
        const auto settled = [&] {
            const auto now = text();
            return std::find(burst.accepted.begin(), burst.accepted.end(), now) !=
                   burst.accepted.end();
        };
        EXPECT_TRUE(pump(settled, 5s)) << text();
        // Nothing changes afterwards (a late write would show here).
        pause(300ms);
        EXPECT_TRUE(settled()) << text();
    }
}

} // namespace
} // namespace tavlo
