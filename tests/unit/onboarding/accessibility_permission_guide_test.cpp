/*
 * Drives the accessibility permission guide through whole sessions with fake settings, a fake
 * panel and a clock moved by hand. A session starts with start, picks its instructions by what the
 * settings allow, and ends through granted trust, the settings closing or never opening, or the
 * user closing the panel. Tests set the answers of the fakes, advance the queue so that the
 * guide's ticks run, and then read the counters and the logged events.
 */
#include "onboarding/accessibility_permission_guide.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debug_log/debug_log.h"
#include "onboarding/accessibility_settings_opening.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "support/logged_event_lines.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;
using Instructions = AccessibilityPermissionGuideInstructions;

// The can fields are the answers the guide receives, and running is what it sees when it looks for
// the settings program. A test may change them in the middle of a session.
struct FakeSettings final : AccessibilitySettingsOpening {
    bool canEnable = true;
    bool canOpen = true;
    bool running = false;
    int enableCalls = 0;
    int openCalls = 0;
    bool enableAssistiveTechnologies() override {
        ++enableCalls;
        return canEnable;
    }
    bool openSettings() override {
        ++openCalls;
        return canOpen;
    }
    bool isSettingsRunning() const override { return running; }
};

// Kept apart from the panel because the guide owns the panel; the counts stay readable after the
// guide has let go of it.
struct PanelLog {
    int shows = 0;
    int closes = 0;
    int made = 0;
    // The callback that the guide hands to its panel. Calling it plays the part of the user
    // closing the panel.
    std::function<void()> close;
};

struct FakePanel final : AccessibilityPermissionGuidePresenting {
    explicit FakePanel(PanelLog &log) : log_(log) {}
    void show() override { ++log_.shows; }
    void hide() override {}
    void close() override { ++log_.closes; }
    PanelLog &log_;
};

// The order of the members matters. The guide refers to the ones above it, so it is built last and
// destroyed first. Its lambdas capture this, so a World has to stay where it was created.
struct World {
    ManualClock clock;
    ManualMainQueue queue{clock};
    DebugLog log{clock};
    FakeSettings settings;
    PanelLog panel;
    // Read anew through the lambda on each check, so setting it during a session is enough to
    // grant trust.
    bool trusted = false;
    int granted = 0;
    AccessibilityPermissionGuide guide{
        {[this] { return trusted; }, settings,
         [this](AccessibilityPermissionGuideModel &, std::function<void()> close) {
             ++panel.made;
             panel.close = std::move(close);
             return std::make_unique<FakePanel>(panel);
         },
         queue, clock, log}};

    [[nodiscard]] std::vector<std::string> events() const {
        return loggedEventLines(log);
    }
};

// With trust already there no session begins, and the follow-up is not called either.
TEST(AccessibilityPermissionGuide, AlreadyTrustedChangesNothing) {
    World world;
    world.trusted = true;
    world.guide.start([&] { ++world.granted; });
    EXPECT_FALSE(world.guide.isActive());
    EXPECT_EQ(world.settings.enableCalls, 0);
    EXPECT_EQ(world.panel.made, 0);
    EXPECT_TRUE(world.events().empty());
    EXPECT_EQ(world.granted, 0);
}

TEST(AccessibilityPermissionGuide, SwitchesSupportOnAndEndsGrantedWhenTrustArrives) {
    World world;
    world.guide.start([&] { ++world.granted; });
    ASSERT_TRUE(world.guide.isActive());
    EXPECT_EQ(world.settings.enableCalls, 1);
    EXPECT_EQ(world.settings.openCalls, 0);
    EXPECT_EQ(world.guide.model()->instructions.value(), Instructions::switchedOn);
    EXPECT_EQ(world.panel.shows, 1);
    // No settings program was opened, so waiting long never ends the session by itself.
    world.queue.advance(30s);
    EXPECT_TRUE(world.guide.isActive());
    world.trusted = true;
    // Ends the session at once, without waiting for the next tick.
    world.guide.trustChanged();
    EXPECT_FALSE(world.guide.isActive());
    EXPECT_EQ(world.granted, 1);
    EXPECT_EQ(world.panel.closes, 1);
    EXPECT_EQ(world.events(),
              (std::vector<std::string>{"permissions.guide event=open",
                                        "permissions.guide event=close reason=granted"}));
}

// trustChanged is not called here, so a tick has to notice the new trust by itself.
TEST(AccessibilityPermissionGuide, TicksFindTrustWithinAQuarterSecond) {
    World world;
    world.guide.start();
    world.trusted = true;
    world.queue.advance(AccessibilityPermissionGuide::kTickInterval);
    EXPECT_FALSE(world.guide.isActive());
}

// The settings are asked to open but never seen running. The guide gives them 10 s: at 9.75 s it
// is still active, and the tick 250 ms later ends it.
TEST(AccessibilityPermissionGuide, FallsBackToTheSettingsAndEndsWhenTheyNeverOpen) {
    World world;
    world.settings.canEnable = false;
    world.guide.start();
    EXPECT_EQ(world.settings.openCalls, 1);
    EXPECT_EQ(world.guide.model()->instructions.value(), Instructions::turnOnInSettings);
    world.queue.advance(9750ms);
    EXPECT_TRUE(world.guide.isActive());
    world.queue.advance(250ms);
    EXPECT_FALSE(world.guide.isActive());
    EXPECT_EQ(world.events().back(), "permissions.guide event=close reason=settingsNeverOpened");
}

// Once the settings are seen running, the 10 s limit no longer applies, as the 20 s show. Their
// disappearance then ends the session on the next tick, with a different reason.
TEST(AccessibilityPermissionGuide, EndsWhenTheOpenedSettingsQuit) {
    World world;
    world.settings.canEnable = false;
    world.settings.running = true;
    world.guide.start();
    world.queue.advance(20s);
    EXPECT_TRUE(world.guide.isActive());
    world.settings.running = false;
    world.queue.advance(250ms);
    EXPECT_FALSE(world.guide.isActive());
    EXPECT_EQ(world.events().back(), "permissions.guide event=close reason=settingsClosed");
}

// Nothing was opened, so there is no program to wait for and no time limit.
TEST(AccessibilityPermissionGuide, WithNothingToOpenItShowsTheManualWayUntilClosed) {
    World world;
    world.settings.canEnable = false;
    world.settings.canOpen = false;
    world.guide.start([&] { ++world.granted; });
    EXPECT_EQ(world.guide.model()->instructions.value(), Instructions::turnOnManually);
    world.queue.advance(60s);
    ASSERT_TRUE(world.guide.isActive());
    world.panel.close();
    EXPECT_FALSE(world.guide.isActive());
    EXPECT_EQ(world.granted, 0);
    EXPECT_EQ(world.events().back(), "permissions.guide event=close reason=dismissed");
    // A second close is harmless.
    world.panel.close();
    EXPECT_EQ(world.events().size(), 2U);
}

// The second start comes at 8 s and the check at 16 s, past the first deadline of 10 s but before
// the new one at 18 s. Only the later callback runs, and the log holds a single open and close.
TEST(AccessibilityPermissionGuide, SecondStartKeepsThePanelRestartsTheWaitAndReplacesTheFollowUp) {
    World world;
    world.settings.canEnable = false;
    int first = 0;
    world.guide.start([&] { ++first; });
    world.queue.advance(8s);
    world.guide.start([&] { ++world.granted; });
    EXPECT_EQ(world.panel.made, 1);
    EXPECT_EQ(world.settings.openCalls, 2);
    world.queue.advance(8s);
    EXPECT_TRUE(world.guide.isActive());
    world.trusted = true;
    world.queue.advance(250ms);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(world.granted, 1);
    EXPECT_EQ(world.events().size(), 2U);
}

// Enabling succeeds here, so no wait for the settings can end the session before the tip is due at
// 12 s.
TEST(AccessibilityPermissionGuide, TipAppearsTwelveSecondsAfterThePanel) {
    World world;
    world.guide.start();
    world.queue.advance(11750ms);
    EXPECT_FALSE(world.guide.model()->showsTroubleshootingTip.value());
    world.queue.advance(250ms);
    EXPECT_TRUE(world.guide.model()->showsTroubleshootingTip.value());
}

} // namespace
} // namespace tavlo
