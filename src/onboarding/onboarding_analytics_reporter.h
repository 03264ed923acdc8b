#pragma once

#include <set>

#include "foundation/signal.h"
#include "ports/usage_analytics_action.h"

namespace tavlo {

class NotificationHub;
class OnboardingState;

// Reports what the onboarding window shows to usage analytics: each step at most once per showing
// of the window, and each tutorial mission when it turns done (the end of the tutorial is not a
// task). The replay flag is always false. Main thread.
class OnboardingAnalyticsReporter {
public:
    OnboardingAnalyticsReporter(OnboardingState &state, NotificationHub &hub);
    OnboardingAnalyticsReporter(const OnboardingAnalyticsReporter &) = delete;
    OnboardingAnalyticsReporter &operator=(const OnboardingAnalyticsReporter &) = delete;

    // The window came on screen.
    void appeared() { reportStep(); }
    // A new showing of the window: steps count afresh.
    void newShowing();
    // The window was closed.
    void disappeared() { measuredSteps_.clear(); }

private:
    void reportStep();

    OnboardingState &state_;
    NotificationHub &hub_;
    std::set<AnalyticsOnboardingStep> measuredSteps_;
    Connection stepConnection_;
    Connection missionConnection_;
};

} // namespace tavlo
