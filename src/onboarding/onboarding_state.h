#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/property.h"
#include "onboarding/onboarding_tutorial.h"
#include "personal/disabled_application_store.h"
#include "ports/usage_analytics_action.h"

namespace tavlo {

class UserDefaults;

// The first-run onboarding: which step the window shows, the steps of this run, the last known
// accessibility trust, the empty-favorites notice and completion. Every step change through the
// flow is stored under "onboardingStep", so a later launch resumes where the user left off;
// completion is stored once under "onboardingCompletedVersion". Calls that do not fit the current
// step do nothing. Main thread.
class OnboardingState {
public:
    enum class Step {
        welcome,
        introduction,
        triggerCharacter,
        skinTone,
        favorites,
        access,
        appExclusions,
        privacy,
        tutorial,
        success
    };

    static constexpr std::string_view kStepKey = "onboardingStep";
    static constexpr std::string_view kCompletedVersionKey = "onboardingCompletedVersion";
    static constexpr std::string_view kRecommendedExclusionsAppliedKey =
        "recommendedExclusionsApplied";

    struct Hooks {
        std::function<void(const std::vector<DisabledApplication> &)> applyRecommendedApplications;
        std::function<void()> applyPrivacyDefaults;
        std::function<bool()> shouldConfirmEmptyFavorites;
        std::function<void()> didComplete;
    };

    // Reads the completed version and sets the step by the resume rule without writing anything.
    // Recommended applications still being looked up (none given) keep the exclusions step in the
    // flow until they arrive, so that a run left there resumes there.
    OnboardingState(UserDefaults &userDefaults, bool isAccessibilityTrusted,
                    std::optional<std::vector<DisabledApplication>> recommendedApplications,
                    Hooks hooks);
    OnboardingState(const OnboardingState &) = delete;
    OnboardingState &operator=(const OnboardingState &) = delete;

    [[nodiscard]] const Property<Step> &step() const { return step_; }
    [[nodiscard]] const Property<bool> &isAccessibilityTrusted() const {
        return isAccessibilityTrusted_;
    }
    [[nodiscard]] const Property<bool> &isShowingEmptyFavoritesNotice() const {
        return isShowingEmptyFavoritesNotice_;
    }
    [[nodiscard]] const Property<int> &welcomePresentationID() const {
        return welcomePresentationID_;
    }
    [[nodiscard]] const Property<std::int64_t> &completedVersion() const {
        return completedVersion_;
    }
    [[nodiscard]] OnboardingTutorial &tutorial() { return tutorial_; }
    [[nodiscard]] const OnboardingTutorial &tutorial() const { return tutorial_; }
    [[nodiscard]] const std::vector<DisabledApplication> &recommendedApplications() const {
        return recommendedApplications_;
    }
    // True until the looked-up applications arrived.
    [[nodiscard]] const Property<bool> &isLookingUpRecommendedApplications() const {
        return isLookingUpRecommendedApplications_;
    }
    [[nodiscard]] const std::vector<Step> &flow() const { return flow_; }
    // False at the access step without trust, and at the exclusions step while its applications
    // are still being looked up.
    [[nodiscard]] bool canAdvance() const;
    [[nodiscard]] bool hasStoredProgress() const;

    void setAccessibilityTrusted(bool trusted);
    // The lookup's answer: the flow is planned again, with the exclusions step only when there is
    // something to exclude. Standing on that step when it goes moves on to the next one.
    void setRecommendedApplications(std::vector<DisabledApplication> applications);
    // Before each showing of the window: the tutorial restarts, the notice goes, the step resumes.
    void resumeFirstRun();
    void goToStep(Step step);
    void advance();
    void goBack();
    void complete();
    // Each showing of the window raises it, so the welcome page replays its entrance.
    void raiseWelcomePresentationID() {
        welcomePresentationID_.set(welcomePresentationID_.value() + 1);
    }

private:
    [[nodiscard]] Step resumedStep() const;
    [[nodiscard]] std::optional<std::size_t> position(Step step) const;
    // A step that is not part of this run counts as after every step.
    [[nodiscard]] bool accessComesBefore(Step step) const;

    UserDefaults &userDefaults_;
    OnboardingTutorial tutorial_;
    std::vector<DisabledApplication> recommendedApplications_;
    Hooks hooks_;
    std::vector<Step> flow_;
    Property<Step> step_{Step::welcome};
    Property<bool> isAccessibilityTrusted_{false};
    Property<bool> isLookingUpRecommendedApplications_{false};
    Property<bool> isShowingEmptyFavoritesNotice_{false};
    Property<int> welcomePresentationID_{0};
    Property<std::int64_t> completedVersion_{0};
};

[[nodiscard]] std::string_view rawValue(OnboardingState::Step step);
[[nodiscard]] std::optional<OnboardingState::Step> parseOnboardingStep(std::string_view raw);
// Every step has an analytics step of the same raw value.
[[nodiscard]] AnalyticsOnboardingStep analyticsStep(OnboardingState::Step step);

// The footer's trailing button, chosen afresh on every redraw.
enum class OnboardingFooterButton { skipForNow, skipTutorial, continueButton };
[[nodiscard]] OnboardingFooterButton onboardingFooterButton(const OnboardingState &state,
                                                            bool hasFavorites);
// Only the footer's Continue is ever disabled: at the access step without trust.
[[nodiscard]] bool isOnboardingFooterButtonEnabled(const OnboardingState &state,
                                                   OnboardingFooterButton button);
// Welcome and success have pages of their own without a footer.
[[nodiscard]] bool showsOnboardingFooter(OnboardingState::Step step);

} // namespace tavlo
