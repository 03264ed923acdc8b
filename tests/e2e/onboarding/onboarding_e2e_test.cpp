// The first run on the end-to-end desktop: Tavlo started with nothing stored shows its onboarding
// window; Return walks the steps (the access step lets the user on only with trust); in the
// tutorial, keys from the X server's own keyboard device summon the real picker in the practice
// field, complete the five missions and leave the inserted emoji in the field.
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>

#include <gtest/gtest.h>

#include "accessibility/accessibility_element.h"
#include "accessibility/focused_element_provider.h"
#include "foundation/json.h"
#include "platform/linux/atspi/atspi_accessibility.h"
#include "platform/linux/workspace/system_workspace.h"
#include "support/desktop_harness.h"

// Xlib's macros (None, Bool, Status) stay out of everything above.
#include "e2e/input/input_desktop.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartPatience = 40s;
// The tutorial moves to the next mission one second after one is done.
constexpr auto kMissionAdvance = 1500ms;

class OnboardingProgramTest : public testing::Test {
protected:
    void SetUp() override {
        if (!hasDesktop()) {
            GTEST_SKIP() << "needs the end-to-end desktop";
        }
        ASSERT_TRUE(keyboard.isAvailable());
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavlo-onboarding-e2e-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        run_ = pattern;
        // Nothing stored: a first run.
        ::setenv("XDG_CONFIG_HOME", (run_ / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (run_ / "state").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (run_ / "cache").c_str(), 1);
        ::setenv("TAVLO_RESOURCES", TAVLO_RESOURCES_DIR, 1);
        std::vector<char *> argv{const_cast<char *>(TAVLO_EXECUTABLE), nullptr};
        ASSERT_EQ(posix_spawn(&program_, TAVLO_EXECUTABLE, nullptr, nullptr, argv.data(), environ),
                  0);
    }

    void TearDown() override {
        if (program_ > 0) {
            ::kill(program_, SIGTERM);
            if (!waitUntil([] {}, [&] { return ::waitpid(program_, nullptr, WNOHANG) == program_; },
                           5s)) {
                ::kill(program_, SIGKILL);
                ::waitpid(program_, nullptr, 0);
            }
        }
        // What the program logged explains a failure.
        if (HasFailure()) {
            std::cerr << readFile(run_ / "state" / "io.orvane.tavlo" / "DebugLog" / "events.jsonl");
        }
        std::error_code error;
        std::filesystem::remove_all(run_, error);
    }

    bool pump(const std::function<bool()> &done, std::chrono::milliseconds patience) {
        return waitUntil([] { AtspiAccessibility::processPendingEvents(); }, done, patience);
    }
    void pause(std::chrono::milliseconds duration) {
        pump([] { return false; }, duration);
    }
    // The step the onboarding stored last (the defaults file is written a moment after a change).
    [[nodiscard]] std::string storedStep() {
        const auto json =
            parseJson(readFile(run_ / "config" / "io.orvane.tavlo" / "defaults.json"));
        if (!json || !json->is_object() || !json->contains("onboardingStep") ||
            !(*json)["onboardingStep"].is_string()) {
            return {};
        }
        return (*json)["onboardingStep"].get<std::string>();
    }
    bool waitForStep(const std::string &step) {
        return pump([&] { return storedStep() == step; }, 10s);
    }
    // From the welcome page to the tutorial's focused, empty practice field.
    void walkToTheTutorial();

    [[nodiscard]] std::string focusedTitle() {
        const auto element = provider.focusedElement();
        return element ? element->title().value_or(element->descriptionText().value_or(""))
                       : "(none)";
    }
    // The practice field's hint names the mission at hand.
    [[nodiscard]] std::string mission() {
        const auto element = provider.focusedElement();
        return element ? element->descriptionText().value_or("") : "(no field)";
    }
    [[nodiscard]] std::string fieldText() {
        const auto element = provider.focusedElement();
        return element ? withoutSelector(element->value().value_or("")) : "";
    }

    std::filesystem::path run_;
    pid_t program_ = -1;
    e2e::HardwareKeyboard keyboard;
    e2e::PumpedQueue queue;
    AtspiAccessibility platform;
    SystemWorkspace workspace{queue};
    SystemFocusedElementProvider provider{platform,
                                          [this] { return workspace.frontmostApplication(); }};
};

void OnboardingProgramTest::walkToTheTutorial() {
    // The onboarding window appears on its own.
    ASSERT_TRUE(pump([] { return activateWindow("Welcome to Tavlo"); }, kStartPatience))
        << "the onboarding window never appeared";
    pause(800ms);
    keyboard.press(XK_Return); // Get started
    ASSERT_TRUE(waitForStep("introduction")) << storedStep();
    for (const std::string next : {"triggerCharacter", "skinTone", "favorites"}) {
        keyboard.press(XK_Return);
        ASSERT_TRUE(waitForStep(next)) << "expected " << next << ", stored " << storedStep();
    }
    // No favorite chosen: "Skip for now" is no default button, so it is reached with Tab (after
    // Back) and pressed with Space; the first press only shows the notice, the second moves on.
    // Pressing a footer button gives up the keyboard focus, so each press starts with Tab.
    const auto pressSkip = [&] {
        ASSERT_TRUE(pump(
            [&] {
                keyboard.press(XK_Tab);
                pause(150ms);
                return focusedTitle() == "Skip for now";
            },
            10s))
            << "focus: " << focusedTitle();
        keyboard.press(XK_space);
    };
    pause(500ms);
    pressSkip();
    pause(500ms);
    EXPECT_EQ(storedStep(), "favorites");
    pressSkip();
    ASSERT_TRUE(waitForStep("access"));
    // Continue at the access step works only once the desktop trusts the program.
    keyboard.press(XK_Return);
    ASSERT_TRUE(
        pump([&] { return storedStep() == "appExclusions" || storedStep() == "privacy"; }, 10s))
        << "the access step did not report trust";
    if (storedStep() == "appExclusions") {
        keyboard.press(XK_Return);
        ASSERT_TRUE(waitForStep("privacy"));
    }
    keyboard.press(XK_Return);
    ASSERT_TRUE(waitForStep("tryIt"));
    pause(1500ms);
    ASSERT_EQ(fieldText(), "") << "the practice field should be empty and focused";
}

TEST_F(OnboardingProgramTest, FirstRunWalksFromWelcomeToTheTutorialWhosePracticeFieldTakesTheKeys) {
    walkToTheTutorial();
    if (HasFatalFailure()) {
        return;
    }
    keyboard.type(":smi");
    EXPECT_TRUE(pump([&] { return fieldText() == ":smi"; }, 5s)) << fieldText();
}

TEST_F(OnboardingProgramTest, TutorialMissionsCompleteWithTheRealPicker) {
    walkToTheTutorial();
    if (HasFatalFailure()) {
        return;
    }
    // 1 summon, 2 search.
    keyboard.type(":");
    pause(kMissionAdvance);
    keyboard.type("smi");
    pause(kMissionAdvance);
    // 3 choose: move, then insert.
    keyboard.press(XK_Right);
    pause(300ms);
    keyboard.press(XK_Return);
    ASSERT_TRUE(pump(
        [&] { return !fieldText().empty() && fieldText().find(':') == std::string::npos; }, 5s))
        << "the picker inserted nothing into the practice field: " << fieldText();
    const auto afterChoose = fieldText();
    pause(kMissionAdvance);
    // 4 browse: expand, then insert.
    keyboard.type(":");
    pause(700ms);
    keyboard.press(XK_Down);
    pause(700ms);
    keyboard.press(XK_Return);
    ASSERT_TRUE(pump(
        [&] {
            return fieldText().size() > afterChoose.size() &&
                   fieldText().find(':') == std::string::npos;
        },
        5s))
        << fieldText();
    pause(kMissionAdvance);
    // 5 keep open: twice Shift+Return.
    const auto afterBrowse = fieldText();
    keyboard.type(":smi");
    pause(700ms);
    keyboard.press(XK_Return, true);
    pause(500ms);
    keyboard.press(XK_Return, true);
    pause(500ms);
    keyboard.press(XK_Escape);
    pause(kMissionAdvance);
    EXPECT_GT(fieldText().size(), afterBrowse.size()) << fieldText();
    const auto lastMission = mission();
    // The tutorial is complete: the footer offers Continue, and Return reaches the last page.
    keyboard.press(XK_Return);
    EXPECT_TRUE(waitForStep("success"))
        << "the missions did not complete; stored " << storedStep() << ", mission: " << lastMission;
}

} // namespace
} // namespace tavlo
