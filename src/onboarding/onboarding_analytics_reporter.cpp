/*
 * Turns changes of the onboarding state into usage analytics notifications on the hub, with
 * measuredSteps_ holding back steps already reported in the current showing.
 */
#include "onboarding/onboarding_analytics_reporter.h"

#include "foundation/notification_hub.h"
#include "onboarding/onboarding_state.h"

namespace tavlo {

OnboardingAnalyticsReporter::OnboardingAnalyticsReporter(OnboardingState &state,
                                                         NotificationHub &hub)
    : state_(state), hub_(hub) {
    stepConnection_ = state_.step().observe([this](OnboardingState::Step) { reportStep(); });
    missionConnection_ =
        state_.tutorial().missionStatus().observe([this](OnboardingTutorial::MissionStatus status) {
            if (status != OnboardingTutorial::MissionStatus::done) {
                return;
            }
            // The stage is read when `done` arrives, so it must still be the finished mission's; a
            // stage without a task reports nothing.
            if (const auto task = analyticsTask(state_.tutorial().stage().value())) {
                hub_.usageAnalyticsAction.notify(
                    UsageAnalyticsAction{UsageAnalyticsAction::TutorialTask{*task, false}});
            }
        });
}

void OnboardingAnalyticsReporter::newShowing() {
    // Cleared first, or a step reported in the last showing would be held back now.
    measuredSteps_.clear();
    reportStep();
}

void OnboardingAnalyticsReporter::reportStep() {
    const auto step = analyticsStep(state_.step().value());
    // insert() tells whether the step is new: going from one step to a second and back reports two
    // steps, not three.
    if (measuredSteps_.insert(step).second) {
        hub_.usageAnalyticsAction.notify(
            UsageAnalyticsAction{UsageAnalyticsAction::OnboardingStep{step, false}});
    }
}

} // namespace tavlo
