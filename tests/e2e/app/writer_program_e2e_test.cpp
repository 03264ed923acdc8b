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
#include "e2e/app/program_on_desktop.h"
#include "e2e/app/status_notifier_watcher.h"
#include "platform/linux/atspi/atspi_accessibility.h"
#include "support/desktop_events.h"
#include "support/desktop_harness.h"
#include "support/temporary_folder.h"
// Xlib's macros (None, Bool, Status) stay out of everything above.
#include "e2e/app/typed_line_screenshot.h"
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
        program.start([this](const auto &done, auto patience) { return pump(done, patience); },
                      kProgramPatience);
        ASSERT_FALSE(HasFatalFailure());
        startWriter();
    }

    void TearDown() override {
        writer.reset();
        program.stop();
        if (HasFailure()) {
            program.printLog();
        }
    }

    bool pump(const std::function<bool()> &done, std::chrono::milliseconds patience) {
        return pumpDesktopEvents(done, patience);
    }
    void pause(std::chrono::milliseconds time) {
        pump([] { return false; }, time);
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
        ASSERT_TRUE(pump([&] { return activateWindowOfProcess(writer->pid()); }, kWriterPatience))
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
    e2e::ProgramOnDesktop program{folder.path()};
    e2e::HardwareKeyboard keyboard;
    AtspiAccessibility platform;
    std::unique_ptr<e2e::ApplicationProcess> writer;
};

// The main road and a quick typist's bursts around Return in one document. Writer capitalises the
// first word of a sentence once a space follows it. The letters typed after Return wait for the
// emoji and follow it; no key is lost or moved, and Return never reaches the document as a new
// paragraph.
TEST_F(WriterProgramTest, KeysTypedInABurstKeepTheirOrder) {
    constexpr std::string_view kInserted = "Hi \xF0\x9F\x94\xA5ok";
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
        {"letters 20 ms after Return", "hi :fire", "", 20ms, false, "ok", {kInserted}},
        {"letters at once after Return", "hi :fire", "", 0ms, false, "ok", {kInserted}},
        {"letters 5 ms after Return", "hi :fire", "", 5ms, false, "ok", {kInserted}},
        {"key rollover from Return", "hi :fire", "", 0ms, true, "ok", {kInserted}},
    }};
    const auto wait = [this](std::chrono::milliseconds gap) { pause(gap); };
    for (const auto &burst : bursts) {
        SCOPED_TRACE(std::string(burst.name));
        clearDocument();
        ASSERT_FALSE(HasFatalFailure());
        if (!burst.before.empty()) {
            keyboard.type(burst.before);
            // A person sees the picker before pressing a key meant for it.
            pause(700ms);
        }
        keyboard.typeAroundReturn(burst.trigger, burst.gap, burst.rollover, burst.after, wait);
        const auto settled = [&] {
            const auto now = text();
            return std::find(burst.accepted.begin(), burst.accepted.end(), now) !=
                   burst.accepted.end();
        };
        EXPECT_TRUE(pump(settled, 5s)) << text();
        // Nothing changes afterwards (a late write would show here).
        pause(300ms);
        EXPECT_TRUE(settled()) << text();
        // Ended by two spaces: the keys alone show no select-all, so to the program the single
        // BackSpace that clears the document takes only the last one, and the next row's trigger
        // still follows a word's end.
        EXPECT_EQ(e2e::typeOnAfterInsertion(
                      keyboard, text(), [&] { return std::optional<std::string>(text()); },
                      [&](const auto &done, auto patience) { return pump(done, patience); },
                      " aB  "),
                  "");
    }
    // Writer reports its document 25 pixels above where it draws it (its menu bar's height): the
    // picker still opens below the line typed on, here the second paragraph.
    clearDocument();
    ASSERT_FALSE(HasFatalFailure());
    keyboard.type("hello");
    keyboard.press(XK_Return);
    const auto typed = [&](const std::string &more) {
        keyboard.type(more);
        return pump([&] { return text().ends_with(more); }, 5s);
    };
    // One word with no space after it: Writer capitalises a sentence's first word once one follows.
    e2e::expectPickerClearOfTypedLine("writer-second-paragraph", writer->pid(), program.pid(), "mm",
                                      " :fire", typed,
                                      [&](std::chrono::milliseconds time) { pause(time); });
    keyboard.press(XK_Escape);
}

} // namespace
} // namespace tavlo
