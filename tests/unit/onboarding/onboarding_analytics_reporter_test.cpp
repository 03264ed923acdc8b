/*
 * Checks which usage actions the onboarding reporter posts while the state moves through steps and
 * tutorial missions. The tests change the state, the reporter posts to the hub, and a subscriber
 * writes each action down as a short line of text to compare. Reporting starts with appeared, so
 * tests call it before the changes they want to see.
 */
#include "onboarding/onboarding_analytics_reporter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "onboarding/onboarding_state.h"

namespace tavlo {
namespace {

using Step = OnboardingState::Step;

struct ReporterWorld {
    InMemoryUserDefaults defaults;
    NotificationHub hub;
    OnboardingState state{defaults, true, std::vector<DisabledApplication>{}, {}};
    OnboardingAnalyticsReporter reporter{state, hub};
    std::vector<std::string> posted;
    // Declared after posted, so the vector exists before the first action can arrive and outlives
    // the connection.
    Connection connection =
        hub.usageAnalyticsAction.connect([this](const UsageAnalyticsAction &action) {
            // get_if gives null for the other alternatives, so actions of further kinds are left
            // out of the list.
            if (const auto *step =
                    std::get_if<UsageAnalyticsAction::OnboardingStep>(&action.value)) {
                posted.push_back("step " + std::string(rawValue(step->step)));
            } else if (const auto *task =
                           std::get_if<UsageAnalyticsAction::TutorialTask>(&action.value)) {
                posted.push_back("task " + std::string(rawValue(task->task)));
            }
        });
};

// Going back to the introduction adds no line, because that step was already reported in this
// showing. A new showing forgets this and reports the current step again, which makes the fourth
// line.
TEST(OnboardingAnalyticsReporter, ReportsEachStepOncePerShowing) {
    ReporterWorld world;
    world.reporter.appeared();
    world.state.advance();
    world.state.advance();
    world.state.goBack();
    EXPECT_EQ(world.posted, (std::vector<std::string>{"step welcome", "step introduction",
                                                      "step triggerCharacter"}));
    world.reporter.disappeared();
    world.reporter.newShowing();
    EXPECT_EQ(world.posted.back(), "step introduction");
    EXPECT_EQ(world.posted.size(), 4U);
}

TEST(OnboardingAnalyticsReporter, ReportsDoneMissionsButNotTheEnd) {
    ReporterWorld world;
    // Comes before appeared, so the earlier steps do not turn up in the list.
    world.state.goToStep(Step::tutorial);
    world.reporter.appeared();
    auto &tutorial = world.state.tutorial();
    tutorial.record(EmojiPickerInteraction::opened);
    // Moves on to the next mission and posts nothing itself.
    tutorial.advance();
    tutorial.record(EmojiPickerInteraction::searched);
    EXPECT_EQ(world.posted, (std::vector<std::string>{"step tryIt", "task summon", "task search"}));
}

} // namespace
} // namespace tavlo
