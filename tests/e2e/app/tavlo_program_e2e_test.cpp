// The whole program on the end-to-end desktop: Tavlo started as a user starts it, a Qt and a GTK
// application in their own processes, keys typed from the X server's own keyboard device, the field
// read back through the accessibility bus, and the tray menu driven over D-Bus through a stand-in
// tray host.
#include <algorithm>
#include <array>
#include <csignal>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <gtest/gtest.h>

#include "accessibility/accessibility_element.h"
#include "accessibility/focused_element_provider.h"
#include "diagnostics/reporter/envelope.h"
#include "e2e/app/atspi_tree_search.h"
#include "e2e/app/status_notifier_watcher.h"
#include "foundation/json.h"
#include "foundation/user_defaults.h"
#include "platform/linux/atspi/atspi_accessibility.h"
#include "platform/linux/workspace/system_workspace.h"
#include "support/desktop_events.h"
#include "support/desktop_harness.h"
#include "support/local_http_server.h"
#include "unit/analytics/allowed_wire_keys.h"
// Xlib's macros (None, Bool, Status) stay out of everything above.
#include <X11/Xatom.h>

#include "e2e/input/input_desktop.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

struct TargetApp {
    std::string_view name;
    std::string path;
    std::string bundleIdentifier;
    std::string displayName;
};

constexpr auto kStartPatience = 40s;

// The X server's time now, which a tray host passes on with the item a click chose: the stamp of a
// property change on a window of our own (the standard way to ask the server for its time).
unsigned int xServerTime() {
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 0;
    }
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    const Window window =
        XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                      CopyFromParent, CWEventMask, &attributes);
    XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(display, window, PropertyChangeMask, &event);
    const auto time = static_cast<unsigned int>(event.xproperty.time);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return time;
}

// One dbusmenu entry: its id and label (our labels carry no mnemonics).
struct TrayItem {
    int id = 0;
    QString label;
    bool enabled = true;
};

void readLayout(const QDBusArgument &argument, std::vector<TrayItem> &items) {
    argument.beginStructure();
    int id = 0;
    QVariantMap properties;
    argument >> id >> properties;
    if (id != 0) {
        const auto label = properties.value(QStringLiteral("label")).toString();
        items.push_back({id, label, properties.value(QStringLiteral("enabled"), true).toBool()});
    }
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        readLayout(child.variant().value<QDBusArgument>(), items);
    }
    argument.endArray();
    argument.endStructure();
}

class TavloProgramTest : public testing::TestWithParam<TargetApp> {
protected:
    // Cases that run with the Qt target only.
    static constexpr std::array<std::string_view, 2> kOneTargetCases{
        "SettingsFromTheTrayChangeTheTriggerCharacterAtOnce",
        "APromptHoldingTheKeyboardGetsEveryKeyAndNoPicker"};

    static void SetUpTestSuite() {
        if (!hasDesktop()) {
            return;
        }
        static int argc = 1;
        static char name[] = "tavlo_program_e2e_tests";
        static char *argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
        static e2e::StatusNotifierWatcher watcher;
        static const bool registered = watcher.registerOnSessionBus();
        watcher_ = registered ? &watcher : nullptr;
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavlo-program-e2e-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            root_ = pattern;
        }
    }

    void SetUp() override {
        if (!hasDesktop()) {
            GTEST_SKIP() << "needs the end-to-end desktop";
        }
        // Skipped before the target and the program start: a start costs seconds.
        const std::string_view test = testing::UnitTest::GetInstance()->current_test_info()->name();
        if (GetParam().name != "qt" &&
            std::find(kOneTargetCases.begin(), kOneTargetCases.end(),
                      test.substr(0, test.find('/'))) != kOneTargetCases.end()) {
            GTEST_SKIP() << "one target is enough for this case";
        }
        ASSERT_NE(watcher_, nullptr) << "the tray host stand-in could not register";
        ASSERT_TRUE(keyboard.isAvailable());
        run_ = root_ / testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(run_);
        std::filesystem::create_directories(config() / "io.orvane.tavlo");
        std::ofstream(config() / "io.orvane.tavlo" / "defaults.json") << initialDefaults();

        target = std::make_unique<e2e::Target>(GetParam().path);
        ASSERT_TRUE(pump([&] { return target->sawLine("READY"); }, 10s));
        ASSERT_TRUE(platform.isAvailable());
        ASSERT_TRUE(pump(
            [&] { return frontmostPid() == target->pid() && provider.focusedElement() != nullptr; },
            10s))
            << "frontmost process " << frontmostPid() << ", the application's " << target->pid()
            << (provider.focusedElement() != nullptr ? "" : ", no focused element")
            << (platform.applicationElement(target->pid()) != nullptr
                    ? ""
                    : ", the application not among the desktop's applications");
        startProgram();
    }

    // A case's folder goes when it passes. A failed one keeps its folder, and the run's shared
    // cache with it, for what explains the failure: the program's debug log, settings and outboxes.
    void TearDown() override {
        stopProgram();
        target.reset();
        if (run_.empty()) {
            return;
        }
        if (HasFailure()) {
            failedRuns_ = true;
            std::cerr << "the failed case's files stay in " << run_.string() << "\n";
            return;
        }
        std::error_code error;
        std::filesystem::remove_all(run_, error);
    }
    static void TearDownTestSuite() {
        if (!root_.empty() && !failedRuns_) {
            std::error_code error;
            std::filesystem::remove_all(root_, error);
        }
    }

    // Set up before: the program starts watching at once.
    [[nodiscard]] virtual std::string initialDefaults() const {
        return R"({"onboardingCompletedVersion": 1})";
    }

    [[nodiscard]] std::filesystem::path config() const { return run_ / "config"; }
    [[nodiscard]] std::filesystem::path logFile() const {
        return run_ / "state" / "io.orvane.tavlo" / "DebugLog" / "events.jsonl";
    }

    // Whether the test starts once the program watches the keyboard; otherwise once its tray icon
    // is up.
    [[nodiscard]] virtual bool waitsForTheKeyboardHook() const { return true; }

    void startProgram() {
        const auto itemsBefore = watcher_->services().size();
        ::setenv("XDG_CONFIG_HOME", config().c_str(), 1);
        ::setenv("XDG_STATE_HOME", (run_ / "state").c_str(), 1);
        // Shared by the runs, so the measurement of what the system draws is made once.
        ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        ::setenv("TAVLO_RESOURCES", TAVLO_RESOURCES_DIR, 1);
        std::vector<char *> argv{const_cast<char *>(TAVLO_EXECUTABLE), nullptr};
        ASSERT_EQ(posix_spawn(&program_, TAVLO_EXECUTABLE, nullptr, nullptr, argv.data(), environ),
                  0);
        ASSERT_TRUE(pump([&] { return watcher_->services().size() > itemsBefore; }, kStartPatience))
            << "the tray icon never registered";
        trayService_ = watcher_->services().back();
        if (!waitsForTheKeyboardHook()) {
            return;
        }
        // The keyboard hook is up once "tap.start" reaches the log (flushed every 5 s).
        ASSERT_TRUE(
            pump([&] { return readFile(logFile()).find("\"tap.start\"") != std::string::npos; },
                 kStartPatience))
            << "the program never started watching the keyboard";
        pump([] { return false; }, 300ms);
    }

    // Ends the program the way a session ends it; the log is complete afterwards.
    void stopProgram() {
        if (program_ > 0) {
            ::kill(program_, SIGTERM);
            waitForExit(5s);
            if (program_ > 0) {
                ::kill(program_, SIGKILL);
                ::waitpid(program_, nullptr, 0);
                program_ = -1;
            }
        }
    }
    bool waitForExit(std::chrono::milliseconds patience) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(program_, &status, WNOHANG) == program_) {
                if (WIFSIGNALED(status) && WTERMSIG(status) != SIGTERM) {
                    ADD_FAILURE() << "the program died of signal " << WTERMSIG(status);
                }
                program_ = -1;
                return true;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return false;
    }

    // A person sees the picker before pressing a key meant for it; a key pressed before the picker
    // is on screen belongs to the application. A loaded machine may take longer than a glance to
    // show it.
    void seeThePicker() {
        const auto shown = [&] {
            return !commandOutput("xdotool search --onlyvisible --pid " + std::to_string(program_) +
                                  " 2>/dev/null")
                        .empty();
        };
        pump([] { return false; }, 300ms);
        EXPECT_TRUE(pump(shown, 5s)) << "the picker never showed";
        pump([] { return false; }, 400ms);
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
    bool waitForField(const std::string &expected) {
        return pump([&] { return fieldText() == expected; }, 5s);
    }
    bool waitForEmojiInField(const std::string &expected) {
        return pump([&] { return withoutSelector(fieldText()) == expected; }, 5s);
    }
    // Types on after an insertion; empty when the field shows it and no key is left down.
    std::string typeOn(const std::string &shown, std::string_view more = " aB") {
        return e2e::typeOnAfterInsertion(
            keyboard, shown,
            [&] { return std::optional<std::string>(withoutSelector(fieldText())); },
            [&](const auto &done, auto patience) { return pump(done, patience); }, more);
    }
    void focusField(const std::string &field) {
        target->send("focus " + field);
        ASSERT_TRUE(pump([&] { return target->sawLine("OK focus"); }, 5s));
        pump([] { return false; }, 300ms);
    }
    // The event names the program wrote, once it has ended.
    [[nodiscard]] std::vector<std::string> loggedNames() {
        stopProgram();
        std::vector<std::string> names;
        std::istringstream lines(readFile(logFile()));
        for (std::string line; std::getline(lines, line);) {
            const auto event = parseJson(line);
            if (event && event->is_object() && event->contains("name") &&
                (*event)["name"].is_string()) {
                names.push_back((*event)["name"].get<std::string>());
            }
        }
        return names;
    }
    // The fields of each event of this name the program wrote, as "key=value key=value", once it
    // has ended.
    [[nodiscard]] std::vector<std::string> loggedFields(std::string_view name) {
        stopProgram();
        std::vector<std::string> found;
        std::istringstream lines(readFile(logFile()));
        for (std::string line; std::getline(lines, line);) {
            const auto event = parseJson(line);
            if (!event || !event->is_object() || !event->contains("name") ||
                (*event)["name"] != name || !event->contains("fields") ||
                !(*event)["fields"].is_array()) {
                continue;
            }
            std::string fields;
            for (const auto &pair : (*event)["fields"]) {
                if (pair.is_array() && pair.size() == 2 && pair[0].is_string() &&
                    pair[1].is_string()) {
                    fields += (fields.empty() ? "" : " ") + pair[0].get<std::string>() + "=" +
                              pair[1].get<std::string>();
                }
            }
            found.push_back(fields);
        }
        return found;
    }
    [[nodiscard]] bool logged(const std::string &name) {
        const auto names = loggedNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    [[nodiscard]] std::vector<TrayItem> trayItems() {
        QDBusInterface item(trayService_, QStringLiteral("/StatusNotifierItem"),
                            QStringLiteral("org.kde.StatusNotifierItem"));
        const auto menuPath = item.property("Menu").value<QDBusObjectPath>().path();
        QDBusInterface menu(trayService_,
                            menuPath.isEmpty() ? QStringLiteral("/MenuBar") : menuPath,
                            QStringLiteral("com.canonical.dbusmenu"));
        menu.call(QStringLiteral("AboutToShow"), 0);
        const QDBusMessage reply = menu.call(QStringLiteral("GetLayout"), 0, -1, QStringList());
        std::vector<TrayItem> items;
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2) {
            readLayout(reply.arguments().at(1).value<QDBusArgument>(), items);
        }
        menuPath_ = menuPath.isEmpty() ? QStringLiteral("/MenuBar") : menuPath;
        return items;
    }
    // Chooses the tray item with this label, as a click in the tray host's menu does: with the time
    // of the click.
    bool chooseTrayItem(const QString &label) {
        std::optional<int> id;
        pump(
            [&] {
                for (const auto &item : trayItems()) {
                    if (item.label == label) {
                        id = item.id;
                    }
                }
                return id.has_value();
            },
            5s);
        if (!id) {
            return false;
        }
        QDBusInterface menu(trayService_, menuPath_, QStringLiteral("com.canonical.dbusmenu"));
        const auto reply = menu.call(QStringLiteral("Event"), *id, QStringLiteral("clicked"),
                                     QVariant::fromValue(QDBusVariant(QVariant(0))), xServerTime());
        return reply.type() != QDBusMessage::ErrorMessage;
    }

    static inline e2e::StatusNotifierWatcher *watcher_ = nullptr;
    static inline std::filesystem::path root_;
    static inline bool failedRuns_ = false;
    std::filesystem::path run_;
    e2e::HardwareKeyboard keyboard;
    std::unique_ptr<e2e::Target> target;
    e2e::PumpedQueue queue;
    AtspiAccessibility platform;
    SystemWorkspace workspace{queue};
    SystemFocusedElementProvider provider{platform,
                                          [this] { return workspace.frontmostApplication(); }};
    pid_t program_ = -1;
    QString trayService_;
    QString menuPath_;
};

TEST_P(TavloProgramTest, TrayMenuListsItsItemsInOrder) {
    std::vector<QString> labels;
    for (const auto &item : trayItems()) {
        if (!item.label.isEmpty()) {
            labels.push_back(item.label);
        }
    }
    const auto toggle =
        QStringLiteral("Disable in ") + QString::fromStdString(GetParam().displayName);
    // The frontmost application is the target; it is offered once the monitor has seen it.
    std::vector<QString> expected{
        QStringLiteral("Settings…"), toggle, QStringLiteral("Send Feedback…"),
        QStringLiteral("Check for Updates…"), QStringLiteral("Quit Tavlo")};
    pump(
        [&] {
            labels.clear();
            for (const auto &item : trayItems()) {
                if (!item.label.isEmpty()) {
                    labels.push_back(item.label);
                }
            }
            return labels == expected;
        },
        5s);
    EXPECT_EQ(labels, expected);
}

TEST_P(TavloProgramTest, QuitFromTheTrayEndsWithinASecond) {
    ASSERT_TRUE(chooseTrayItem(QStringLiteral("Quit Tavlo")));
    EXPECT_TRUE(waitForExit(1s));
}

TEST_P(TavloProgramTest, LeavesNoChildProcessBehindAfterStart) {
    // Desktop settings are read through libraries: a helper process would outlive a killed program.
    std::string children;
    std::error_code error;
    const auto tasks = std::filesystem::path("/proc") / std::to_string(program_) / "task";
    for (const auto &task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream file(task.path() / "children");
        std::string line;
        std::getline(file, line);
        children += line;
    }
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(children, "");
}

TEST_P(TavloProgramTest, EscapeKeepsTheTypedText) {
    keyboard.type("hi :thumbsup");
    ASSERT_TRUE(waitForField("hi :thumbsup")) << fieldText();
    keyboard.press(XK_Escape);
    pump([] { return false; }, 500ms);
    EXPECT_EQ(fieldText(), "hi :thumbsup");
    EXPECT_TRUE(logged("trigger.start")) << "the session had started";
}

// ":" and the next letter typed at once, round after round: the caret may be read after the
// letter, or before it while the keys already tell it, and the picker still opens at the trigger's
// character, never at the whole line. GTK's field only: its caret comes latest.
class TavloProgramAnchorTest : public TavloProgramTest {};

TEST_P(TavloProgramAnchorTest, ATriggerTypedInABurstAnchorsAtItsCharacter) {
    constexpr std::size_t kRounds = 4;
    focusField("text");
    for (std::size_t round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        target->send("set text ");
        ASSERT_TRUE(pump([&] { return target->sawLine("OK set text"); }, 5s));
        ASSERT_TRUE(waitForField(""));
        pump([] { return false; }, 200ms);
        keyboard.type("hello world :s");
        ASSERT_TRUE(waitForField("hello world :s")) << fieldText();
        seeThePicker();
        keyboard.press(XK_Escape);
        pump([] { return false; }, 300ms);
    }
    const auto anchors = loggedFields("anchor.resolve");
    ASSERT_GE(anchors.size(), kRounds);
    for (const auto &anchor : anchors) {
        EXPECT_TRUE(anchor.starts_with("source=A1")) << anchor;
    }
}

TEST_P(TavloProgramTest, TimeOfDayOpensNothing) {
    keyboard.type("10:30");
    ASSERT_TRUE(waitForField("10:30")) << fieldText();
    pump([] { return false; }, 500ms);
    EXPECT_FALSE(logged("trigger.start"));
}

TEST_P(TavloProgramTest, PasswordFieldOpensNothing) {
    focusField("password");
    keyboard.type("pw :thumbsup");
    keyboard.press(XK_Return);
    pump([] { return false; }, 800ms);
    EXPECT_FALSE(logged("trigger.start"));
}

// A prompt that holds the keyboard over the application, as a keyring's password prompt or a
// rename popover does, once with the focus (a plain entry the program can read) and once as a
// popup the focus never reaches: every key typed goes to the prompt, no picker opens, nothing is
// inserted anywhere, and the program's log holds nothing of what was typed. Once the prompt is
// gone, the picker serves the application again.
TEST_P(TavloProgramTest, APromptHoldingTheKeyboardGetsEveryKeyAndNoPicker) {
    const auto pickerShows = [&] {
        return !commandOutput("xdotool search --onlyvisible --pid " + std::to_string(program_) +
                              " 2>/dev/null")
                    .empty();
    };
    for (const auto &command :
         {std::vector<std::string>{TAVLO_GRAB_PROMPT},
          std::vector<std::string>{TAVLO_GRAB_PROMPT, "--popup", "--password"}}) {
        SCOPED_TRACE(command.back());
        e2e::Target prompt(command);
        ASSERT_TRUE(pump([&] { return prompt.sawLine("GRABBED"); }, 10s));
        pump([] { return false; }, 300ms);
        keyboard.type("hi :heart");
        ASSERT_TRUE(pump([&] { return prompt.sawLine("TEXT hi :heart"); }, 5s));
        // As long as a picker takes to show for a trigger typed into a field.
        EXPECT_FALSE(pump(pickerShows, 1s)) << "a picker opened";
        keyboard.press(XK_Return);
        ASSERT_TRUE(pump([&] { return prompt.sawLine("ENTERED [hi :heart]"); }, 5s))
            << "the prompt did not get every key, in order, and nothing more";
        ASSERT_TRUE(pump(
            [&] { return frontmostPid() == target->pid() && provider.focusedElement() != nullptr; },
            5s));
        EXPECT_EQ(fieldText(), "");
    }
    keyboard.type("hi :thumbsup");
    seeThePicker();
    keyboard.press(XK_Return);
    EXPECT_TRUE(waitForEmojiInField("hi \xF0\x9F\x91\x8D")) << fieldText();
    EXPECT_EQ(typeOn("hi \xF0\x9F\x91\x8D"), "");
    const auto names = loggedNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "trigger.start"), 1);
    EXPECT_EQ(readFile(logFile()).find("heart"), std::string::npos);
}

TEST_P(TavloProgramTest, DisableInTheTrayExcludesTheFrontmostApplication) {
    const auto title =
        QStringLiteral("Disable in ") + QString::fromStdString(GetParam().displayName);
    ASSERT_TRUE(chooseTrayItem(title));
    const auto excluded = [&] {
        const JsonFileUserDefaults stored(config() / "io.orvane.tavlo" / "defaults.json");
        return stored.dataText("disabledApplications").value_or("");
    };
    ASSERT_TRUE(
        pump([&] { return excluded().find(GetParam().bundleIdentifier) != std::string::npos; }, 5s))
        << excluded();
    keyboard.type("hi :thumbsup");
    ASSERT_TRUE(waitForField("hi :thumbsup")) << fieldText();
    pump([] { return false; }, 500ms);
    const auto names = loggedNames();
    EXPECT_EQ(std::find(names.begin(), names.end(), "trigger.start"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "trigger.suppressed"), names.end());
}

// The main road: the picker at the caret, and the chosen emoji in the field.
TEST_P(TavloProgramTest, ReturnInsertsTheBestResultInPlaceOfTheQuery) {
    keyboard.type("hi :thumbsup");
    seeThePicker();
    keyboard.press(XK_Return);
    EXPECT_TRUE(waitForEmojiInField("hi \xF0\x9F\x91\x8D")) << fieldText();
    EXPECT_EQ(typeOn("hi \xF0\x9F\x91\x8D"), "");
}

TEST_P(TavloProgramTest, ReturnInsertsAtTheStartOfTheField) {
    keyboard.type(":tada");
    seeThePicker();
    keyboard.press(XK_Return);
    EXPECT_TRUE(waitForEmojiInField("\xF0\x9F\x8E\x89")) << fieldText();
    EXPECT_EQ(typeOn("\xF0\x9F\x8E\x89"), "");
}

// A quick typist: a trigger and Return typed before the picker is on screen (before the program has
// even read the trigger), and letters rolling on from Return into the next word. Letters typed
// after a Return that goes to the picker wait and follow the emoji; no key is lost or moved. One
// program serves every row; the multi-line field shows a Return that reached the application as a
// new line.
// Typing that comes through XTEST (a remote desktop, an on-screen keyboard) shares the device with
// the program's own keys and is not held: a burst of trigger, Return and letters leaves the emoji
// followed by the letters, or the text as typed, and no key down.
TEST_P(TavloProgramTest, ABurstTypedThroughXtestLosesNothing) {
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const auto tap = [&](KeySym sym, bool shift) {
        const auto shiftCode = XKeysymToKeycode(display, XK_Shift_L);
        if (shift) {
            XTestFakeKeyEvent(display, shiftCode, True, CurrentTime);
        }
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), True, CurrentTime);
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), False, CurrentTime);
        if (shift) {
            XTestFakeKeyEvent(display, shiftCode, False, CurrentTime);
        }
    };
    focusField("text");
    keyboard.type("hi :fire");
    seeThePicker();
    tap(XK_Return, false);
    tap(XK_o, false);
    tap(XK_k, false);
    XSync(display, False);
    XCloseDisplay(display);
    const auto settled = [&] {
        const auto text = withoutSelector(fieldText());
        return text == "hi \xF0\x9F\x94\xA5ok" || text == "hi :fireok";
    };
    EXPECT_TRUE(pump(settled, 5s)) << fieldText();
    EXPECT_EQ(typeOn(withoutSelector(fieldText())), "");
}

// A letter typed while Down is still held on the picker reaches the field and the query alike:
// Return then puts the emoji in place of all of it.
TEST_P(TavloProgramTest, ALetterTypedWhileAnArrowIsHeldJoinsTheQuery) {
    focusField("text");
    keyboard.type("hi :fir");
    seeThePicker();
    keyboard.down(XK_Down);
    pump([] { return false; }, 100ms);
    keyboard.type("e");
    keyboard.up(XK_Down);
    pump([] { return false; }, 400ms);
    keyboard.press(XK_Return);
    const auto inserted = [&] {
        const auto text = withoutSelector(fieldText());
        return text.rfind("hi ", 0) == 0 && text.size() > 3 &&
               static_cast<unsigned char>(text[3]) >= 0x80 &&
               text.find_first_of(":e") == std::string::npos;
    };
    ASSERT_TRUE(pump(inserted, 5s)) << fieldText();
    EXPECT_EQ(typeOn(withoutSelector(fieldText())), "");
}

TEST_P(TavloProgramTest, KeysTypedInABurstKeepTheirOrder) {
    constexpr std::string_view kInserted = "hi \xF0\x9F\x94\xA5ok";
    constexpr std::string_view kTadaOk = "\xF0\x9F\x8E\x89ok";
    struct Burst {
        std::string_view name;
        std::string_view before;  // typed, then the picker is seen (empty: nothing before)
        std::string_view trigger; // typed `gap` apart, Return `gap` later
        std::chrono::milliseconds gap;
        bool rollover;          // the first letter goes down before Return comes up
        std::string_view after; // letters after Return, `gap` apart
        std::vector<std::string_view> accepted;
    };
    const std::array<Burst, 7> bursts{{
        {"trigger and Return 15 ms apart", "", ":tada", 15ms, false, "", {"\xF0\x9F\x8E\x89"}},
        {"trigger and Return at once", "", ":tada", 0ms, false, "", {"\xF0\x9F\x8E\x89"}},
        {"trigger, Return and letters at once", "", ":tada", 0ms, true, "ok", {kTadaOk}},
        {"letters 20 ms after Return", "hi :fire", "", 20ms, false, "ok", {kInserted}},
        {"letters at once after Return", "hi :fire", "", 0ms, false, "ok", {kInserted}},
        {"letters 5 ms after Return", "hi :fire", "", 5ms, false, "ok", {kInserted}},
        {"key rollover from Return", "hi :fire", "", 0ms, true, "ok", {kInserted}},
    }};
    focusField("text");
    const auto wait = [this](std::chrono::milliseconds gap) { pump([] { return false; }, gap); };
    for (const auto &burst : bursts) {
        SCOPED_TRACE(std::string(burst.name));
        target->send("set text ");
        ASSERT_TRUE(pump([&] { return target->sawLine("OK set text"); }, 5s));
        ASSERT_TRUE(waitForField(""));
        pump([] { return false; }, 300ms);
        if (!burst.before.empty()) {
            keyboard.type(burst.before);
            seeThePicker();
        }
        keyboard.typeAroundReturn(burst.trigger, burst.gap, burst.rollover, burst.after, wait);
        const auto settled = [&] {
            const auto text = withoutSelector(fieldText());
            return std::find(burst.accepted.begin(), burst.accepted.end(), text) !=
                   burst.accepted.end();
        };
        EXPECT_TRUE(pump(settled, 5s)) << fieldText();
        // Nothing changes afterwards (a late write would show here).
        pump([] { return false; }, 300ms);
        EXPECT_TRUE(settled()) << fieldText();
        // Ended by a space: the next row's trigger follows a word's end, as after "set text".
        EXPECT_EQ(typeOn(withoutSelector(fieldText()), " aB "), "");
    }
    if (GetParam().name != "gtk") {
        return;
    }
    // GTK keeps the caret in front of text the bus inserts at it: a letter the application takes
    // during the insertion lands between the trigger and the emoji. Round after round, with the
    // letter 0-20 ms after Return, the emoji stands in place of the trigger with the letter after
    // it.
    constexpr int kLetterRounds = 40;
    const auto pickerShown = [&] {
        return !commandOutput("xdotool search --onlyvisible --pid " + std::to_string(program_) +
                              " 2>/dev/null")
                    .empty();
    };
    target->send("set text ");
    ASSERT_TRUE(pump([&] { return target->sawLine("OK set text"); }, 5s));
    ASSERT_TRUE(waitForField(""));
    pump([] { return false; }, 300ms);
    // One line, round after round: each trigger follows a space.
    std::string shown = "go";
    keyboard.type(shown);
    ASSERT_TRUE(waitForField(shown));
    for (int round = 0; round < kLetterRounds; ++round) {
        const auto gap = std::chrono::milliseconds{round % 21};
        SCOPED_TRACE("letter " + std::to_string(gap.count()) + " ms after Return, round " +
                     std::to_string(round));
        keyboard.type(" :tada");
        ASSERT_TRUE(waitForField(shown + " :tada"));
        ASSERT_TRUE(pump(pickerShown, 5s)) << "the picker never showed";
        keyboard.typeAroundReturn("", gap, false, "x", wait);
        const auto expected = shown + " \xF0\x9F\x8E\x89x";
        const auto settled = [&] { return withoutSelector(fieldText()) == expected; };
        EXPECT_TRUE(pump(settled, 5s)) << fieldText();
        // Nothing changes afterwards (a late write would show here).
        pump([] { return false; }, 100ms);
        ASSERT_TRUE(settled()) << fieldText();
        shown = expected;
        // The picker is gone before the next round's trigger.
        ASSERT_TRUE(pump([&] { return !pickerShown(); }, 5s));
    }
    EXPECT_EQ(typeOn(shown, " aB "), "");
}

TEST_P(TavloProgramTest, ReturnInsertsTheIntendedEmojiDespiteATypo) {
    keyboard.type(":thumbsuo");
    seeThePicker();
    keyboard.press(XK_Return);
    EXPECT_TRUE(waitForEmojiInField("\xF0\x9F\x91\x8D")) << fieldText();
    EXPECT_EQ(typeOn("\xF0\x9F\x91\x8D"), "");
}

TEST_P(TavloProgramTest, ShiftReturnInsertsAndKeepsThePickerForASecondEmoji) {
    keyboard.type(":tada");
    seeThePicker();
    keyboard.press(XK_Return, true);
    ASSERT_TRUE(waitForEmojiInField("\xF0\x9F\x8E\x89")) << fieldText();
    keyboard.press(XK_Return);
    EXPECT_TRUE(waitForEmojiInField("\xF0\x9F\x8E\x89\xF0\x9F\x8E\x89")) << fieldText();
    EXPECT_EQ(typeOn("\xF0\x9F\x8E\x89\xF0\x9F\x8E\x89"), "");
}

TEST_P(TavloProgramTest, BrowserOpensWithDownAndReturnInsertsTheFocusedEmoji) {
    keyboard.type("hi :smile");
    seeThePicker();
    keyboard.press(XK_Down);
    keyboard.press(XK_Right);
    keyboard.press(XK_Return);
    ASSERT_TRUE(pump(
        [&] {
            const auto text = fieldText();
            return text.rfind("hi ", 0) == 0 && text.find(":smile") == std::string::npos &&
                   text.size() > 3;
        },
        5s))
        << fieldText();
    EXPECT_EQ(typeOn(withoutSelector(fieldText())), "");
}

// The settings window from the tray, and a trigger character changed there taking effect at once.
// One target is enough for the settings window (kOneTargetCases).
TEST_P(TavloProgramTest, SettingsFromTheTrayChangeTheTriggerCharacterAtOnce) {
    ASSERT_TRUE(chooseTrayItem(QStringLiteral("Settings\u2026")));
    // The window is named after the pane it shows.
    AtspiAccessible *window = nullptr;
    ASSERT_TRUE(pump(
        [&] {
            // The first element so named is the window itself (the sidebar's row comes later).
            window =
                e2e::AtspiTreeSearch::find(program_, [](const std::string &name, AtspiRole role) {
                    return name == "General" && role != ATSPI_ROLE_LIST_ITEM;
                });
            return window != nullptr;
        },
        10s))
        << "the settings window never showed";
    g_object_unref(window);

    AtspiAccessible *semicolon = nullptr;
    ASSERT_TRUE(pump(
        [&] {
            semicolon =
                e2e::AtspiTreeSearch::find(program_, [](const std::string &name, AtspiRole) {
                    return name.rfind("Semicolon", 0) == 0;
                });
            return semicolon != nullptr;
        },
        5s))
        << "no semicolon card in the General pane";
    // A keyboard user's way: the card takes the focus, Space chooses it.
    const bool focused = e2e::AtspiTreeSearch::doAction(semicolon, {"SetFocus"});
    g_object_unref(semicolon);
    ASSERT_TRUE(focused);
    pump([] { return false; }, 300ms);
    keyboard.press(XK_space);
    const auto storedTrigger = [&] {
        const JsonFileUserDefaults stored(config() / "io.orvane.tavlo" / "defaults.json");
        return stored.string("triggerCharacter").value_or("");
    };
    ASSERT_TRUE(pump([&] { return storedTrigger() == ";"; }, 5s)) << storedTrigger();

    // Back to the target, as a person would click into it.
    target->send("activate");
    focusField("line");
    ASSERT_TRUE(pump([&] { return frontmostPid() == target->pid(); }, 5s));
    keyboard.type("hi ;smi");
    seeThePicker();
    keyboard.press(XK_Escape);
    pump([] { return false; }, 300ms);
    EXPECT_TRUE(logged("trigger.start")) << "\";smi\" opened no picker";
}

// The keys a user types outside a trigger are not the program's: they reach the field whatever the
// program's state, stopped (a debugger, Ctrl+Z in its terminal) or busy (its main thread stalled
// through TAVLO_TEST_MAIN_THREAD_STALL_MS and SIGUSR2). A GTK field: GTK is the toolkit that sees
// a key grab as a focus change.
class TavloProgramKeyboardTest : public TavloProgramTest {
protected:
    static constexpr auto kStall = std::chrono::milliseconds{1500};

    void SetUp() override {
        ::setenv("TAVLO_TEST_MAIN_THREAD_STALL_MS", std::to_string(stall().count()).c_str(), 1);
        TavloProgramTest::SetUp();
    }
    // How long the main thread sleeps for each SIGUSR2.
    [[nodiscard]] virtual std::chrono::milliseconds stall() const { return kStall; }
    void TearDown() override {
        TavloProgramTest::TearDown();
        ::unsetenv("TAVLO_TEST_MAIN_THREAD_STALL_MS");
    }

    // "ab", a new line and "cd" in the multi-line field, typed with the program running, and the
    // caret at the start.
    void typeTwoLines() {
        focusField("text");
        keyboard.type("ab");
        keyboard.press(XK_Return);
        keyboard.type("cd");
        ASSERT_TRUE(waitForField("ab\ncd")) << fieldText();
        placeCaretAtTheStart();
    }
    void placeCaretAtTheStart() {
        target->send("caret text 0");
        ASSERT_TRUE(pump([&] { return target->sawLine("OK caret"); }, 5s));
        pump([] { return false; }, 100ms);
    }
    // The keys some keyboard device still has down (none, when every key typed came up).
    [[nodiscard]] static std::string keysDown() {
        std::string down;
        for (const auto &key : e2e::keysDownOnEveryKeyboard()) {
            down += key + " ";
        }
        return down;
    }
};

// Stopped, the program delays no key: in a window where no text field can be read (a terminal,
// xev; here a plain window of another client), not even the trigger character, whose keys are never
// held there: "hi :x" arrives at once and in order, and another program may grab Shift+semicolon
// meanwhile; in the field it reads, neither Down nor a letter.
TEST_P(TavloProgramKeyboardTest, KeysReachTheirWindowWhileTheProgramIsStopped) {
    {
        e2e::TypingWindow other(100, 450);
        ASSERT_TRUE(pump([&] { return other.isShown(); }, 5s));
        other.click();
        ASSERT_TRUE(pump([&] { return other.hasFocus(); }, 5s)) << "the click gave no focus";
        const auto grabbable = [] {
            return e2e::anotherProgramCanGrabKey(XK_semicolon, ShiftMask);
        };
        EXPECT_TRUE(pump(grabbable, 5s)) << "the trigger key stays held in a window with no field";
        ASSERT_EQ(::kill(program_, SIGSTOP), 0);
        keyboard.type("hi :x");
        const bool arrived = pump([&] { return other.typed() == "hi :x"; }, 2s);
        const bool grabbableWhileStopped = grabbable();
        ::kill(program_, SIGCONT);
        EXPECT_TRUE(arrived) << other.typed();
        EXPECT_TRUE(grabbableWhileStopped);
        EXPECT_EQ(keysDown(), "");
    }
    target->send("activate");
    ASSERT_TRUE(pump([&] { return frontmostPid() == target->pid(); }, 5s));

    typeTwoLines();
    ASSERT_EQ(::kill(program_, SIGSTOP), 0);
    keyboard.press(XK_Down);
    keyboard.type("x");
    const bool arrived = waitForField("ab\nxcd");
    const auto shown = fieldText();
    ::kill(program_, SIGCONT);
    EXPECT_TRUE(arrived) << shown;
    EXPECT_EQ(keysDown(), "");

    // Running again, it serves the next trigger, and the keys after it follow the emoji.
    target->send("set text ");
    ASSERT_TRUE(pump([&] { return target->sawLine("OK set text"); }, 5s));
    ASSERT_TRUE(waitForField(""));
    keyboard.type(":tada");
    seeThePicker();
    keyboard.press(XK_Return);
    ASSERT_TRUE(waitForEmojiInField("\xF0\x9F\x8E\x89")) << fieldText();
    keyboard.type("ok");
    keyboard.press(XK_o, true);
    EXPECT_TRUE(waitForEmojiInField("\xF0\x9F\x8E\x89okO")) << fieldText();
    EXPECT_EQ(keysDown(), "");
}

// Ten arrows 20 ms apart and a letter while the main thread is stalled: no key waits for it (each
// would have waited its 0.3 s and been logged as decided unawaited), and the session reads them
// late ("tap.keyLate"), which shows the stall was real.
TEST_P(TavloProgramKeyboardTest, KeysOutsideATriggerDoNotWaitForABusyMainThread) {
    focusField("text");
    keyboard.type("abcdefghijkl");
    ASSERT_TRUE(waitForField("abcdefghijkl")) << fieldText();
    placeCaretAtTheStart();
    ASSERT_EQ(::kill(program_, SIGUSR2), 0);
    for (int i = 0; i < 10; ++i) {
        keyboard.press(XK_Right);
        pump([] { return false; }, 20ms);
    }
    keyboard.type("x");
    EXPECT_TRUE(waitForField("abcdefghijxkl")) << fieldText();
    EXPECT_EQ(keysDown(), "");
    pump([] { return false; }, kStall);
    const auto names = loggedNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "tap.keyDecidedUnawaited"), 0);
    EXPECT_NE(std::find(names.begin(), names.end(), "tap.keyLate"), names.end())
        << "the main thread was never stalled";
}

// A key the picker took stays the picker's while it is held: Return held 1.5 s (the server repeats
// it about twenty times) gives one emoji and no new line; Escape held as long closes the picker and
// leaves the text. Typing goes on right after either.
// In both toolkits: they differ in how a key grab shows to the field.
class TavloProgramHeldKeyTest : public TavloProgramKeyboardTest {};

TEST_P(TavloProgramHeldKeyTest, AKeyHeldOnThePickerDoesNotRepeatIntoTheField) {
    focusField("text");
    keyboard.type(":tada");
    seeThePicker();
    keyboard.down(XK_Return);
    pump([] { return false; }, 1500ms);
    keyboard.up(XK_Return);
    ASSERT_TRUE(waitForEmojiInField("\xF0\x9F\x8E\x89")) << fieldText();
    pump([] { return false; }, 300ms);
    EXPECT_EQ(withoutSelector(fieldText()), "\xF0\x9F\x8E\x89");
    EXPECT_EQ(typeOn("\xF0\x9F\x8E\x89"), "");

    keyboard.type(" :tada");
    seeThePicker();
    keyboard.down(XK_Escape);
    pump([] { return false; }, 1500ms);
    keyboard.up(XK_Escape);
    const auto typed = "\xF0\x9F\x8E\x89 aB :tada";
    EXPECT_TRUE(waitForEmojiInField(typed)) << fieldText();
    EXPECT_EQ(typeOn(typed, " oK"), "");

    // Down held on the picker moves through the list, never the caret to the next line.
    target->send("set text ");
    ASSERT_TRUE(pump([&] { return target->sawLine("OK set text"); }, 5s));
    typeTwoLines();
    target->send("caret text 2");
    ASSERT_TRUE(pump([&] { return target->sawLine("OK caret"); }, 5s));
    pump([] { return false; }, 100ms);
    keyboard.type(" :tada");
    seeThePicker();
    keyboard.down(XK_Down);
    pump([] { return false; }, 1500ms);
    keyboard.up(XK_Down);
    pump([] { return false; }, 300ms);
    keyboard.press(XK_Escape);
    pump([] { return false; }, 300ms);
    keyboard.type("X");
    EXPECT_TRUE(waitForField("ab :tadaX\ncd")) << "the caret moved: " << fieldText();
    EXPECT_EQ(keysDown(), "");
}

// The letters typed after a Return the picker took wait for the emoji, here as long as the busy
// main thread makes them. A click into another application meanwhile does not take them along:
// they reach the field they were typed in before the click moves the focus, and what is typed
// after it goes to the application clicked.
TEST_P(TavloProgramKeyboardTest, KeysHeldWhenAClickMovesTheFocusStayInTheirWindow) {
    e2e::TypingWindow other(100, 450);
    ASSERT_TRUE(pump([&] { return other.isShown(); }, 5s));
    target->send("activate");
    ASSERT_TRUE(pump([&] { return frontmostPid() == target->pid(); }, 5s));
    focusField("text");
    keyboard.type(":tada");
    seeThePicker();
    ASSERT_EQ(::kill(program_, SIGUSR2), 0);
    pump([] { return false; }, 100ms);
    keyboard.press(XK_Return);
    keyboard.type("ab");
    pump([] { return false; }, 100ms);
    other.click();
    ASSERT_TRUE(pump([&] { return other.hasFocus(); }, 5s)) << "the click gave no focus";
    keyboard.type("cd");
    EXPECT_TRUE(pump([&] { return other.typed() == "cd"; }, 5s)) << other.typed();
    // The emoji, or the trigger as typed where the insertion found the letters behind it.
    const auto settled = [&] {
        const auto text = withoutSelector(fieldText());
        return text == "\xF0\x9F\x8E\x89" "ab" || text == ":tadaab";
    };
    pump([] { return false; }, kStall + 500ms);
    target->send("activate"); // to read the field, which has the focus in its window again
    ASSERT_TRUE(pump([&] { return frontmostPid() == target->pid(); }, 5s));
    EXPECT_TRUE(pump(settled, 5s)) << fieldText();
    EXPECT_EQ(other.typed(), "cd");
    EXPECT_EQ(typeOn(withoutSelector(fieldText())), "");
}

// The keys typed behind a Return the picker took come back as they were typed: each with the
// modifiers that were down then, whatever the user holds when the hold ends, and behind the Return
// itself when a slow session hands it back. No key of any keyboard stays down afterwards, however
// long the user holds a modifier. The main thread stalls in steps of `stall()`.
class TavloProgramHeldKeyReplayTest : public TavloProgramKeyboardTest {
protected:
    [[nodiscard]] std::chrono::milliseconds stall() const override { return 400ms; }
    // One SIGUSR2 per step, each delivered before the next is sent.
    void stallMainThread(std::chrono::milliseconds duration) {
        for (auto stalled = 0ms; stalled < duration; stalled += stall()) {
            ASSERT_EQ(::kill(program_, SIGUSR2), 0);
            pump([] { return false; }, 10ms);
        }
    }
    void startOver() {
        target->send("set text ");
        ASSERT_TRUE(pump([&] { return target->sawLine("OK set text"); }, 5s));
        ASSERT_TRUE(waitForField(""));
    }
    void typeSlowly(std::string_view text, std::chrono::milliseconds gap) {
        for (const char c : text) {
            keyboard.type(std::string(1, c));
            if (gap > 0ms) {
                pump([] { return false; }, gap);
            }
        }
    }
};

// Return on the picker, then letters (rolling from Return into them, or at a human pace while the
// main thread is busy) and a modifier pressed behind them that is still down when the keys held for
// the insertion go on. The modifier stays down past that, and nothing stays down once it is up.
struct ModifierPastTheHold {
    std::string_view name;
    std::chrono::milliseconds busy; // the main thread stalls this long from just before Return
    bool rollover;                  // Return comes up only once the modifier is down
    std::chrono::milliseconds gap;  // between the letters
    std::string_view before;        // typed before the modifier goes down
    KeySym modifier;
    std::string_view with;          // typed with it down
    std::chrono::milliseconds held; // then it stays down this long
    std::string_view expected;      // after the emoji
};

TEST_P(TavloProgramHeldKeyReplayTest, KeysHeldAfterAKeptReturnArriveAsTyped) {
    const std::vector<ModifierPastTheHold> rows{
        {"a capital, Shift still down", 0ms, true, 0ms, " a", XK_Shift_L, "b", 300ms, " aB"},
        {"Ctrl pressed after the letters", 0ms, true, 0ms, " hi", XK_Control_L, "", 300ms, " hi"},
        {"a busy session, Shift held long", 800ms, false, 100ms, " hi", XK_Shift_L, "", 1500ms,
         " hi"},
        {"a busy session, Ctrl held long", 800ms, false, 100ms, " hi", XK_Control_L, "", 1500ms,
         " hi"},
    };
    focusField("text");
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.name));
        startOver();
        keyboard.type(":tada");
        seeThePicker();
        stallMainThread(row.busy);
        keyboard.down(XK_Return);
        if (!row.rollover) {
            keyboard.up(XK_Return);
        }
        typeSlowly(row.before, row.gap);
        keyboard.down(row.modifier);
        if (row.rollover) {
            keyboard.up(XK_Return);
        }
        typeSlowly(row.with, row.gap);
        pump([] { return false; }, row.held);
        keyboard.up(row.modifier);
        const auto typed = "\xF0\x9F\x8E\x89" + std::string(row.expected);
        EXPECT_TRUE(waitForEmojiInField(typed)) << fieldText();
        // Before typing on, which lets go of the modifier once more.
        EXPECT_TRUE(pump([] { return e2e::keysDownOnEveryKeyboard().empty(); }, 2s))
            << "keys left down: " << keysDown();
        EXPECT_EQ(typeOn(typed), "");
    }

    // The picker is open and the main thread stalls 3 s, longer than the hold after a kept Return
    // lasts once the session has acted: Escape closes the picker when the session runs again, so
    // the Return kept meanwhile is handed back to the field, and the letters typed after it follow
    // it.
    SCOPED_TRACE("Escape, letters, Return and letters while the session is busy");
    startOver();
    keyboard.type(":tada");
    seeThePicker();
    stallMainThread(3000ms);
    keyboard.press(XK_Escape);
    keyboard.type("ab");
    keyboard.press(XK_Return);
    keyboard.type("cd");
    const auto typed = ":tadaab\ncd";
    EXPECT_TRUE(pump([&] { return withoutSelector(fieldText()) == typed; }, 10s)) << fieldText();
    EXPECT_EQ(typeOn(typed), "");
}

// Trust taken away for a moment, one condition after another, in one program: assistive
// technologies turned off and on again elsewhere, and the accessibility registry restarted. Once
// the condition holds again, the program's own poll (nothing here asks it to check) gives the
// verdict back within 2 s, and the trigger typed then is served.
class TavloProgramTrustTest : public TavloProgramTest {
protected:
    // The tray menu, as it opens (which asks for a check at once), offers to enable accessibility
    // while the verdict is false.
    bool trayAsksForAccessibility() {
        const auto items = trayItems();
        return std::any_of(items.begin(), items.end(), [](const TrayItem &item) {
            return item.label == QStringLiteral("Enable Accessibility…");
        });
    }
    static bool setAccessibilityEnabled(bool enabled) {
        const std::string command =
            std::string("dbus-send --session --print-reply=literal --dest=org.a11y.Bus "
                        "/org/a11y/bus org.freedesktop.DBus.Properties.Set "
                        "string:org.a11y.Status string:IsEnabled variant:boolean:") +
            (enabled ? "true" : "false") + " >/dev/null";
        return std::system(command.c_str()) == 0;
    }
    // The registry's process, asked of the accessibility bus itself; 0 while it has none.
    static int registryProcess() {
        const auto address = commandOutput(
            "dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus "
            "org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' \\n'");
        const auto answer = commandOutput(
            "dbus-send --bus='" + address +
            "' --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus "
            "org.freedesktop.DBus.GetConnectionUnixProcessID string:org.a11y.atspi.Registry "
            "2>/dev/null");
        std::istringstream words(answer);
        std::string type;
        int pid = 0;
        words >> type >> pid;
        return pid;
    }
    [[nodiscard]] bool pickerShown() {
        return !commandOutput("xdotool search --onlyvisible --pid " + std::to_string(program_) +
                              " 2>/dev/null")
                    .empty();
    }
    // Types the trigger as a user who got no picker would: again, after taking the letters back,
    // until the picker shows or `patience` has passed.
    bool typeTriggerUntilServed(std::string_view trigger, std::chrono::milliseconds patience) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < deadline) {
            keyboard.type(trigger);
            if (pump([&] { return pickerShown(); }, 700ms)) {
                return true;
            }
            for (std::size_t i = 0; i < trigger.size(); ++i) {
                keyboard.press(XK_BackSpace);
            }
            pump([] { return false; }, 100ms);
        }
        return false;
    }
    // When the log first says the verdict turned true after `since` (seconds since the epoch).
    [[nodiscard]] std::optional<double> trustedAgainAt(double since) {
        std::istringstream lines(readFile(logFile()));
        for (std::string line; std::getline(lines, line);) {
            const auto event = parseJson(line);
            if (event && line.find("\"permissions.accessibility\"") != std::string::npos &&
                line.find("[\"granted\",\"true\"]") != std::string::npos &&
                (*event)["time"].get<double>() > since) {
                return (*event)["time"].get<double>();
            }
        }
        return std::nullopt;
    }
};

TEST_P(TavloProgramTrustTest, ServesATriggerAgainOnceEachConditionOfTrustHoldsAgain) {
    struct Condition {
        std::string_view name;
        std::function<bool()> takeAway;
        std::function<bool()> giveBack; // true once the condition holds again
    };
    int registry = 0;
    const std::vector<Condition> conditions{
        {"accessibilityEnabled", [] { return setAccessibilityEnabled(false); },
         [] { return setAccessibilityEnabled(true); }},
        {"registry",
         [&] {
             registry = registryProcess();
             return registry > 0 && ::kill(registry, SIGTERM) == 0;
         },
         [&] {
             // Started again by the bus when the program's connection asks for it.
             return pump(
                 [&] {
                     const int now = registryProcess();
                     return now > 0 && now != registry;
                 },
                 5s);
         }},
    };
    focusField("text");
    std::string expected;
    const auto now = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    std::vector<double> takenAt;
    std::vector<double> heldAgainAt;
    for (const auto &condition : conditions) {
        SCOPED_TRACE(std::string(condition.name));
        takenAt.push_back(now());
        ASSERT_TRUE(condition.takeAway());
        ASSERT_TRUE(pump([&] { return trayAsksForAccessibility(); }, 5s))
            << "the missing condition went unnoticed";
        ASSERT_TRUE(condition.giveBack());
        heldAgainAt.push_back(now());
        ASSERT_TRUE(typeTriggerUntilServed(" :tada", 5s)) << fieldText();
        pump([] { return false; }, 400ms);
        keyboard.press(XK_Return);
        expected += " \xF0\x9F\x8E\x89";
        ASSERT_TRUE(waitForEmojiInField(expected)) << fieldText();
    }
    EXPECT_EQ(typeOn(expected), "");
    // The log names each condition as it went missing, and the verdict came back by the poll
    // within 2 s of the condition holding again.
    stopProgram();
    const auto log = readFile(logFile());
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        const auto name = std::string(conditions[i].name);
        EXPECT_NE(log.find("[\"check\",\"" + name + "\"]"), std::string::npos) << name;
        const auto back = trustedAgainAt(takenAt[i]);
        ASSERT_TRUE(back.has_value()) << name;
        EXPECT_LT(*back - heldAgainAt[i], 2.0) << name;
    }
}

// German and French as search languages, and the quit chosen as soon as the tray menu answers: the
// program is still building the languages then.
class TavloProgramQuitDuringStartUpTest : public TavloProgramTest {
protected:
    [[nodiscard]] std::string initialDefaults() const override {
        return R"({"onboardingCompletedVersion": 1, "searchLanguages": ["de", "fr"], )"
               R"("searchLanguagesEnabled": true})";
    }
    [[nodiscard]] bool waitsForTheKeyboardHook() const override { return false; }
};

TEST_P(TavloProgramQuitDuringStartUpTest, QuitFromTheTrayEndsWithinASecond) {
    ASSERT_TRUE(chooseTrayItem(QStringLiteral("Quit Tavlo")));
    EXPECT_TRUE(waitForExit(1s));
    // The orderly way out all the same: the log is closed and the settings are kept.
    EXPECT_TRUE(logged("app.terminate"));
    const JsonFileUserDefaults stored(config() / "io.orvane.tavlo" / "defaults.json");
    EXPECT_EQ(stored.stringList("searchLanguages"), (std::vector<std::string>{"de", "fr"}));
}

// Started in a Wayland session (only its environment says so here): the program says once, in the
// tray menu's status line, which applications it serves, and logs it.
class TavloProgramWaylandSessionTest : public TavloProgramTest {
protected:
    void SetUp() override {
        ::setenv("XDG_SESSION_TYPE", "wayland", 1);
        ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
        // The X server of this desktop stands in for XWayland; no Qt here may look for a
        // compositor.
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        TavloProgramTest::SetUp();
    }
    void TearDown() override {
        TavloProgramTest::TearDown();
        ::unsetenv("XDG_SESSION_TYPE");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("QT_QPA_PLATFORM");
    }
};

TEST_P(TavloProgramWaylandSessionTest,
       TrayMenuSaysOnlyXWaylandApplicationsAreServedAndTheLogRecordsIt) {
    const auto notice =
        QStringLiteral("Wayland session: only applications running under XWayland are served");
    std::vector<TrayItem> items;
    ASSERT_TRUE(pump(
        [&] {
            items = trayItems();
            return !items.empty();
        },
        5s));
    EXPECT_EQ(items.front().label, notice);
    EXPECT_FALSE(items.front().enabled);
    EXPECT_EQ(std::count_if(items.begin(), items.end(),
                            [&](const TrayItem &item) { return item.label == notice; }),
              1);
    EXPECT_TRUE(logged("app.waylandSession"));
}

// Usage analytics with its ingestion service on a local server. The build may carry no analytics
// app ID, so the program is given one through the environment, which it reads only then.
class TavloProgramAnalyticsTest : public TavloProgramTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.isRunning());
        server.route("/v2/", {200, {}, "{}"});
        ::setenv("TAVLO_TELEMETRYDECK_APP_ID", "5A1C7E3B-2D4F-4A6B-8C9D-0E1F2A3B4C5D", 1);
        TavloProgramTest::SetUp();
    }
    void TearDown() override {
        TavloProgramTest::TearDown();
        ::unsetenv("TAVLO_TELEMETRYDECK_APP_ID");
    }
    [[nodiscard]] std::string ingestionHost() const {
        return "127.0.0.1:" + std::to_string(server.port());
    }
    // Every signal type the server was sent, in order, with the requests that carried them.
    [[nodiscard]] std::vector<std::string> sentTypes() const {
        std::vector<std::string> types;
        for (const auto &request : server.requests()) {
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(request.path, "/v2/");
            const auto body = parseJson(request.body);
            if (!body || !body->is_array()) {
                ADD_FAILURE() << "not a batch: " << request.body;
                continue;
            }
            EXPECT_TRUE(testing_keys::unexpectedKeys(*body).empty()) << request.body;
            for (const auto &signal : *body) {
                types.push_back(signal.value("type", ""));
            }
        }
        return types;
    }
    [[nodiscard]] bool wasSent(std::string_view type) const {
        const auto types = sentTypes();
        return std::find(types.begin(), types.end(), type) != types.end();
    }

    LocalHttpServer server;
};

class TavloProgramNewInstallationWithConsentTest : public TavloProgramAnalyticsTest {
    [[nodiscard]] std::string initialDefaults() const override {
        return R"({"telemetryConsent.usageAnalytics": true, "usageAnalytics.ingestionHost": ")" +
               ingestionHost() + R"("})";
    }
};

class TavloProgramWithoutConsentTest : public TavloProgramAnalyticsTest {
    [[nodiscard]] std::string initialDefaults() const override {
        return R"({"onboardingCompletedVersion": 1, "telemetryConsent.usageAnalytics": false, )"
               R"("usageAnalytics.ingestionHost": ")" +
               ingestionHost() + R"("})";
    }
};

// The milestones go out about five seconds after they happen.
constexpr auto kMilestonePatience = 15s;

TEST_P(TavloProgramNewInstallationWithConsentTest,
       OneInsertionSendsTheFirstRunAndTheFirstInsertion) {
    // A new installation opens the onboarding window; the user clicks back into the target.
    pump([&] { return frontmostPid() != target->pid(); }, 5s);
    target->send("activate");
    focusField("line");
    ASSERT_TRUE(pump([&] { return frontmostPid() == target->pid(); }, 5s));
    keyboard.type(":tada");
    seeThePicker();
    keyboard.press(XK_Return);
    ASSERT_TRUE(waitForEmojiInField("\xF0\x9F\x8E\x89")) << fieldText();
    EXPECT_TRUE(pump([&] { return wasSent("App.firstRun") && wasSent("Usage.firstInsertion"); },
                     kMilestonePatience))
        << testing::PrintToString(sentTypes());
}

TEST_P(TavloProgramWithoutConsentTest, AnInsertionAndTheQuitSendNothing) {
    keyboard.type(":tada");
    seeThePicker();
    keyboard.press(XK_Return);
    ASSERT_TRUE(waitForEmojiInField("\xF0\x9F\x8E\x89")) << fieldText();
    pump([] { return false; }, 8s);
    stopProgram();
    pump([] { return false; }, 1s);
    EXPECT_TRUE(server.requests().empty()) << testing::PrintToString(sentTypes());
}

// Feedback from the tray to a local server standing in for the reporting service. The build may
// carry no crash-reporting endpoint, so the program is given one through the environment.
class TavloProgramFeedbackTest : public TavloProgramTest {
protected:
    static constexpr const char *kEnvelopePath = "/api/7/envelope/";

    void SetUp() override {
        ASSERT_TRUE(server.isRunning());
        server.route(kEnvelopePath, {200, {}, "{}"});
        const auto dsn = "http://publickey@127.0.0.1:" + std::to_string(server.port()) + "/7";
        ::setenv("TAVLO_CRASH_DSN", dsn.c_str(), 1);
        TavloProgramTest::SetUp();
    }
    void TearDown() override {
        TavloProgramTest::TearDown();
        ::unsetenv("TAVLO_CRASH_DSN");
    }
    [[nodiscard]] std::string initialDefaults() const override {
        return std::string(
                   R"({"onboardingCompletedVersion": 1, "telemetryConsent.usageAnalytics": false, )") +
               R"("telemetryConsent.diagnosticData": )" + (diagnosticData() ? "true" : "false") +
               "}";
    }
    [[nodiscard]] virtual bool diagnosticData() const = 0;

    // Every user-feedback event the server received, with the file names of the attachments that
    // came in its envelope.
    struct ReceivedFeedback {
        Json event;
        std::vector<std::string> attachments;
    };
    [[nodiscard]] std::vector<ReceivedFeedback> feedbackEvents() const {
        std::vector<ReceivedFeedback> found;
        for (const auto &request : server.requests()) {
            EXPECT_EQ(request.path, kEnvelopePath);
            const auto envelope = Envelope::parse(request.body);
            EXPECT_TRUE(envelope.has_value()) << request.body;
            if (!envelope) {
                continue;
            }
            std::optional<ReceivedFeedback> feedback;
            std::vector<std::string> attachments;
            for (const auto &item : envelope->items) {
                if (item.header["type"] == "feedback") {
                    auto event = parseJson(item.payload);
                    EXPECT_TRUE(event.has_value()) << item.payload;
                    if (event) {
                        feedback = ReceivedFeedback{std::move(*event), {}};
                    }
                } else if (item.header["type"] == "attachment") {
                    attachments.push_back(item.header.value("filename", ""));
                }
            }
            if (feedback) {
                feedback->attachments = std::move(attachments);
                found.push_back(std::move(*feedback));
            }
        }
        return found;
    }

    // The first element of the program with this name and one of these roles, waited for.
    AtspiAccessible *waitForElement(const std::string &name, std::initializer_list<AtspiRole> roles,
                                    std::chrono::milliseconds patience = 5s) {
        AtspiAccessible *element = nullptr;
        pump(
            [&] {
                element = e2e::AtspiTreeSearch::find(
                    program_, [&](const std::string &found, AtspiRole role) {
                        return found == name &&
                               std::find(roles.begin(), roles.end(), role) != roles.end();
                    });
                return element != nullptr;
            },
            patience);
        return element;
    }

    // A person's way through the window: "Send Feedback…" in the tray, then the form worked as a
    // screen reader works it (a category, replies off, the send button), with the message typed
    // from the keyboard.
    void sendFeedbackFromTheTray(const std::string &message,
                                 const std::function<void()> &beforeSending = {}) {
        ASSERT_TRUE(chooseTrayItem(QStringLiteral("Send Feedback\u2026")));
        // The window itself: the form inside it carries the same name, and only a window is ever
        // active.
        AtspiAccessible *window = nullptr;
        pump(
            [&] {
                window = e2e::AtspiTreeSearch::findWindow(program_, "Send Feedback");
                return window != nullptr;
            },
            10s);
        ASSERT_NE(window, nullptr) << "the feedback window never showed";
        const bool active =
            pump([&] { return e2e::AtspiTreeSearch::hasState(window, ATSPI_STATE_ACTIVE); }, 5s);
        g_object_unref(window);
        ASSERT_TRUE(active) << "the feedback window never became active";

        AtspiAccessible *bug = waitForElement(
            "Bug", {ATSPI_ROLE_PUSH_BUTTON, ATSPI_ROLE_TOGGLE_BUTTON, ATSPI_ROLE_CHECK_BOX});
        ASSERT_NE(bug, nullptr) << "no category choice";
        const bool chose = e2e::AtspiTreeSearch::doAction(bug, {"Toggle", "Press"});
        const bool checked =
            chose &&
            pump([&] { return e2e::AtspiTreeSearch::hasState(bug, ATSPI_STATE_CHECKED); }, 5s);
        g_object_unref(bug);
        ASSERT_TRUE(chose);
        ASSERT_TRUE(checked) << "the category was not chosen";

        // Replies are allowed at first and wait for an address; this feedback goes without one.
        AtspiAccessible *replies =
            waitForElement("Allow replies", {ATSPI_ROLE_CHECK_BOX, ATSPI_ROLE_TOGGLE_BUTTON});
        ASSERT_NE(replies, nullptr) << "no replies switch";
        const bool switched =
            e2e::AtspiTreeSearch::doAction(replies, {"Toggle", "Press"}) &&
            pump([&] { return !e2e::AtspiTreeSearch::hasState(replies, ATSPI_STATE_CHECKED); }, 5s);
        g_object_unref(replies);
        ASSERT_TRUE(switched) << "replies stayed on";

        AtspiAccessible *field = waitForElement("Message", {ATSPI_ROLE_TEXT, ATSPI_ROLE_ENTRY});
        ASSERT_NE(field, nullptr) << "no message field";
        const bool focused =
            e2e::AtspiTreeSearch::doAction(field, {"SetFocus"}) &&
            pump([&] { return e2e::AtspiTreeSearch::hasState(field, ATSPI_STATE_FOCUSED); }, 5s);
        if (focused) {
            keyboard.type(message);
        }
        const bool typed =
            focused && pump([&] { return e2e::AtspiTreeSearch::text(field) == message; }, 5s);
        const auto shown = e2e::AtspiTreeSearch::text(field);
        g_object_unref(field);
        ASSERT_TRUE(focused) << "the message field never took the focus";
        ASSERT_TRUE(typed) << shown;

        if (beforeSending) {
            beforeSending();
        }
        AtspiAccessible *send = waitForElement("Send Feedback", {ATSPI_ROLE_PUSH_BUTTON});
        ASSERT_NE(send, nullptr) << "no send button";
        const bool enabled =
            pump([&] { return e2e::AtspiTreeSearch::hasState(send, ATSPI_STATE_ENABLED); }, 5s);
        const bool pressed = enabled && e2e::AtspiTreeSearch::doAction(send, {"Press"});
        g_object_unref(send);
        ASSERT_TRUE(enabled) << "a filled form could not be sent";
        ASSERT_TRUE(pressed);

        // A bug report comes with the debug info, which is shown before it goes.
        AtspiAccessible *attach = waitForElement("Attach & Send", {ATSPI_ROLE_PUSH_BUTTON});
        ASSERT_NE(attach, nullptr) << "the debug info was not shown before sending";
        const bool attached = e2e::AtspiTreeSearch::doAction(attach, {"Press"});
        g_object_unref(attach);
        ASSERT_TRUE(attached);
    }

    // Sends one feedback and checks what reached the server and what the window says.
    void checkFeedbackArrives() {
        const std::string message = "the picker hides behind a full screen video";
        sendFeedbackFromTheTray(message);
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(pump([&] { return !feedbackEvents().empty(); }, 20s))
            << "no feedback reached the server";
        // The thank-you view is built with the form and shown once the feedback is on its way.
        AtspiAccessible *thanks = waitForElement("Thanks for your feedback", {ATSPI_ROLE_LABEL});
        ASSERT_NE(thanks, nullptr);
        EXPECT_TRUE(
            pump([&] { return e2e::AtspiTreeSearch::hasState(thanks, ATSPI_STATE_SHOWING); }, 10s))
            << "the window never said the feedback was sent";
        g_object_unref(thanks);
        // A second envelope would come with the first; a moment more shows there is none.
        pump([] { return false; }, 1s);
        const auto events = feedbackEvents();
        ASSERT_EQ(events.size(), 1U);
        const auto &event = events[0].event;
        EXPECT_EQ(events[0].attachments, std::vector<std::string>{"tavlo-debug-info.md"});
        const auto tags = event.value("tags", Json::object());
        EXPECT_EQ(tags.value("feedback_category", ""), "bug") << event.dump();
        const auto feedback =
            event.value("contexts", Json::object()).value("feedback", Json::object());
        const auto text = feedback.value("message", "");
        EXPECT_EQ(text.rfind("Category: Bug\n\n" + message + "\n\nApp Context:\n", 0), 0U) << text;
        EXPECT_FALSE(feedback.contains("contact_email")) << "replies were not allowed";
    }

    LocalHttpServer server;
};

class TavloProgramFeedbackWithDiagnosticsTest : public TavloProgramFeedbackTest {
    [[nodiscard]] bool diagnosticData() const override { return true; }
};

class TavloProgramFeedbackOnlyTest : public TavloProgramFeedbackTest {
    [[nodiscard]] bool diagnosticData() const override { return false; }
};

// The reporter runs for diagnostics and takes the feedback along.
TEST_P(TavloProgramFeedbackWithDiagnosticsTest, FeedbackFromTheTrayReachesTheServer) {
    checkFeedbackArrives();
}

// Without diagnostics the feedback goes in a run of the reporter of its own.
TEST_P(TavloProgramFeedbackOnlyTest, FeedbackFromTheTrayReachesTheServer) {
    checkFeedbackArrives();
}

// The user types in another application and at once chooses a window from the tray: the window
// comes to the front. The tray's click brings no time the program could use, and the window
// manager turns away an activation older than the user's last key in the focused window. Each try
// types anew; the two windows take turns (shown the first time, raised from behind later). The
// feedback item needs the reporting endpoint this fixture gives.
TEST_P(TavloProgramFeedbackOnlyTest, TrayWindowsComeToTheFrontRightAfterTypingElsewhere) {
    constexpr int kTries = 20;
    const std::array<std::pair<QString, std::string>, 2> windows{
        // The settings window is named after the pane it shows.
        {{QStringLiteral("Settings\u2026"), "General"},
         {QStringLiteral("Send Feedback\u2026"), "Send Feedback"}}};
    const auto isActive = [&](const std::string &title) {
        AtspiAccessible *window = e2e::AtspiTreeSearch::findWindow(program_, title);
        const bool active =
            window != nullptr && e2e::AtspiTreeSearch::hasState(window, ATSPI_STATE_ACTIVE);
        if (window != nullptr) {
            g_object_unref(window);
        }
        return active;
    };
    std::string typed;
    std::vector<int> refused;
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        SCOPED_TRACE("try " + std::to_string(attempt));
        target->send("activate");
        ASSERT_TRUE(pump([&] { return frontmostPid() == target->pid(); }, 5s))
            << "the target did not come back to the front";
        typed += "ab";
        keyboard.type("ab");
        ASSERT_TRUE(waitForField(typed)) << fieldText();
        const auto &window = windows[static_cast<std::size_t>(attempt % 2)];
        ASSERT_TRUE(chooseTrayItem(window.first));
        if (!pump([&] { return frontmostPid() == program_ && isActive(window.second); }, 5s)) {
            refused.push_back(attempt);
        }
    }
    EXPECT_TRUE(refused.empty()) << "these tries left the window behind: "
                                 << testing::PrintToString(refused);
}

// Text drawn larger than usual, as a user with weak sight sets it: the feedback form no longer fits
// its window and shows its scroll bar.
class TavloProgramLargeTextFeedbackTest : public TavloProgramFeedbackTest {
protected:
    void SetUp() override {
        ::setenv("QT_FONT_DPI", "192", 1);
        ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
        TavloProgramFeedbackTest::SetUp();
    }
    void TearDown() override {
        TavloProgramFeedbackTest::TearDown();
        ::unsetenv("QT_FONT_DPI");
        ::unsetenv("QT_ENABLE_HIGHDPI_SCALING");
    }
    [[nodiscard]] bool diagnosticData() const override { return false; }
};

// A screen reader walks the settings and feedback windows while the feedback form changes under
// it: the form, too tall for its window with this text, shows its scroll bar, then gives way to its
// thank-you view, whose bar is off. Every element is asked for the child one past its end, and
// for those it counted a walk before when it had more, as a client whose count went stale asks.
// The program answers each time and lives.
TEST_P(TavloProgramLargeTextFeedbackTest,
       ChildrenPastTheEndAskedByAScreenReaderLeaveTheProgramRunning) {
    const auto hasWindow = [&](const std::string &title) {
        AtspiAccessible *window = e2e::AtspiTreeSearch::findWindow(program_, title);
        if (window != nullptr) {
            g_object_unref(window);
        }
        return window != nullptr;
    };
    ASSERT_TRUE(chooseTrayItem(QStringLiteral("Settings\u2026")));
    // Named after the pane it shows.
    ASSERT_TRUE(pump([&] { return hasWindow("General"); }, 10s))
        << "the settings window never showed";
    ASSERT_TRUE(chooseTrayItem(QStringLiteral("Send Feedback\u2026")));
    ASSERT_TRUE(pump([&] { return hasWindow("Send Feedback"); }, 10s))
        << "the feedback window never showed";
    std::map<std::string, int> countsBefore; // by the element's object path
    int changedCounts = 0;
    const auto askEveryElement = [&] {
        // Item views' cells are many, and Qt bounds their indexes itself; the views are asked.
        const auto elements = e2e::AtspiTreeSearch::elements(program_, [](AtspiRole role) {
            return role != ATSPI_ROLE_LIST && role != ATSPI_ROLE_TABLE &&
                   role != ATSPI_ROLE_TREE_TABLE;
        });
        // The application alone: the program did not answer in time for its windows.
        int unanswered = elements.size() < 2 ? 1 : 0;
        for (auto *element : elements) {
            atspi_accessible_clear_cache(element);
            const int count = atspi_accessible_get_child_count(element, nullptr);
            const std::string path = ATSPI_OBJECT(element)->path;
            // Up to one past the end of what it counted before, when that was more.
            int last = count;
            if (const auto stale = countsBefore.find(path);
                stale != countsBefore.end() && stale->second > count) {
                ++changedCounts;
                last = stale->second;
            }
            for (int index = count; index <= last; ++index) {
                unanswered += e2e::AtspiTreeSearch::askChildAt(element, index) ? 0 : 1;
            }
            countsBefore[path] = count;
            g_object_unref(element);
        }
        return unanswered;
    };
    ASSERT_EQ(askEveryElement(), 0);

    sendFeedbackFromTheTray("the settings window is hard to read with a screen reader",
                            [&] { EXPECT_EQ(askEveryElement(), 0) << "the filled form"; });
    if (HasFatalFailure()) {
        return;
    }
    AtspiAccessible *thanks = waitForElement("Thanks for your feedback", {ATSPI_ROLE_LABEL});
    ASSERT_NE(thanks, nullptr);
    const bool shown =
        pump([&] { return e2e::AtspiTreeSearch::hasState(thanks, ATSPI_STATE_SHOWING); }, 10s);
    g_object_unref(thanks);
    ASSERT_TRUE(shown) << "the form never gave way to its thank-you view";
    // Busy a moment with the sending, the program may let a walk's question time out.
    EXPECT_TRUE(pump([&] { return askEveryElement() == 0; }, 10s));
    EXPECT_FALSE(waitForExit(500ms)) << "the program ended";
    // The walk saw the form's bar hide.
    EXPECT_GT(changedCounts, 0);
}

// The accessibility bus itself killed: its launcher ends with it, and the session bus starts both
// again when the program asks for the bus. A connection of the accessibility library cannot follow
// to a new bus, so the program starts itself again, once, and serves a field of an application
// that joined the new bus. The test's own accessibility connection cannot follow either: the suite
// runs last.
class TavloProgramBusRestartTest : public TavloProgramTrustTest {};

TEST_P(TavloProgramBusRestartTest, ServesATriggerOnTheNewBusAfterTheBusIsKilled) {
    const auto sessionProcess = [](const QString &name) {
        return static_cast<pid_t>(
            QDBusConnection::sessionBus().interface()->servicePid(name).value());
    };
    const pid_t launcher = sessionProcess(QStringLiteral("org.a11y.Bus"));
    ASSERT_GT(launcher, 0);
    const auto bus =
        std::atoi(commandOutput("pgrep -P " + std::to_string(launcher) + " dbus-daemon").c_str());
    ASSERT_GT(bus, 0);
    const auto itemsBefore = watcher_->services().size();
    ASSERT_EQ(::kill(bus, SIGTERM), 0);
    ASSERT_TRUE(waitForExit(10s)) << "the program did not start itself again";
    // The new launcher reads the flag from the desktop's settings, which desktops running beside
    // this one may be changing: a session sets it once its launcher is up.
    ASSERT_TRUE(pump([] { return setAccessibilityEnabled(true); }, 5s));
    ASSERT_TRUE(pump([&] { return watcher_->services().size() > itemsBefore; }, kStartPatience))
        << "the program started again has no tray icon";
    trayService_ = watcher_->services().back();
    const pid_t again = sessionProcess(trayService_);
    ASSERT_GT(again, 0);
    // Not our child: ended here, and TearDown finds nothing left to end.
    program_ = again;
    const auto end = [&] {
        ::kill(again, SIGTERM);
        pump(
            [&] {
                const auto state = readFile("/proc/" + std::to_string(again) + "/stat");
                return state.empty() || state.find(") Z ") != std::string::npos;
            },
            5s);
        program_ = -1;
    };
    // An application that joined the old bus is gone from the desktop's view with it.
    target = std::make_unique<e2e::Target>(GetParam().path);
    ASSERT_TRUE(pump([&] { return target->sawLine("READY"); }, 10s));
    ASSERT_TRUE(pump([&] { return frontmostPid() == target->pid(); }, 10s));
    const bool served = typeTriggerUntilServed(":tada", 10s);
    if (served) {
        pump([] { return false; }, 400ms);
        keyboard.press(XK_Return);
        pump([] { return false; }, 1s);
    }
    end();
    EXPECT_TRUE(served) << "no picker in the program started again";
    const auto log = readFile(logFile());
    const auto relaunched = log.find("\"accessibility.busReturned\"");
    ASSERT_NE(relaunched, std::string::npos);
    EXPECT_NE(log.find("[\"result\",\"replaced\"]", relaunched), std::string::npos)
        << "no insertion after the start on the new bus";
}

INSTANTIATE_TEST_SUITE_P(Targets, TavloProgramNewInstallationWithConsentTest,
                         testing::Values(TargetApp{"qt", TAVLO_TARGET_QT, "tavlo_target_qt",
                                                   "tavlo_target_qt"}),
                         [](const auto &row) { return std::string(row.param.name); });
INSTANTIATE_TEST_SUITE_P(Targets, TavloProgramWithoutConsentTest,
                         testing::Values(TargetApp{"qt", TAVLO_TARGET_QT, "tavlo_target_qt",
                                                   "tavlo_target_qt"}),
                         [](const auto &row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(Targets, TavloProgramQuitDuringStartUpTest,
                         testing::Values(TargetApp{"qt", TAVLO_TARGET_QT, "tavlo_target_qt",
                                                   "tavlo_target_qt"}),
                         [](const auto &row) { return std::string(row.param.name); });
INSTANTIATE_TEST_SUITE_P(Targets, TavloProgramWaylandSessionTest,
                         testing::Values(TargetApp{"qt", TAVLO_TARGET_QT, "tavlo_target_qt",
                                                   "tavlo_target_qt"}),
                         [](const auto &row) { return std::string(row.param.name); });
INSTANTIATE_TEST_SUITE_P(Targets, TavloProgramFeedbackWithDiagnosticsTest,
                         testing::Values(TargetApp{"qt", TAVLO_TARGET_QT, "tavlo_target_qt",
                                                   "tavlo_target_qt"}),
                         [](const auto &row) { return std::string(row.param.name); });
INSTANTIATE_TEST_SUITE_P(Targets, TavloProgramFeedbackOnlyTest,
                         testing::Values(TargetApp{"qt", TAVLO_TARGET_QT, "tavlo_target_qt",
                                                   "tavlo_target_qt"}),
                         [](const auto &row) { return std::string(row.param.name); });
INSTANTIATE_TEST_SUITE_P(Targets, TavloProgramLargeTextFeedbackTest,
                         testing::Values(TargetApp{"qt", TAVLO_TARGET_QT, "tavlo_target_qt",
                                                   "tavlo_target_qt"}),
                         [](const auto &row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(Targets, TavloProgramTrustTest,
                         testing::Values(TargetApp{"gtk", TAVLO_TARGET_GTK, "tavlo_target_gtk",
                                                   "Tavlo_target_gtk"}),
                         [](const auto &row) { return std::string(row.param.name); });
INSTANTIATE_TEST_SUITE_P(Targets, TavloProgramKeyboardTest,
                         testing::Values(TargetApp{"gtk", TAVLO_TARGET_GTK, "tavlo_target_gtk",
                                                   "Tavlo_target_gtk"}),
                         [](const auto &row) { return std::string(row.param.name); });
INSTANTIATE_TEST_SUITE_P(Targets, TavloProgramHeldKeyReplayTest,
                         testing::Values(TargetApp{"gtk", TAVLO_TARGET_GTK, "tavlo_target_gtk",
                                                   "Tavlo_target_gtk"}),
                         [](const auto &row) { return std::string(row.param.name); });
INSTANTIATE_TEST_SUITE_P(
    Targets, TavloProgramHeldKeyTest,
    testing::Values(TargetApp{"qt", TAVLO_TARGET_QT, "tavlo_target_qt", "tavlo_target_qt"},
                    TargetApp{"gtk", TAVLO_TARGET_GTK, "tavlo_target_gtk", "Tavlo_target_gtk"}),
    [](const auto &row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(Targets, TavloProgramAnchorTest,
                         testing::Values(TargetApp{"gtk", TAVLO_TARGET_GTK, "tavlo_target_gtk",
                                                   "Tavlo_target_gtk"}),
                         [](const auto &row) { return std::string(row.param.name); });

// Where the focus takes no text, or the keys went to another window, no picker opens, whatever was
// typed: the keys, Return included, stay where they went. A picker served in the target's field at
// the end shows the program was awake throughout.
class TavloProgramElsewhereTest : public TavloProgramTest {
protected:
    // An application started with the test's environment and no input of ours; ended with SIGTERM
    // if still running at the end.
    class Started {
    public:
        explicit Started(std::vector<std::string> command) {
            std::vector<char *> argv;
            for (auto &word : command) {
                argv.push_back(word.data());
            }
            argv.push_back(nullptr);
            if (posix_spawnp(&pid_, argv.front(), nullptr, nullptr, argv.data(), environ) != 0) {
                pid_ = -1;
            }
        }
        ~Started() {
            if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0) {
                ::kill(pid_, SIGTERM);
                ::waitpid(pid_, nullptr, 0);
            }
        }
        Started(const Started &) = delete;
        Started &operator=(const Started &) = delete;
        [[nodiscard]] bool hasExited() {
            if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
            }
            return pid_ <= 0;
        }

    private:
        pid_t pid_ = -1;
    };

    [[nodiscard]] bool pickerShown() {
        return !commandOutput("xdotool search --onlyvisible --pid " + std::to_string(program_) +
                              " 2>/dev/null")
                    .empty();
    }
    // Long enough for a picker that was going to open to be on screen, and seen not to be.
    void expectNoPicker(const std::string &where) {
        EXPECT_FALSE(pump([&] { return pickerShown(); }, 400ms)) << "a picker opened " << where;
    }
    void typePaced(std::string_view text, std::chrono::milliseconds gap) {
        for (const char c : text) {
            keyboard.type(std::string(1, c));
            if (gap > 0ms) {
                pump([] { return false; }, gap);
            }
        }
    }
    [[nodiscard]] std::string frontmostBundle() {
        const auto app = workspace.frontmostApplication();
        return app && app->bundleIdentifier ? *app->bundleIdentifier : "";
    }
    bool waitForFile(const std::filesystem::path &path, const std::string &expected) {
        return pump([&] { return readFile(path) == expected; }, 10s);
    }
    bool waitForExit(Started &process) {
        return pump([&] { return process.hasExited(); }, 10s);
    }
    void checkKeysTypedElsewhere();
    void checkTerminals();
    void serveATriggerInTheTarget() {
        target->send("activate");
        ASSERT_TRUE(pump([&] { return frontmostPid() == target->pid(); }, 10s));
        focusField("line");
        target->send("set line ");
        ASSERT_TRUE(pump([&] { return target->sawLine("OK set line"); }, 5s));
        ASSERT_TRUE(waitForField(""));
        keyboard.type(":tada");
        seeThePicker();
        keyboard.press(XK_Return);
        EXPECT_TRUE(waitForEmojiInField("\xF0\x9F\x8E\x89")) << fieldText();
        EXPECT_TRUE(e2e::keysDownOnEveryKeyboard().empty());
        const auto names = loggedNames();
        EXPECT_EQ(std::count(names.begin(), names.end(), "trigger.start"), 1)
            << "a picker opened outside the target's field";
    }
};

// Keys typed on a button of a window that has just come (where no field could be read), then a
// field elsewhere that ends in a trigger of its own: the second window's entry after its button,
// the other window of the same application, or another application after ":" alone. None of
// them is where the keys went: nothing opens there, and Return is the field's.
void TavloProgramElsewhereTest::checkKeysTypedElsewhere() {
    for (const auto &[field, text] : {std::pair{"line", "x :heart"}, {"second", "x :heart"}}) {
        target->send("set " + std::string(field) + " " + text);
        target->send("caret " + std::string(field) + " 8");
    }
    e2e::TypingWindow elsewhere(100, 450);
    ASSERT_TRUE(pump([&] { return elsewhere.isShown(); }, 5s));
    // The target's second window comes anew with its button focused.
    const auto comeToTheButton = [&] {
        elsewhere.click();
        ASSERT_TRUE(pump([&] { return elsewhere.hasFocus(); }, 5s));
        pump([] { return false; }, 300ms);
        target->send("show second");
        target->send("focus secondbutton");
        ASSERT_TRUE(pump([&] { return target->sawLine("OK focus secondbutton"); }, 5s));
        ASSERT_TRUE(pump([&] { return frontmostPid() == target->pid(); }, 5s));
        pump([] { return false; }, 200ms);
    };
    struct Round {
        std::string_view name, typed;
        std::chrono::milliseconds after; // until the field comes
        std::string_view command;        // what brings the field
    };
    const std::array rounds{Round{"entryAfterItsButton", "hi :smile", 400ms, "focus second"},
                            Round{"entryAfterItsButtonLater", "hi :heart", 2s, "focus second"},
                            Round{"otherWindow", "hi :heart", 1s, "activate"},
                            Round{"otherWindowAnotherQuery", "hi :smile", 1500ms, "activate"}};
    for (const auto &round : rounds) {
        SCOPED_TRACE(std::string(round.name));
        comeToTheButton();
        ASSERT_FALSE(HasFatalFailure());
        keyboard.type(round.typed);
        pump([] { return false; }, round.after);
        target->send(std::string(round.command));
        ASSERT_TRUE(pump([&] { return fieldText() == "x :heart"; }, 5s)) << fieldText();
        expectNoPicker("in a field the keys did not go to");
        keyboard.press(XK_Return);
        pump([] { return false; }, 300ms);
        EXPECT_EQ(fieldText(), "x :heart");
    }
    {
        SCOPED_TRACE("anotherApplication");
        e2e::Target other(GetParam().path);
        ASSERT_TRUE(pump([&] { return other.sawLine("READY"); }, 10s));
        other.send("show second");
        other.send("focus secondbutton");
        ASSERT_TRUE(pump([&] { return frontmostPid() == other.pid(); }, 10s));
        ASSERT_TRUE(pump([&] { return other.sawLine("OK focus secondbutton"); }, 5s));
        pump([] { return false; }, 300ms);
        keyboard.type(":");
        pump([] { return false; }, 300ms);
        target->send("activate");
        ASSERT_TRUE(pump([&] { return frontmostPid() == target->pid(); }, 5s));
        ASSERT_TRUE(pump([&] { return fieldText() == "x :heart"; }, 5s)) << fieldText();
        expectNoPicker("in another application");
        keyboard.press(XK_Return);
        pump([] { return false; }, 300ms);
        EXPECT_EQ(fieldText(), "x :heart");
    }
}

// A terminal's screen is a text that takes no typing (gnome-terminal's VTE), or no text at all at
// its prompt (Konsole). vim's command lines, a bash prompt's "hi :thumbsup" and nano's lines, each
// typed 60 ms apart and in a burst, right after the terminal came and later: every Return reaches
// the terminal and no picker opens. The shell and vim write what reached them to files: vim each
// command line it leaves (no Escape is typed, so a line that no Return ended runs into the next).
void TavloProgramElsewhereTest::checkTerminals() {
    const bool hasGnomeTerminal = ::access("/usr/bin/gnome-terminal", X_OK) == 0;
    const bool hasKonsole = ::access("/usr/bin/konsole", X_OK) == 0;
    if (!hasGnomeTerminal && !hasKonsole) {
        std::cerr << "no terminal installed: the terminal cases are left out\n";
        return;
    }
    const auto shellLog = run_ / "shell.log";
    const auto vimLog = run_ / "vim.log";
    const auto prompts = run_ / "prompts";
    const auto ready = run_ / "ready";
    if (hasGnomeTerminal) {
        SCOPED_TRACE("gnome-terminal");
        std::ofstream(run_ / "vimrc")
            << "set nocompatible\n"
            << "autocmd VimEnter * call writefile(['started'], '" << vimLog.string() << "', 'a')\n"
            << "autocmd CmdlineLeave : call writefile([getcmdline()], '" << vimLog.string()
            << "', 'a')\n";
        std::ofstream(run_ / "bashrc")
            << "PS1='$ '\nhi() { printf '%s\\n' \"$*\" >> '" << shellLog.string() << "'; }\n"
            << "alias v='vim -N -i NONE -u " << (run_ / "vimrc").string() << "'\n"
            << "PROMPT_COMMAND='echo >> \"" << prompts.string() << "\"'\n";
        Started terminal({"gnome-terminal", "--wait", "--", "bash", "--noprofile", "--rcfile",
                          (run_ / "bashrc").string(), "-i"});
        ASSERT_TRUE(pump(
            [&] { return !readFile(prompts).empty() && frontmostBundle() == "org.gnome.Terminal"; },
            20s))
            << "frontmost: " << frontmostBundle();
        // Right after the window came, at a person's pace, then in a burst.
        typePaced("hi :thumbsup", 60ms);
        expectNoPicker("on the bash prompt");
        keyboard.press(XK_Return);
        keyboard.type("hi :heart");
        keyboard.press(XK_Return);
        EXPECT_TRUE(waitForFile(shellLog, ":thumbsup\n:heart\n")) << readFile(shellLog);

        keyboard.type("v");
        keyboard.press(XK_Return);
        ASSERT_TRUE(waitForFile(vimLog, "started\n")) << readFile(vimLog);
        for (const std::string_view command : {":help", ":q", ":set nu", ":sp", ":q"}) {
            typePaced(command, 60ms);
            expectNoPicker("on vim's command line");
            keyboard.press(XK_Return);
        }
        for (const std::string_view command : {":help", ":q", ":set nonu", ":sp", ":q"}) {
            keyboard.type(command);
            keyboard.press(XK_Return);
        }
        EXPECT_TRUE(
            waitForFile(vimLog, "started\nhelp\nq\nset nu\nsp\nq\nhelp\nq\nset nonu\nsp\nq\n"))
            << readFile(vimLog);
        // vim leaving drops keys typed before the shell's prompt is back.
        const auto shownPrompts = readFile(prompts).size();
        keyboard.type(":q");
        keyboard.press(XK_Return);
        ASSERT_TRUE(pump([&] { return readFile(prompts).size() > shownPrompts; }, 10s));
        keyboard.type("hi :done");
        keyboard.press(XK_Return);
        EXPECT_TRUE(waitForFile(shellLog, ":thumbsup\n:heart\n:done\n")) << readFile(shellLog);
        keyboard.type("exit");
        keyboard.press(XK_Return);
        EXPECT_TRUE(waitForExit(terminal));
    }
    if (hasKonsole) {
        SCOPED_TRACE("konsole");
        const auto note = run_ / "note.txt";
        std::ofstream(run_ / "nanorc")
            << ": > '" << ready.string() << "'\nexec nano -I '" << note.string() << "'\n";
        Started terminal({"konsole", "--nofork", "-e", "bash", "--noprofile", "--rcfile",
                          (run_ / "nanorc").string(), "-i"});
        ASSERT_TRUE(pump(
            [&] {
                return std::filesystem::exists(ready) && frontmostBundle() == "org.kde.konsole";
            },
            30s))
            << "frontmost: " << frontmostBundle();
        pump([] { return false; }, 500ms); // nano draws its screen
        typePaced("hi :thumbsup", 60ms);
        expectNoPicker("in nano");
        keyboard.press(XK_Return);
        keyboard.type("ok :heart");
        keyboard.press(XK_Return);
        keyboard.chord(XK_o, {XK_Control_L});
        pump([] { return false; }, 300ms);
        keyboard.press(XK_Return); // the file name nano offers
        // nano ends the file with a new line after the empty line Return left.
        EXPECT_TRUE(waitForFile(note, "hi :thumbsup\nok :heart\n\n")) << readFile(note);
        keyboard.chord(XK_x, {XK_Control_L});
        EXPECT_TRUE(waitForExit(terminal));
    }
}

// One program serves every case, and a picker in the target's field at the end.
TEST_P(TavloProgramElsewhereTest, NoPickerOpensWhereTheKeysDidNotGoToAField) {
    // The terminals first: a window manager may keep a new window behind the one typed in last.
    checkTerminals();
    ASSERT_FALSE(HasFatalFailure());
    checkKeysTypedElsewhere();
    ASSERT_FALSE(HasFatalFailure());
    serveATriggerInTheTarget();
}

INSTANTIATE_TEST_SUITE_P(Targets, TavloProgramElsewhereTest,
                         testing::Values(TargetApp{"gtk", TAVLO_TARGET_GTK, "tavlo_target_gtk",
                                                   "Tavlo_target_gtk"}),
                         [](const auto &row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Targets, TavloProgramTest,
    testing::Values(TargetApp{"qt", TAVLO_TARGET_QT, "tavlo_target_qt", "tavlo_target_qt"},
                    TargetApp{"gtk", TAVLO_TARGET_GTK, "tavlo_target_gtk", "Tavlo_target_gtk"}),
    [](const auto &row) { return std::string(row.param.name); });

// Last: it leaves the desktop with a new accessibility bus.
INSTANTIATE_TEST_SUITE_P(Targets, TavloProgramBusRestartTest,
                         testing::Values(TargetApp{"gtk", TAVLO_TARGET_GTK, "tavlo_target_gtk",
                                                   "Tavlo_target_gtk"}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tavlo
