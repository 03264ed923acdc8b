#pragma once

#include "onboarding/view/onboarding_window_services.h"

class QWidget;

namespace tavlo::onboarding_view {

// The interactive bodies of the standard steps. Each writes only the preferences it edits and keeps
// its subscriptions with itself. Main thread.
[[nodiscard]] QWidget *makeIntroductionControl(OnboardingWindowServices &services, QWidget *parent);
[[nodiscard]] QWidget *makeTriggerCharacterControl(OnboardingWindowServices &services,
                                                   QWidget *parent);
[[nodiscard]] QWidget *makeSkinToneControl(OnboardingWindowServices &services, QWidget *parent);
[[nodiscard]] QWidget *makeFavoritesControl(OnboardingWindowServices &services, QWidget *parent);
[[nodiscard]] QWidget *makeAccessControl(OnboardingWindowServices &services, QWidget *parent);
[[nodiscard]] QWidget *makeRecommendedApplicationsControl(OnboardingWindowServices &services,
                                                          QWidget *parent);
[[nodiscard]] QWidget *makePrivacyControl(OnboardingWindowServices &services, QWidget *parent);

} // namespace tavlo::onboarding_view
