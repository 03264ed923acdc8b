// Emoji insertion into editors from Debian that nobody here wrote: a GTK 4 editor, a Qt 5 editor
// and a text area in Chromium. Their text views differ from our own targets in offsets, in where
// the caret lands after an insert and in which editing interfaces they offer. The user's keys come
// from the X server's own keyboard device; the field is read back through the accessibility bus.
// Run inside tests/e2e/desktop/start-desktop.sh; a row whose application is not installed is
// skipped.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "accessibility/accessibility_element.h"
#include "accessibility/trigger_anchor_resolver.h"
#include "debug_log/debug_log.h"
#include "e2e/app/application_process.h"
#include "e2e/app/typed_line_screenshot.h"
#include "e2e/input/input_desktop.h"
#include "foundation/clock.h"
#include "foundation/text.h"
#include "input/synthetic_key_ledger.h"
#include "personal/emoji_usage_memory.h"
#include "platform/linux/atspi/atspi_accessibility.h"
#include "platform/linux/insertion/system_emoji_insertion.h"
#include "platform/linux/workspace/system_workspace.h"
#include "support/desktop_harness.h"
#include "support/temporary_folder.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

// Editors take seconds to start the first time (font caches, the renderer process).
constexpr auto kStartPatience = 60s;
constexpr auto kFieldPatience = 30s;
constexpr auto kNewTabInterval = 5s;

class NoUsage final : public EmojiUsageRecording {
public:
    void record(std::string_view, std::optional<std::string_view>) override {}
};

class DebianApplicationTest : public testing::Test {
protected:
    void SetUp() override {
        if (!hasDesktop()) {
            GTEST_SKIP() << "needs the desktop of tests/e2e/desktop/start-desktop.sh";
        }
        ASSERT_TRUE(platform.isAvailable());
        ASSERT_TRUE(keyboard.isAvailable());
    }

    static bool installed(const std::string &path) { return ::access(path.c_str(), X_OK) == 0; }

    // A home of its own: no settings, sessions or recent files of an earlier run.
    [[nodiscard]] std::vector<std::string> freshHome() const {
        const auto &root = folder.path();
        for (const auto *name : {"home", "config", "data", "state", "cache"}) {
            std::filesystem::create_directories(root / name);
        }
        return {"HOME=" + (root / "home").string(),
                "XDG_CONFIG_HOME=" + (root / "config").string(),
                "XDG_DATA_HOME=" + (root / "data").string(),
                "XDG_STATE_HOME=" + (root / "state").string(),
                "XDG_CACHE_HOME=" + (root / "cache").string(),
                "GSETTINGS_BACKEND=memory"};
    }

    // Starts the application and returns its focused field. An application that shows no focused
    // field within `kFieldPatience` (its accessibility bridge did not come up) is started once
    // more.
    AccessibilityElementRef startWithField(const std::vector<std::string> &command,
                                           const std::vector<std::string> &environment = {},
                                           std::optional<KeySym> newTab = std::nullopt) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            application.reset();
            start(command, environment);
            if (HasFatalFailure()) {
                return nullptr;
            }
            if (auto field = focusedField([](const std::string &) { return true; }, kFieldPatience,
                                          newTab)) {
                return field;
            }
        }
        return nullptr;
    }

    void start(const std::vector<std::string> &command, std::vector<std::string> environment = {}) {
        auto home = freshHome();
        environment.insert(environment.end(), home.begin(), home.end());
        application = std::make_unique<e2e::ApplicationProcess>(command, environment,
                                                                folder.path() / "output.log");
        ASSERT_GT(application->pid(), 0) << command.front();
        // Asked before the window is up, the accessibility bus finds no focus and waits longer
        // between later searches. Activated explicitly: a window mapped while another one closes
        // may be left without focus.
        ASSERT_TRUE(waitUntil(
            pump, [&] { return activateWindowOfProcess(application->pid()); }, kStartPatience))
            << "no active window of " << command.front() << "\n"
            << application->output();
    }

    // The application's focused editable text element, once it has one whose text satisfies
    // `ready`. The bus knows the focused field from the focus event it sends, else from a search of
    // the tree that gives up on a large tree or a slow application and then waits longer before the
    // next one. Where given, `newTab` opens a tab whose editor takes the focus, so that event comes
    // while we listen; it is pressed again while nothing is found.
    AccessibilityElementRef focusedField(const std::function<bool(const std::string &)> &ready,
                                         std::chrono::milliseconds patience = kStartPatience,
                                         std::optional<KeySym> newTab = std::nullopt) {
        AccessibilityElementRef field;
        auto nextTab = std::chrono::steady_clock::now();
        waitUntil(
            pump,
            [&] {
                if (newTab && std::chrono::steady_clock::now() >= nextTab) {
                    keyboard.chord(*newTab, {XK_Control_L});
                    nextTab = std::chrono::steady_clock::now() + kNewTabInterval;
                }
                const auto focused =
                    platform.focusedElement(static_cast<std::int32_t>(application->pid()));
                lastFocus_ = !focused
                                 ? "nothing"
                                 : focused->role().value_or("?") + " settable " +
                                       std::to_string(
                                           focused->isAttributeSettable("AXValue").value_or(false));
                // Web pages put the focus on the document before the field takes it.
                if (!focused || focused->isAttributeSettable("AXValue") == std::nullopt ||
                    focused->role() == "AXWebArea") {
                    return false;
                }
                const auto text = focused->value();
                if (text && ready(*text)) {
                    field = focused;
                }
                return field != nullptr;
            },
            patience);
        return field;
    }

    // Inserts through the program's own insertion service and reports its completion.
    std::optional<bool> insert(const Emoji &emoji, const std::string &query,
                               const AccessibilityElementRef &field) {
        // Kept until the test ends: its tasks on the main queue may still run while the test pumps.
        stack = std::make_unique<SystemEmojiInsertion>(SystemEmojiInsertion::Dependencies{
            platform,
            [this] { return workspace.frontmostApplication(); },
            queue,
            clock,
            log,
            ledger,
            usage,
            [this]() -> const EmojiAvailability & { return availability; },
            [] { return SkinTonePreference::none; },
            [] { return std::string(":"); },
            {}});
        std::optional<bool> done;
        const FocusedElementIdentity identity{static_cast<std::int32_t>(application->pid()),
                                              field->identityHash(), field};
        stack->inserting().insert(&emoji, query, std::nullopt, identity,
                                  TriggerTextEvidence::accessibility, [&](bool ok) { done = ok; });
        waitUntil(
            pump, [&] { return done.has_value(); }, 20s);
        return done;
    }

    // The methods tried, as the debug log names them ("I1 O1").
    [[nodiscard]] std::string attempts() const {
        std::string out;
        for (const auto &event : log.snapshot()) {
            if (event.name.starts_with("insert.")) {
                out += "[" + event.name.substr(7);
                for (const auto &field : event.fields) {
                    out += " " + field.value;
                }
                out += "] ";
            }
        }
        return out;
    }

    // The text of whatever field has the focus now: a page may replace its field's accessible
    // object.
    [[nodiscard]] std::string currentText() {
        const auto focused = platform.focusedElement(static_cast<std::int32_t>(application->pid()));
        return focused ? focused->value().value_or("") : "";
    }

    // Types the trigger at the end of what the field holds and waits until the field shows it. A
    // page may report its field focused before its renderer takes keys: the first character, a
    // space, is typed until the field shows it.
    std::string typeTrigger(std::string_view typed, std::string_view shownEnd) {
        keyboard.chord(XK_End, {XK_Control_L});
        const auto empty = currentText();
        for (int attempt = 0; attempt < 10; ++attempt) {
            keyboard.type(" ");
            if (waitUntil(
                    pump, [&] { return currentText() != empty; }, 2s)) {
                break;
            }
        }
        keyboard.type(typed.substr(1));
        std::string shown;
        waitUntil(pump, [&] { return (shown = currentText()).ends_with(shownEnd); });
        return shown;
    }

    // Types " hi :smi" into the focused field, inserts `emoji` (😄 unless told) and expects exactly
    // the text before plus the emoji. `shownEnd` is how the field ends once it shows the typing,
    // for editors that correct the words before the trigger.
    void replacesTheTypedTrigger(std::string_view shownEnd = " hi :smi",
                                 const Emoji *emoji = nullptr) {
        if (emoji == nullptr) {
            emoji = &smile;
        }
        const std::string typed = " hi :smi";
        const auto before = typeTrigger(typed, shownEnd);
        ASSERT_TRUE(before.ends_with(shownEnd)) << before << "\n" << application->output();
        const auto field =
            focusedField([&](const std::string &text) { return text.ends_with(shownEnd); }, 10s);
        ASSERT_TRUE(field);
        const auto expected = before.substr(0, before.size() - 4) + emoji->unicode;
        EXPECT_EQ(insert(*emoji, "smi", field), true) << attempts();
        std::string after;
        EXPECT_TRUE(waitUntil(
            pump, [&] { return (after = currentText()) == expected; }, 5s))
            << "expected \"" << expected << "\", read \"" << after << "\"; " << attempts();
        RecordProperty("attempts", attempts());
        EXPECT_EQ(typeOn(after), "");
    }

    // Types "mm" where the caret is (what that draws is the line, told from the screen's pixels),
    // then " :s", and expects the anchor the program would place its picker at to end where the
    // picker's spacing keeps it clear of that line (device pixels at 1x).
    void expectAnchorClearOfTypedLine(const std::string &name) {
        constexpr double kPickerSpacing = 6;
        const auto window = e2e::largestWindowOf(application->pid());
        ASSERT_TRUE(window);
        const e2e::PixelArea area{window->x, window->y, window->width,
                                  std::max(0, window->height - 60)};
        const auto before = e2e::grabScreen(area);
        const auto typed = [&](std::string_view more) {
            keyboard.type(more);
            return waitUntil(
                pump, [&] { return currentText().ends_with(more); }, 5s);
        };
        ASSERT_TRUE(typed("mm"));
        waitUntil(
            pump, [] { return false; }, 400ms);
        const auto line = e2e::changedRows(before, e2e::grabScreen(area), area);
        ASSERT_TRUE(line) << "typing drew nothing";
        ASSERT_TRUE(typed(" :s"));
        const auto field = platform.focusedElement(static_cast<std::int32_t>(application->pid()));
        ASSERT_TRUE(field);
        TriggerAnchorResolver resolver(
            [this](std::int32_t process) { return workspace.focusedWindowFrame(process); },
            [] { return std::vector<ScreenRect>{}; }, clock, log);
        const auto anchor =
            resolver.resolve(static_cast<std::int32_t>(application->pid()), field, ":s");
        const e2e::PixelArea picker{static_cast<int>(anchor.rect.x),
                                    static_cast<int>(anchor.rect.maxY() + kPickerSpacing), 100, 40};
        e2e::saveTypedLineScreenshot(name, *window, picker, *line);
        EXPECT_GT(anchor.rect.maxY() + kPickerSpacing, line->bottom)
            << "anchor " << anchor.rect.x << "," << anchor.rect.y << " " << anchor.rect.width << "x"
            << anchor.rect.height << " (" << rawValue(anchor.source) << "), line rows " << line->top
            << " to " << line->bottom;
    }

    // Types on after an insertion; empty when the field shows it and no key is left down.
    std::string typeOn(const std::string &shown) {
        return e2e::typeOnAfterInsertion(
            keyboard, shown, [&] { return std::optional<std::string>(currentText()); },
            [&](const auto &done, auto patience) { return waitUntil(pump, done, patience); });
    }

    TemporaryFolder folder;
    std::string lastFocus_ = "never asked";
    SystemClock clock;
    PumpedMainQueue queue;
    DebugLog log{clock};
    AtspiAccessibility platform;
    SystemWorkspace workspace{queue};
    SyntheticKeyLedger ledger{clock};
    NoUsage usage;
    EmojiAvailability availability;
    e2e::HardwareKeyboard keyboard;
    std::unique_ptr<e2e::ApplicationProcess> application;
    std::unique_ptr<SystemEmojiInsertion> stack;
    std::function<void()> pump = [this] {
        AtspiAccessibility::processPendingEvents();
        queue.runDue();
    };
    const Emoji smile{"1F604", "😄", "grinning face with smiling eyes"};
};

// GTK 4: its source view counts offsets in code points and offers the editable-text interface.
TEST_F(DebianApplicationTest, GnomeTextEditor) {
    if (!installed("/usr/bin/gnome-text-editor")) {
        GTEST_SKIP() << "gnome-text-editor is not installed";
    }
    // A fresh session bus per desktop and --standalone: never a window of an instance already
    // running.
    const auto field = startWithField({"/usr/bin/gnome-text-editor", "--standalone"}, {}, XK_t);
    ASSERT_TRUE(field) << "no focused text view\n" << application->output();
    replacesTheTypedTrigger();
}

// Qt 5: UTF-16 offsets, and its bridge only with assistive technologies enabled at start.
TEST_F(DebianApplicationTest, FeatherPad) {
    if (!installed("/usr/bin/featherpad")) {
        GTEST_SKIP() << "featherpad is not installed";
    }
    const auto field = startWithField({"/usr/bin/featherpad", "--standalone"},
                                      {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
    ASSERT_TRUE(field) << "no focused text edit; the focus: " << lastFocus_ << "\n"
                       << application->output();
    replacesTheTypedTrigger();
    ASSERT_FALSE(HasFatalFailure());
    // It reports every character at its first line's y: on the third line the picker's anchor
    // still ends at or below the line as drawn.
    keyboard.press(XK_Return);
    keyboard.press(XK_Return);
    expectAnchorClearOfTypedLine("featherpad-third-line");
}

// KDE's editor (Qt 5, KTextEditor). Its tab bars and document list call their current tab or row
// focused as well, and announce focus on the row as a document opens while the editor keeps it.
// Its editor offers no editable-text interface, so only the keystroke routes insert; it drops typed
// characters beyond the 16-bit range: an emoji within it is inserted, one beyond it is reported as
// not inserted, with the typed text as it was and nothing selected.
TEST_F(DebianApplicationTest, Kate) {
    if (!installed("/usr/bin/kate")) {
        GTEST_SKIP() << "kate is not installed";
    }
    const auto field = startWithField({"/usr/bin/kate", "--new", "--startanon"},
                                      {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}, XK_n);
    ASSERT_TRUE(field) << "no focused editor view; the focus: " << lastFocus_ << "\n"
                       << application->output();
    const Emoji heart{"2764-FE0F", "\u2764\uFE0F", "red heart"};
    replacesTheTypedTrigger(" hi :smi", &heart);
    if (HasFailure()) {
        return;
    }

    const auto before = typeTrigger(" hi :smi", " hi :smi");
    ASSERT_TRUE(before.ends_with("\u2764\uFE0F aB hi :smi")) << before;
    const auto editor = focusedField([&](const std::string &text) { return text == before; }, 10s);
    ASSERT_TRUE(editor);
    EXPECT_EQ(insert(smile, "smi", editor), false) << attempts();
    const auto end = static_cast<std::int64_t>(utf16Length(before));
    std::string after;
    std::optional<TextRange> selection;
    EXPECT_TRUE(waitUntil(
        pump,
        [&] {
            after = currentText();
            const auto focused =
                platform.focusedElement(static_cast<std::int32_t>(application->pid()));
            selection = focused ? focused->selectedTextRange() : std::nullopt;
            return after == before && selection == TextRange{end, 0};
        },
        5s))
        << "read \"" << after << "\", selection "
        << (selection
                ? std::to_string(selection->location) + "," + std::to_string(selection->length)
                : "none")
        << "; " << attempts();
    EXPECT_EQ(typeOn(after), "");
}

// LibreOffice Writer through its GTK 3 plugin: every paragraph is a text object of its own, offsets
// count UTF-16 units, and its autocorrection capitalises the first word of a sentence.
TEST_F(DebianApplicationTest, LibreOfficeWriter) {
    // The program itself, not its launcher scripts: the window's process is the one started.
    const std::string office = "/usr/lib/libreoffice/program/soffice.bin";
    if (!installed(office)) {
        GTEST_SKIP() << "LibreOffice Writer is not installed";
    }
    const auto profile =
        "-env:UserInstallation=file://" + (folder.path() / "office-profile").string();
    // A new profile makes the program restart itself, under another process: it is made first.
    ASSERT_EQ(
        std::system((office + " --headless --terminate_after_init --norestore " + profile).c_str()),
        0);
    const auto field = startWithField({office, "--writer", "--norestore", "--nologo", profile},
                                      {"SAL_USE_VCLPLUGIN=gtk3"});
    ASSERT_TRUE(field) << "no focused paragraph\n" << application->output();
    replacesTheTypedTrigger(" Hi :smi");
    ASSERT_FALSE(HasFatalFailure());
    // It reports its document 25 pixels above where it draws it (its menu bar's height).
    keyboard.press(XK_Return);
    expectAnchorClearOfTypedLine("writer-second-paragraph-anchor");
}

// Chromium shows web content to assistive technologies only with its flag, and then readable but
// not writable: only the keystroke routes can insert. The page mirrors its text into the title as
// well.
TEST_F(DebianApplicationTest, ChromiumTextArea) {
    if (!installed("/usr/bin/chromium")) {
        GTEST_SKIP() << "chromium is not installed";
    }
    const auto page = folder.path() / "page.html";
    std::ofstream(page)
        << R"(<!doctype html><html><head><meta charset="utf-8"><title>ready</title></head>)"
        << R"(<body><textarea id="t" autofocus rows="6" cols="60" aria-label="Message")"
        << R"( oninput="document.title = this.value"></textarea></body></html>)";
    const auto command = e2e::chromiumCommand("/usr/bin/chromium", folder.path() / "profile", page,
                                              {"--force-renderer-accessibility"});
    const auto field = startWithField(command);
    ASSERT_TRUE(field) << "no focused text area\n" << application->output();
    replacesTheTypedTrigger();
    ASSERT_FALSE(HasFailure());
    // Again after the emoji: Chromium reports a selection's ends short of its caret's count by one
    // for each character beyond the basic plane before them.
    replacesTheTypedTrigger();
    ASSERT_FALSE(HasFailure());

    // A caret set after Shift+Left stays where it was set: letters typed next land at the end.
    const auto shown = currentText();
    const auto selected =
        focusedField([&](const std::string &text) { return text == shown; }, 10s);
    ASSERT_TRUE(selected);
    for (int i = 0; i < 3; ++i) {
        keyboard.press(XK_Left, true);
    }
    ASSERT_TRUE(waitUntil(
        pump,
        [&] {
            const auto range = selected->selectedTextRange();
            return range && range->length == 3;
        },
        5s));
    const auto end = static_cast<std::int64_t>(utf16Length(shown));
    EXPECT_EQ(selected->setSelectedTextRange(TextRange{end, 0}), kAXErrorSuccess);
    EXPECT_TRUE(waitUntil(
        pump, [&] { return selected->selectedTextRange() == TextRange{end, 0}; }, 5s));
    keyboard.type("z");
    std::string typed;
    EXPECT_TRUE(waitUntil(
        pump, [&] { return (typed = currentText()) == shown + "z"; }, 5s))
        << typed;
}

} // namespace
} // namespace tavlo
