// The whole program with applications people type emoji into most, each started fresh as a user
// starts it: Chromium without any accessibility flag, Firefox ESR and Epiphany. Tavlo runs
// first, as it does on a desktop; the application comes to the front after it. Keys come from the X
// server's own keyboard device. The page mirrors its text into the window title, so the field is
// read without asking the browser for its accessibility tree ourselves (the program has to do
// that). Kate, KDE's editor, shows no text in its title: its field is read through the
// accessibility bus. Run inside tests/e2e/desktop/start-desktop.sh; an application that is not
// installed is skipped.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include <QClipboard>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <gtest/gtest.h>

#include "accessibility/accessibility_element.h"
#include "e2e/app/application_process.h"
#include "e2e/app/program_on_desktop.h"
#include "e2e/app/status_notifier_watcher.h"
#include "foundation/json.h"
#include "platform/linux/atspi/atspi_accessibility.h"
#include "support/desktop_harness.h"
#include "support/temporary_folder.h"
// Xlib's macros (None, Bool, Status) stay out of everything above.
#include "e2e/app/typed_line_screenshot.h"
#include "e2e/input/input_desktop.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

constexpr auto kProgramPatience = 40s;
// Browsers take seconds to start the first time (font caches, profiles).
constexpr auto kApplicationPatience = 60s;
constexpr std::string_view kClipboardMarker = "clipboard of the user";
// How far the picker may stand from where the trigger is drawn, in pixels: its shadow and margin.
constexpr double kPickerSlack = 12;

class ApplicationProgramTest;

struct Application {
    std::string_view name;
    std::string executable;
    // Starts the application fresh and types the first letter.
    void (*start)(ApplicationProgramTest &test);
    // What is typed after the trigger, and the emoji its Return inserts.
    std::string_view query = "thumbsup";
    std::string_view emoji = "\xF0\x9F\x91\x8D";
};

class ApplicationProgramTest : public testing::TestWithParam<Application> {
protected:
    static void SetUpTestSuite() {
        if (!hasDesktop()) {
            return;
        }
        static int argc = 1;
        static char name[] = "tavlo_application_program_e2e_tests";
        static char *argv[] = {name, nullptr};
        static QGuiApplication application(argc, argv);
        static e2e::StatusNotifierWatcher watcher;
        static const bool registered = watcher.registerOnSessionBus();
        watcher_ = registered ? &watcher : nullptr;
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
        QGuiApplication::clipboard()->setText(
            QString::fromUtf8(kClipboardMarker.data(), static_cast<int>(kClipboardMarker.size())));
        program.start([this](const auto &done, auto patience) { return pumpUntil(done, patience); },
                      kProgramPatience);
    }

    void TearDown() override {
        application.reset();
        program.stop();
        if (HasFailure()) {
            program.printLog();
        }
    }

    void pump() {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        AtspiAccessibility::processPendingEvents();
    }
    bool pumpUntil(const std::function<bool()> &done, std::chrono::milliseconds patience) {
        return waitUntil([this] { pump(); }, done, patience);
    }
    void pause(std::chrono::milliseconds time) {
        pumpUntil([] { return false; }, time);
    }

    // The events the program wrote with this name, each as "key=value key=value".
    [[nodiscard]] std::vector<std::string> logged(std::string_view name) {
        program.stop();
        std::vector<std::string> found;
        std::istringstream lines(readFile(program.logFile()));
        for (std::string line; std::getline(lines, line);) {
            const auto event = parseJson(line);
            if (!event || !event->is_object() || !event->contains("name") ||
                (*event)["name"] != name) {
                continue;
            }
            // "fields" holds [key, value] pairs.
            std::string fields;
            if (event->contains("fields") && (*event)["fields"].is_array()) {
                for (const auto &pair : (*event)["fields"]) {
                    if (pair.is_array() && pair.size() == 2 && pair[0].is_string() &&
                        pair[1].is_string()) {
                        fields += (fields.empty() ? "" : " ") + pair[0].get<std::string>() + "=" +
                                  pair[1].get<std::string>();
                    }
                }
            }
            found.push_back(fields);
        }
        return found;
    }

    void startApplication(const std::vector<std::string> &command,
                          std::vector<std::string> environment) {
        const auto root = folder.path().string();
        environment.insert(environment.end(),
                           {"HOME=" + root + "/home", "XDG_CONFIG_HOME=" + root + "/app-config",
                            "XDG_CACHE_HOME=" + root + "/app-cache", "GSETTINGS_BACKEND=memory"});
        application = std::make_unique<e2e::ApplicationProcess>(command, environment,
                                                                folder.path() / "application.log");
        ASSERT_GT(application->pid(), 0) << command.front();
    }

    // Whether a window of the application is the active one, after asking the window manager for
    // each of its visible windows (toolkits map helper windows too, which cannot be activated).
    // Browsers run their window in a child process: any process of the application's group counts.
    // Windows that name no process (Thunderbird's, GTK 4's) are found by their class.
    bool activate() {
        const auto search = windowClass_.empty() ? "--pid " + std::to_string(application->pid())
                                                 : "--class " + windowClass_;
        const auto activeGroup = [] {
            const auto pid = commandOutput("xdotool getactivewindow getwindowpid 2>/dev/null");
            return pid.empty() ? std::string()
                               : commandOutput("ps -o pgid= -p " + pid + " 2>/dev/null");
        };
        const auto isOurs = [&] {
            if (!windowClass_.empty()) {
                // One window a line.
                const auto active = commandOutput("xdotool getactivewindow 2>/dev/null");
                const auto ours =
                    commandOutput("xdotool search --onlyvisible " + search + " 2>/dev/null");
                return !active.empty() && ("\n" + ours).find("\n" + active) != std::string::npos;
            }
            const auto group = activeGroup();
            return !group.empty() && std::stoi(group) == application->pid();
        };
        if (isOurs()) {
            return true;
        }
        std::istringstream windows(
            commandOutput("xdotool search --onlyvisible " + search + " 2>/dev/null"));
        for (std::string window; std::getline(windows, window);) {
            (void)commandOutput("xdotool windowactivate --sync " + window + " 2>/dev/null");
            if (isOurs()) {
                return true;
            }
        }
        return false;
    }

    // The page's text as it mirrors it into the title: "[text]".
    [[nodiscard]] std::optional<std::string> pageText() { return activeWindowMirroredText(); }
    // The field of an application started just now, looked for by a client of its own each time
    // until it is found: a client that looked before the field was there waits seconds before it
    // walks the application again (as the program's does).
    [[nodiscard]] AccessibilityElementRef startingField() {
        const auto now = std::chrono::steady_clock::now();
        if (!startingField_ && now >= nextFieldLookup_) {
            nextFieldLookup_ = now + 200ms;
            auto client = std::make_unique<AtspiAccessibility>();
            const auto field = client->focusedElement(application->pid());
            const auto role = field ? field->role() : std::nullopt;
            if (role == "AXTextArea" || role == "AXTextField") {
                startingField_ = field;
                startingFieldClient_ = std::move(client);
            }
        }
        return startingField_;
    }
    [[nodiscard]] std::optional<std::string> text() {
        if (readsFieldFromBus_) {
            const auto field = looksUpFieldAfresh_ ? startingField()
                                                   : platform_.focusedElement(application->pid());
            const auto role = field ? field->role() : std::nullopt;
            auto value =
                role == "AXTextArea" || role == "AXTextField" ? field->value() : std::nullopt;
            if (value && geckoText_) {
                // Gecko follows every character beyond the basic plane with U+FEFF, and an empty
                // message body holds a line break.
                for (auto at = value->find("\uFEFF"); at != std::string::npos;
                     at = value->find("\uFEFF")) {
                    value->erase(at, std::string_view("\uFEFF").size());
                }
                if (*value == "\n") {
                    value->clear();
                }
            }
            return value ? std::optional(withoutSelector(*value)) : std::nullopt;
        }
        const auto shown = pageText();
        return shown ? std::optional(withoutSelector(*shown)) : std::nullopt;
    }
    bool waitForText(const std::string &expected, std::chrono::milliseconds patience = 5s) {
        return pumpUntil([&] { return text() == expected; }, patience);
    }

    // The application is started and its field is ready for keys: a field may report its focus
    // before it takes keys, so a first letter is typed until it shows.
    // Where given, `newDocument` (with Control) opens an empty document first, pressed again while
    // none shows; with `emptyTheField`, text the field starts with is taken out with BackSpaces.
    void startAndTypeFirstLetter(const std::vector<std::string> &command,
                                 const std::vector<std::string> &environment,
                                 std::optional<KeySym> newDocument = std::nullopt,
                                 bool emptyTheField = false) {
        startApplication(command, environment);
        ASSERT_FALSE(HasFatalFailure());
        typeFirstLetter(newDocument, emptyTheField);
    }
    void typeFirstLetter(std::optional<KeySym> newDocument = std::nullopt,
                         bool emptyTheField = false) {
        ASSERT_TRUE(pumpUntil([&] { return activate(); }, kApplicationPatience))
            << "no active window\n"
            << application->output();
        auto nextDocument = std::chrono::steady_clock::now();
        ASSERT_TRUE(pumpUntil(
            [&] {
                if (newDocument && std::chrono::steady_clock::now() >= nextDocument) {
                    keyboard.chord(*newDocument, {XK_Control_L});
                    nextDocument = std::chrono::steady_clock::now() + 5s;
                }
                const auto shown = text();
                if (emptyTheField && shown && !shown->empty()) {
                    keyboard.press(XK_End);
                    for (std::size_t i = 0; i < shown->size(); ++i) {
                        keyboard.press(XK_BackSpace);
                    }
                    pause(200ms);
                }
                return text() == "";
            },
            kApplicationPatience))
            << "no empty field: " << text().value_or("(none)") << "\n"
            << application->output();
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        bool shown = false;
        while (!shown && std::chrono::steady_clock::now() < deadline) {
            keyboard.type("h");
            shown = pumpUntil(
                [&] {
                    const auto now = text();
                    return now && !now->empty();
                },
                2s);
        }
        ASSERT_TRUE(shown) << "the field never showed a key\n" << application->output();
        ASSERT_TRUE(waitForText("h")) << text().value_or("(none)");
    }

    // Types on after an insertion; empty when the field shows it and no key is left down.
    std::string typeOn(const std::string &shown) {
        return e2e::typeOnAfterInsertion(
            keyboard, shown, [&] { return text(); },
            [&](const auto &done, auto patience) { return pumpUntil(done, patience); });
    }
    // A person sees the picker before pressing a key meant for it: a loaded machine may take longer
    // than a glance to show it.
    void seeThePicker() {
        const auto shown = [&] {
            return !commandOutput("xdotool search --onlyvisible --pid " +
                                  std::to_string(program.pid()) + " 2>/dev/null")
                        .empty();
        };
        pause(300ms);
        EXPECT_TRUE(pumpUntil(shown, 5s)) << "the picker never showed";
        pause(300ms);
        if (checksThePickerPlace_) {
            checkThePickerIsAtTheTrigger();
        }
    }

    // The picker's frame as the X server has it; none while it is not shown.
    [[nodiscard]] std::optional<ScreenRect> pickerFrame() const {
        const auto window =
            commandOutput("xdotool search --onlyvisible --pid " + std::to_string(program.pid()) +
                          " 2>/dev/null | head -n 1");
        if (window.empty()) {
            return std::nullopt;
        }
        std::istringstream lines(commandOutput("xdotool getwindowgeometry --shell " + window));
        std::map<std::string, double> values;
        for (std::string line; std::getline(lines, line);) {
            if (const auto equals = line.find('='); equals != std::string::npos) {
                values[line.substr(0, equals)] = std::atof(line.c_str() + equals + 1);
            }
        }
        if (!values.contains("X") || !values.contains("HEIGHT")) {
            return std::nullopt;
        }
        return ScreenRect{values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
    }
    // The picker stands at the trigger as the field reports it: its left edge at the trigger's,
    // its top just below the trigger's line (the desktop's scale is 1: the field's pixels are the
    // screen's).
    void checkThePickerIsAtTheTrigger() {
        const auto field = platform_.focusedElement(application->pid());
        ASSERT_TRUE(field) << "the test's own reader finds no field";
        const auto caret = field->selectedTextRange();
        const auto triggerLength = static_cast<std::int64_t>(GetParam().query.size()) + 1;
        ASSERT_TRUE(caret && caret->location >= triggerLength);
        const auto trigger = field->bounds({caret->location - triggerLength, 1});
        const auto picker = pickerFrame();
        ASSERT_TRUE(trigger && picker);
        const auto shown = "trigger (" + std::to_string(trigger->x) + ", " +
                           std::to_string(trigger->y) + ", " + std::to_string(trigger->width) +
                           ", " + std::to_string(trigger->height) + "), picker at (" +
                           std::to_string(picker->x) + ", " + std::to_string(picker->y) + ")";
        EXPECT_NEAR(picker->x, trigger->x, kPickerSlack) << shown;
        EXPECT_GE(picker->y, trigger->y + trigger->height) << shown;
        EXPECT_LE(picker->y, trigger->y + trigger->height + kPickerSlack) << shown;
        if (const char *folder = std::getenv("TAVLO_SCREENSHOT_DIR")) {
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                QString::fromUtf8(folder) + "/application-" +
                QString::fromUtf8(GetParam().name.data(),
                                  static_cast<int>(GetParam().name.size())) +
                "-" + QString::number(++screenshots_) + ".png");
        }
    }

    // The user's round: Return inserts (twice, typed on at once each time), Escape keeps the text,
    // the clipboard stays the user's.
    void insertsAndEscapes() {
        const std::string hi = "hi";
        const std::string trigger = ":" + std::string(GetParam().query);
        // Fields may drop or keep the presentation selector: it is left out on both sides.
        const auto emoji = withoutSelector(std::string(GetParam().emoji));
        keyboard.type("i " + trigger);
        ASSERT_TRUE(waitForText(hi + " " + trigger)) << text().value_or("(none)");
        seeThePicker();
        // The user types on at once, while the emoji goes in.
        keyboard.press(XK_Return);
        EXPECT_EQ(typeOn(hi + " " + emoji), "");
        // A second insertion in the same field, typed on at once too.
        const auto first = hi + " " + emoji + " aB";
        keyboard.type(" " + trigger);
        ASSERT_TRUE(waitForText(first + " " + trigger)) << text().value_or("(none)");
        seeThePicker();
        keyboard.press(XK_Return);
        const auto typed = first + " " + emoji + " aB";
        EXPECT_EQ(typeOn(first + " " + emoji), "");
        keyboard.type(" " + trigger);
        ASSERT_TRUE(waitForText(typed + " " + trigger)) << text().value_or("(none)");
        seeThePicker();
        keyboard.press(XK_Escape);
        pause(500ms);
        EXPECT_EQ(text(), typed + " " + trigger);
        EXPECT_TRUE(QGuiApplication::clipboard()->ownsClipboard())
            << "something else took the clipboard";
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), kClipboardMarker);
    }

    [[nodiscard]] std::filesystem::path page() const {
        const auto path = folder.path() / "page.html";
        std::ofstream(path)
            << R"(<!doctype html><html><head><meta charset="utf-8"><title>[]</title></head>)"
            << R"(<body><textarea autofocus rows="6" cols="60" aria-label="Message")"
            << R"( oninput="document.title = '[' + this.value + ']'"></textarea></body></html>)";
        return path;
    }

    // A text area and, after it, an editable block; each mirrors its own text into the title as it
    // changes (the block's spaces as plain ones: browsers keep a typed space there as U+00A0).
    [[nodiscard]] std::filesystem::path pageWithEditableBlock() const {
        const auto path = folder.path() / "page-with-block.html";
        std::ofstream(path)
            << R"(<!doctype html><html><head><meta charset="utf-8"><title>[]</title></head><body>)"
            << R"(<textarea autofocus rows="4" cols="60" aria-label="Message")"
            << R"( oninput="document.title = '[' + this.value + ']'"></textarea>)"
            << R"(<div contenteditable="true" aria-label="Note" style="border: 1px solid; min-height: 3em")"
            << R"( oninput="document.title = '[' + this.textContent.replace(/\u00a0/g, ' ') + ']'">)"
            << R"(</div></body></html>)";
        return path;
    }

public: // the rows start their application through these
    // Epiphany (WebKitGTK) with a profile of its own, its page processes in their sandbox as
    // Debian runs them.
    static void startEpiphany(ApplicationProgramTest &t) {
        t.checksThePickerPlace_ = true;
        const auto profile = t.folder.path() / "profile";
        std::filesystem::create_directories(profile);
        t.startAndTypeFirstLetter({t.GetParam().executable, "--profile=" + profile.string(),
                                   "file://" + t.pageWithEditableBlock().string()},
                                  {});
    }

    // Chromium as people start it: no accessibility flag.
    static void startChromium(ApplicationProgramTest &t) {
        const auto command =
            e2e::chromiumCommand(t.GetParam().executable, t.folder.path() / "profile", t.page());
        t.startAndTypeFirstLetter(command, t.applicationEnvironment_);
    }

    // Chromium with its accessibility switched on from the start, as assistive technologies start
    // it.
    static void startChromiumWithFlag(ApplicationProgramTest &t) {
        const auto command =
            e2e::chromiumCommand(t.GetParam().executable, t.folder.path() / "profile", t.page(),
                                 {"--force-renderer-accessibility"});
        t.startAndTypeFirstLetter(command, t.applicationEnvironment_);
    }

    // Chromium stays off the accessibility bus when it starts before the switch; this variable does
    // the same with the switch on.
    static void startChromiumBeforeTheSwitch(ApplicationProgramTest &t) {
        t.applicationEnvironment_ = {"ACCESSIBILITY_ENABLED=0"};
        startChromium(t);
    }

    // Firefox ESR with a fresh profile that shows no first-run pages. Its content sandbox cannot
    // start in this test's container, so it is switched off here only.
    static void startFirefox(ApplicationProgramTest &t) {
        const auto profile = t.folder.path() / "profile";
        std::filesystem::create_directories(profile);
        std::ofstream(profile / "user.js")
            << R"(user_pref("browser.shell.checkDefaultBrowser", false);)"
            << "\n"
            << R"(user_pref("browser.startup.homepage_override.mstone", "ignore");)"
            << "\n"
            << R"(user_pref("browser.aboutwelcome.enabled", false);)"
            << "\n"
            << R"(user_pref("datareporting.policy.dataSubmissionEnabled", false);)"
            << "\n"
            << R"(user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);)"
            << "\n"
            << R"(user_pref("browser.tabs.warnOnClose", false);)"
            << "\n"
            << R"(user_pref("app.update.enabled", false);)"
            << "\n";
        t.startAndTypeFirstLetter({t.GetParam().executable, "--no-remote", "--new-instance",
                                   "--profile", profile.string(), "file://" + t.page().string()},
                                  {"MOZ_DISABLE_CONTENT_SANDBOX=1", "MOZ_CRASHREPORTER_DISABLE=1"});
    }

    // Kate with an empty document (it opens on a welcome page). Its editor takes typed characters
    // up to U+FFFF only: a heart, not a thumb.
    static void startKate(ApplicationProgramTest &t) {
        t.readsFieldFromBus_ = true;
        t.startAndTypeFirstLetter({t.GetParam().executable, "--new", "--startanon"}, {}, XK_n);
    }

    // The application started afresh on an empty file of its own, up to the moment its window is
    // the active one: nothing waits for its field.
    void startUntilActive(const std::vector<std::string> &command) {
        readsFieldFromBus_ = true;
        looksUpFieldAfresh_ = true;
        startingField_.reset();
        startingFieldClient_.reset();
        application.reset();
        // A home of its own each time: editors bring back the documents of their last run.
        const auto home = folder.path() / ("home-" + std::to_string(round_));
        startApplication(command,
                         {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                          "XDG_STATE_HOME=" + (home / "state").string()});
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(pumpUntil([&] { return activate(); }, kApplicationPatience))
            << "no active window\n"
            << application->output();
    }
    [[nodiscard]] std::string emptyFile(std::string_view name) const {
        const auto path = folder.path() / name;
        std::ofstream{path};
        return path.string();
    }
    // Kate on a file opens its editor at once, with no welcome page.
    static void startKateOnFile(ApplicationProgramTest &t) {
        t.startUntilActive({t.GetParam().executable, "--new", "--startanon",
                            t.emptyFile("kate-doc-" + std::to_string(t.round_) + ".txt")});
    }
    // A new document of its own: a file given would load after the first keys and move the caret
    // before them. --standalone: never a window of an instance already running.
    static void startGnomeTextEditor(ApplicationProgramTest &t) {
        t.windowClass_ = "gnome-text-editor";
        t.startUntilActive({t.GetParam().executable, "--standalone"});
    }

    // Thunderbird with a fresh profile in its own home: it opens its account set-up, whose first
    // field (the user's name, filled in from the system) has the focus. Its fields answer the
    // bus's writes with success and change nothing: only keys edit them.
    static void startThunderbird(ApplicationProgramTest &t) {
        const auto profile = t.thunderbirdProfile();
        t.startAndTypeFirstLetter(
            {t.GetParam().executable, "--no-remote", "--profile", profile.string()},
            {"MOZ_CRASHREPORTER_DISABLE=1"}, std::nullopt, true);
    }

    // Thunderbird with a profile that holds an account (never contacted) and nothing to show on
    // its first start, writing a message: Tab goes from the subject to the message body.
    static void startThunderbirdCompose(ApplicationProgramTest &t) {
        const auto profile = t.thunderbirdProfile();
        std::ofstream prefs(profile / "user.js");
        for (const auto *pref : {
                 R"("mail.accountmanager.accounts", "account1,account2")",
                 R"("mail.accountmanager.defaultaccount", "account1")",
                 R"("mail.accountmanager.localfoldersserver", "server2")",
                 R"("mail.account.account1.server", "server1")",
                 R"("mail.account.account1.identities", "id1")",
                 R"("mail.account.account2.server", "server2")",
                 R"("mail.server.server1.type", "pop3")",
                 R"("mail.server.server1.hostname", "127.0.0.1")",
                 R"("mail.server.server1.port", 9)",
                 R"("mail.server.server1.userName", "user")",
                 R"("mail.server.server1.name", "user@example.invalid")",
                 R"("mail.server.server1.login_at_startup", false)",
                 R"("mail.server.server1.check_new_mail", false)",
                 R"("mail.server.server1.directory-rel", "[ProfD]Mail/pop")",
                 R"("mail.server.server2.type", "none")",
                 R"("mail.server.server2.hostname", "Local Folders")",
                 R"("mail.server.server2.userName", "nobody")",
                 R"("mail.server.server2.name", "Local Folders")",
                 R"("mail.server.server2.directory-rel", "[ProfD]Mail/Local Folders")",
                 R"("mail.identity.id1.useremail", "user@example.invalid")",
                 R"("mail.identity.id1.fullName", "User")",
                 R"("mail.identity.id1.compose_html", false)",
                 R"("mail.shell.checkDefaultClient", false)",
                 R"("mail.provider.enabled", false)",
                 R"("mail.rights.version", 1)",
                 R"("app.update.enabled", false)",
                 R"("datareporting.policy.dataSubmissionEnabled", false)",
                 R"("toolkit.telemetry.reportingpolicy.firstRun", false)",
             }) {
            prefs << "user_pref(" << pref << ");\n";
        }
        prefs.close();
        t.startApplication({t.GetParam().executable, "--no-remote", "--profile", profile.string(),
                            "-compose", "to=someone@example.invalid"},
                           {"MOZ_CRASHREPORTER_DISABLE=1"});
        ASSERT_FALSE(t.HasFatalFailure());
        // The compose window opens with the subject focused.
        ASSERT_TRUE(t.pumpUntil(
            [&] {
                return !commandOutput("xdotool search --onlyvisible --name '^Write:' 2>/dev/null")
                            .empty() &&
                       t.activate() && t.text() == "";
            },
            kApplicationPatience))
            << "no message to write\n"
            << t.application->output();
        t.keyboard.press(XK_Tab);
        t.typeFirstLetter();
    }

protected:
    int round_ = 0;
    int screenshots_ = 0;
    bool checksThePickerPlace_ = false;
    bool looksUpFieldAfresh_ = false;
    std::unique_ptr<AtspiAccessibility> startingFieldClient_;
    AccessibilityElementRef startingField_;
    std::chrono::steady_clock::time_point nextFieldLookup_;

    // An empty profile folder; the field is read from the bus, as Gecko tells its text, and the
    // windows (which name no process) by their class.
    std::filesystem::path thunderbirdProfile() {
        readsFieldFromBus_ = true;
        geckoText_ = true;
        windowClass_ = "thunderbird";
        const auto profile = folder.path() / "profile";
        std::filesystem::create_directories(profile);
        return profile;
    }

    static inline e2e::StatusNotifierWatcher *watcher_ = nullptr;
    TemporaryFolder folder;
    e2e::ProgramOnDesktop program{folder.path()};
    e2e::HardwareKeyboard keyboard;
    std::unique_ptr<e2e::ApplicationProcess> application;
    std::vector<std::string> applicationEnvironment_;
    bool readsFieldFromBus_ = false;
    bool geckoText_ = false;
    std::string windowClass_;
    AtspiAccessibility platform_;
};

TEST_P(ApplicationProgramTest, ReturnInsertsAndEscapeKeepsTheText) {
    GetParam().start(*this);
    ASSERT_FALSE(HasFatalFailure());
    insertsAndEscapes();
    if (GetParam().name == "kate") {
        // Kate reports its characters without height and its line a few pixels high: the picker
        // still opens below the line typed on, here the second one.
        ASSERT_FALSE(HasFatalFailure());
        keyboard.press(XK_Return);
        const auto typed = [&](const std::string &more) {
            keyboard.type(more);
            return pumpUntil([&] { return text().value_or("").ends_with(more); }, 5s);
        };
        e2e::expectPickerClearOfTypedLine("kate-second-line", application->pid(), program.pid(),
                                          "second mm", " :heart", typed,
                                          [&](std::chrono::milliseconds time) { pause(time); });
        keyboard.press(XK_Escape);
    }
    // The program reports what the user saw: both emoji went in.
    const auto results = logged("insert.result");
    ASSERT_GE(results.size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NE(results[i].find("result=dispatched"), std::string::npos) << results[i];
    }
    if (GetParam().name == "chromium") {
        // Its pages appear on the bus only because the program asked for them when it came to the
        // front.
        const auto requests = logged("focus.treeRequest");
        EXPECT_NE(std::find(requests.begin(), requests.end(),
                            "attribute=AXManualAccessibility axError=0"),
                  requests.end());
    }
}

// Chromium started before the desktop's accessibility support was switched on never shows its page:
// the typed keys alone open the picker, and the emoji goes in by keys.
// Only Chromium hides its page: its own rows, so no other application starts the program for
// nothing.
class HiddenPageProgramTest : public ApplicationProgramTest {};

TEST_P(HiddenPageProgramTest, PageThatCannotBeReadTakesTheEmojiFromTheKeys) {
    startChromiumBeforeTheSwitch(*this);
    ASSERT_FALSE(HasFatalFailure());
    insertsAndEscapes();
    const auto starts = logged("trigger.start");
    ASSERT_EQ(starts.size(), 3U);
    EXPECT_NE(starts[0].find("evidence=E2"), std::string::npos) << starts[0];
}

// "hi" typed, then a key that deletes or moves nothing before the caret's text, then the trigger:
// the keys still show text before it, so the picker opens.
TEST_P(HiddenPageProgramTest, EditingKeysKeepTheTextTypedBeforeTheTrigger) {
    startChromiumBeforeTheSwitch(*this);
    ASSERT_FALSE(HasFatalFailure());
    const auto emoji = withoutSelector(std::string(GetParam().emoji));
    // Each row starts in an empty field: "h" is in it already.
    const std::vector<std::pair<std::string_view, std::function<void()>>> rows{
        {"semicolonDeleted",
         [&] {
             keyboard.type("i ;");
             keyboard.press(XK_BackSpace);
         }},
        {"startedTriggerDeleted",
         [&] {
             keyboard.type("i :x");
             keyboard.press(XK_BackSpace);
             keyboard.press(XK_BackSpace);
         }},
        {"secondSpaceDeleted",
         [&] {
             keyboard.type("i  ");
             keyboard.press(XK_BackSpace);
         }},
    };
    for (const auto &[name, keys] : rows) {
        SCOPED_TRACE(name);
        keys();
        keyboard.type(":thumbsup");
        ASSERT_TRUE(waitForText("hi :thumbsup")) << text().value_or("(none)");
        seeThePicker();
        keyboard.press(XK_Return);
        EXPECT_EQ(typeOn("hi " + emoji), "");
        // The next row's field: everything selected and deleted, and its first letter.
        keyboard.chord(XK_a, {XK_Control_L});
        keyboard.press(XK_BackSpace);
        keyboard.type("h");
        ASSERT_TRUE(waitForText("h")) << text().value_or("(none)");
    }
    const auto starts = logged("trigger.start");
    EXPECT_EQ(starts.size(), rows.size());
}

// The application started afresh and the trigger typed the moment its window became active, as a
// user does who starts an editor and types: Kate and gnome-text-editor let their focused field be
// read only 18 ms to 2 s later. Each round starts the application anew; one program serves them.
class FirstTriggerProgramTest : public ApplicationProgramTest {};

TEST_P(FirstTriggerProgramTest, TriggerTypedAsTheWindowBecomesActiveOpensThePicker) {
    constexpr int kRounds = 3;
    const auto emoji = withoutSelector(std::string(GetParam().emoji));
    const auto trigger = "hi :" + std::string(GetParam().query);
    for (round_ = 0; round_ < kRounds; ++round_) {
        SCOPED_TRACE("round " + std::to_string(round_));
        GetParam().start(*this);
        ASSERT_FALSE(HasFatalFailure());
        keyboard.type(trigger);
        ASSERT_TRUE(waitForText(trigger, 20s)) << text().value_or("(none)") << "\n"
                                               << application->output();
        seeThePicker();
        keyboard.press(XK_Return);
        EXPECT_EQ(typeOn("hi " + emoji), "");
    }
    EXPECT_EQ(logged("trigger.start").size(), static_cast<std::size_t>(kRounds));
    const auto results = logged("insert.result");
    ASSERT_EQ(results.size(), static_cast<std::size_t>(kRounds));
    for (const auto &result : results) {
        EXPECT_TRUE(result.starts_with("result=replaced") ||
                    result.starts_with("result=dispatched"))
            << result;
    }
}

// Insertion after insertion in one Chromium, the user typing on 100 ms after each Return: every one
// arrives and is reported as it arrived (a route that fails hands on to the next), and the keys
// typed after Return follow the emoji at once, not after a long hold of the keyboard.
class ChromiumInsertionsProgramTest : public ApplicationProgramTest {};

TEST_P(ChromiumInsertionsProgramTest, EveryInsertionArrivesAndTheNextKeyFollowsIt) {
    // Chromium as people start it gets the long run; the switched-on one, a few.
    const int insertions = GetParam().name == "chromium" ? 20 : 6;
    GetParam().start(*this);
    ASSERT_FALSE(HasFatalFailure());
    const auto emoji = withoutSelector(std::string(GetParam().emoji));
    const std::string trigger = " :" + std::string(GetParam().query);
    std::string shown = "h";
    std::chrono::milliseconds slowest{0};
    for (int i = 0; i < insertions; ++i) {
        keyboard.type(trigger);
        ASSERT_TRUE(waitForText(shown + trigger)) << i << ": " << text().value_or("(none)");
        seeThePicker();
        keyboard.press(XK_Return);
        const auto returned = std::chrono::steady_clock::now();
        pause(100ms);
        keyboard.type("x");
        // The emoji first, then the key: never the key alone before it, nor after the trigger.
        const auto expected = shown + " " + emoji + "x";
        EXPECT_TRUE(pumpUntil(
            [&] {
                const auto now = text();
                return now == expected || (now && now->ends_with(std::string(trigger) + "x"));
            },
            5s))
            << i << ": " << text().value_or("(none)");
        ASSERT_EQ(text(), expected) << i;
        // Read from the page's title: the page shows it a little later than the field has it.
        slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - returned));
        shown = expected;
    }
    std::cout << "slowest insertion, Return to the next key shown: " << slowest.count() << " ms\n";
    EXPECT_EQ(typeOn(shown), "");
    const auto results = logged("insert.result");
    ASSERT_EQ(results.size(), static_cast<std::size_t>(insertions));
    for (const auto &result : results) {
        EXPECT_TRUE(result.find("result=dispatched") != std::string::npos ||
                    result.find("result=replaced") != std::string::npos)
            << result;
    }
    // One route each that handed the emoji over: none ran over a field that already held its
    // emoji. A route that failed first hands on to the next.
    const auto attempts = logged("insert.attempt");
    EXPECT_EQ(std::count_if(attempts.begin(), attempts.end(),
                            [](const auto &attempt) {
                                return attempt.find("outcome=O1") != std::string::npos;
                            }),
              insertions);
    for (const auto &attempt : attempts) {
        if (attempt.find("outcome=O1") == std::string::npos) {
            std::cout << "a route that handed on: " << attempt << "\n";
        }
    }
}

// A WebKitGTK browser: its page's fields live on the page process's own connection, which the
// browser's tree embeds. One start serves the text area, then the editable block after it.
class WebKitPageProgramTest : public ApplicationProgramTest {};

TEST_P(WebKitPageProgramTest, TextAreaAndEditableBlockTakeTheEmoji) {
    GetParam().start(*this);
    ASSERT_FALSE(HasFatalFailure());
    insertsAndEscapes();
    ASSERT_FALSE(HasFatalFailure());
    // The editable block, empty: its own text shows once it is typed into.
    const auto emoji = withoutSelector(std::string(GetParam().emoji));
    const std::string trigger = ":" + std::string(GetParam().query);
    keyboard.press(XK_Tab);
    keyboard.type("yo " + trigger);
    ASSERT_TRUE(waitForText("yo " + trigger)) << text().value_or("(none)");
    seeThePicker();
    keyboard.press(XK_Return);
    EXPECT_EQ(typeOn("yo " + emoji), "");
    const auto results = logged("insert.result");
    ASSERT_EQ(results.size(), 3U);
    for (const auto &result : results) {
        EXPECT_TRUE(result.find("result=dispatched") != std::string::npos ||
                    result.find("result=replaced") != std::string::npos)
            << result;
    }
}

const Application kChromium{"chromium", "/usr/bin/chromium",
                            &ApplicationProgramTest::startChromium};
const Application kChromiumWithFlag{"chromiumWithFlag", "/usr/bin/chromium",
                                    &ApplicationProgramTest::startChromiumWithFlag};
const Application kFirefox{"firefox", "/usr/bin/firefox-esr",
                           &ApplicationProgramTest::startFirefox};
const Application kThunderbird{"thunderbird", "/usr/bin/thunderbird",
                               &ApplicationProgramTest::startThunderbird};
const Application kThunderbirdCompose{"thunderbirdCompose", "/usr/bin/thunderbird",
                                      &ApplicationProgramTest::startThunderbirdCompose};
const Application kKate{"kate", "/usr/bin/kate", &ApplicationProgramTest::startKate, "heart",
                        "\u2764\uFE0F"};
const auto kRowName = [](const auto &row) { return std::string(row.param.name); };

INSTANTIATE_TEST_SUITE_P(Applications, ApplicationProgramTest,
                         testing::Values(kChromium, kFirefox, kKate, kThunderbird,
                                         kThunderbirdCompose),
                         kRowName);
INSTANTIATE_TEST_SUITE_P(Applications, HiddenPageProgramTest, testing::Values(kChromium), kRowName);
INSTANTIATE_TEST_SUITE_P(
    Applications, FirstTriggerProgramTest,
    testing::Values(Application{"kate", "/usr/bin/kate", &ApplicationProgramTest::startKateOnFile,
                                "heart", "\u2764\uFE0F"},
                    Application{"gnomeTextEditor", "/usr/bin/gnome-text-editor",
                                &ApplicationProgramTest::startGnomeTextEditor, "heart",
                                "\u2764\uFE0F"}),
    kRowName);
INSTANTIATE_TEST_SUITE_P(Applications, WebKitPageProgramTest,
                         testing::Values(Application{"epiphany", "/usr/bin/epiphany-browser",
                                                     &ApplicationProgramTest::startEpiphany}),
                         kRowName);
INSTANTIATE_TEST_SUITE_P(Applications, ChromiumInsertionsProgramTest,
                         testing::Values(kChromium, kChromiumWithFlag), kRowName);

} // namespace
} // namespace tavlo
