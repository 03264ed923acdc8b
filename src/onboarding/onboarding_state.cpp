/*
 * Holds the first-run onboarding as a position in a list of steps, flow_, which is planned again
 * when the recommended applications arrive. advance() and goBack() look up the current step there
 * and pass its neighbour to goToStep(), which resets the tutorial and the notice and stores the
 * step's name. The constructor and resumeFirstRun() go the other way: they read the stored name
 * through resumedStep() and write nothing. Accessibility trust limits both paths, holding the run
 * at the access step until it is given. complete() replaces the stored step with a completed
 * version.
 */
#include "onboarding/onboarding_state.h"

#include <algorithm>
#include <array>
#include <utility>

#include "foundation/user_defaults.h"

namespace tavlo {

using Step = OnboardingState::Step;

namespace {

// These names are stored, so renaming one makes an older stored value unreadable and that run
// resumes at welcome.
constexpr std::array<std::pair<Step, std::string_view>, 10> kStepNames{{
    {Step::welcome, "welcome"},
    {Step::introduction, "introduction"},
    {Step::triggerCharacter, "triggerCharacter"},
    {Step::skinTone, "skinTone"},
    {Step::favorites, "favorites"},
    {Step::access, "access"},
    {Step::appExclusions, "appExclusions"},
    {Step::privacy, "privacy"},
    // Stored and reported under the name of the analytics step.
    {Step::tutorial, "tryIt"},
    {Step::success, "success"},
}};

std::vector<Step> makeFlow(bool hasRecommendedApplications) {
    std::vector<Step> flow{Step::welcome,  Step::introduction, Step::triggerCharacter,
                           Step::skinTone, Step::favorites,    Step::access};
    if (hasRecommendedApplications) {
        flow.push_back(Step::appExclusions);
    }
    flow.insert(flow.end(), {Step::privacy, Step::tutorial, Step::success});
    return flow;
}

} // namespace

std::string_view rawValue(Step step) {
    for (const auto &[candidate, name] : kStepNames) {
        if (candidate == step) {
            return name;
        }
    }
    return "welcome";
}

std::optional<Step> parseOnboardingStep(std::string_view raw) {
    for (const auto &[step, name] : kStepNames) {
        if (name == raw) {
            return step;
        }
    }
    return std::nullopt;
}

// Joins the two enums by name, so tutorial is found as "tryIt". A name without a match reports
// welcome.
AnalyticsOnboardingStep analyticsStep(Step step) {
    const auto name = rawValue(step);
    for (const auto &[analytics, analyticsName] : kAnalyticsOnboardingStepNames) {
        if (analyticsName == name) {
            return analytics;
        }
    }
    return AnalyticsOnboardingStep::welcome;
}

// No list and an empty list differ: without a list the exclusions step stays and the lookup counts
// as running, while an empty list drops the step. The list is copied, not moved, because later
// initialisers still read the parameter.
OnboardingState::OnboardingState(
    UserDefaults &userDefaults, bool isAccessibilityTrusted,
    std::optional<std::vector<DisabledApplication>> recommendedApplications, Hooks hooks)
    : userDefaults_(userDefaults), recommendedApplications_(recommendedApplications.value_or(
                                       std::vector<DisabledApplication>{})),
      hooks_(std::move(hooks)),
      flow_(makeFlow(!recommendedApplications || !recommendedApplications->empty())),
      isAccessibilityTrusted_(isAccessibilityTrusted),
      isLookingUpRecommendedApplications_(!recommendedApplications.has_value()),
      completedVersion_(userDefaults_.integer(kCompletedVersionKey).value_or(0)) {
    // Needs flow_ and the trust flag, so it runs after the initialisers.
    step_.set(resumedStep());
}

void OnboardingState::setRecommendedApplications(std::vector<DisabledApplication> applications) {
    // The old order is kept because the new flow may lack the step the user stands on, leaving no
    // position to move on from.
    const auto previousFlow = flow_;
    recommendedApplications_ = std::move(applications);
    flow_ = makeFlow(!recommendedApplications_.empty());
    if (step_.value() == Step::appExclusions && !position(Step::appExclusions)) {
        const auto at = std::find(previousFlow.begin(), previousFlow.end(), Step::appExclusions);
        // Cleared before the step changes, so whatever reacts to the new step already finds the
        // lookup finished.
        isLookingUpRecommendedApplications_.set(false);
        goToStep(*(at + 1));
        return;
    }
    isLookingUpRecommendedApplications_.set(false);
}

std::optional<std::size_t> OnboardingState::position(Step step) const {
    const auto found = std::find(flow_.begin(), flow_.end(), step);
    if (found == flow_.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - flow_.begin());
}

bool OnboardingState::accessComesBefore(Step step) const {
    const auto access = position(Step::access);
    const auto candidate = position(step);
    // With access at index 5, privacy gives true, while favorites (4) and access itself give
    // false.
    return access && (!candidate || *access < *candidate);
}

Step OnboardingState::resumedStep() const {
    auto candidate = Step::welcome;
    if (const auto stored = userDefaults_.string(kStepKey)) {
        candidate = parseOnboardingStep(*stored).value_or(Step::welcome);
    }
    // Success is not resumed directly; the run returns to the tutorial and reaches the last page
    // by advancing again.
    if (candidate == Step::success) {
        candidate = Step::tutorial;
    }
    // Checked before trust, so a stored exclusions step that this run lacks leads to welcome, not
    // to access.
    if (!position(candidate)) {
        candidate = Step::welcome;
    }
    if (!isAccessibilityTrusted_.value() && accessComesBefore(candidate)) {
        candidate = Step::access;
    }
    return candidate;
}

bool OnboardingState::canAdvance() const {
    const auto step = step_.value();
    return !(step == Step::access && !isAccessibilityTrusted_.value()) &&
           !(step == Step::appExclusions && isLookingUpRecommendedApplications_.value());
}

// Only the presence of the keys counts. It stays true after complete(), which removes the step but
// stores the version.
bool OnboardingState::hasStoredProgress() const {
    return userDefaults_.value(kCompletedVersionKey).has_value() ||
           userDefaults_.value(kStepKey).has_value();
}

void OnboardingState::setAccessibilityTrusted(bool trusted) {
    isAccessibilityTrusted_.set(trusted);
    // Gaining trust never moves the step; losing it past the access step goes back there.
    if (!trusted && step_.value() != Step::success && accessComesBefore(step_.value())) {
        goToStep(Step::access);
    }
}

void OnboardingState::resumeFirstRun() {
    tutorial_.reset();
    isShowingEmptyFavoritesNotice_.set(false);
    step_.set(resumedStep());
}

// Checks neither canAdvance() nor flow_; that is left to the callers.
void OnboardingState::goToStep(Step step) {
    step_.set(step);
    tutorial_.reset();
    isShowingEmptyFavoritesNotice_.set(false);
    userDefaults_.set(kStepKey, std::string(rawValue(step)));
    // Runs on each arrival at privacy, also when going back from the tutorial. An unset hook is
    // skipped, as calling an empty std::function throws.
    if (step == Step::privacy && hooks_.applyPrivacyDefaults) {
        hooks_.applyPrivacyDefaults();
    }
}

void OnboardingState::advance() {
    const auto current = step_.value();
    if (!canAdvance() || current == Step::success) {
        return;
    }
    // The first call only shows the notice; a second finds it showing and passes. goToStep()
    // clears it, so coming back to favorites can ask again.
    if (current == Step::favorites && !isShowingEmptyFavoritesNotice_.value() &&
        hooks_.shouldConfirmEmptyFavorites && hooks_.shouldConfirmEmptyFavorites()) {
        isShowingEmptyFavoritesNotice_.set(true);
        return;
    }
    if (current == Step::appExclusions) {
        if (hooks_.applyRecommendedApplications) {
            hooks_.applyRecommendedApplications(recommendedApplications_);
        }
        // Set only when the user advances from this step, not when setRecommendedApplications()
        // moves the run past it.
        userDefaults_.set(kRecommendedExclusionsAppliedKey, true);
    }
    const auto at = position(current);
    if (!at || *at + 1 >= flow_.size()) {
        return;
    }
    goToStep(flow_[*at + 1]);
}

void OnboardingState::goBack() {
    const auto at = position(step_.value());
    // The index is unsigned, so the test for 0 keeps welcome from wrapping round to a huge index.
    if (at && *at > 0) {
        goToStep(flow_[*at - 1]);
    }
}

void OnboardingState::complete() {
    if (step_.value() != Step::success || completedVersion_.value() >= 1) {
        return;
    }
    completedVersion_.set(1);
    userDefaults_.set(kCompletedVersionKey, std::int64_t{1});
    // Without a stored step, the next resumeFirstRun() starts at welcome.
    userDefaults_.remove(kStepKey);
    // Called last, so the hook finds the completion already stored.
    if (hooks_.didComplete) {
        hooks_.didComplete();
    }
}

OnboardingFooterButton onboardingFooterButton(const OnboardingState &state, bool hasFavorites) {
    const auto step = state.step().value();
    if (step == Step::favorites && !hasFavorites) {
        return OnboardingFooterButton::skipForNow;
    }
    if (step == Step::tutorial &&
        state.tutorial().stage().value() != OnboardingTutorial::Stage::complete) {
        return OnboardingFooterButton::skipTutorial;
    }
    return OnboardingFooterButton::continueButton;
}

bool isOnboardingFooterButtonEnabled(const OnboardingState &state, OnboardingFooterButton button) {
    // The skip buttons stay enabled whatever canAdvance() says.
    return button != OnboardingFooterButton::continueButton || state.canAdvance();
}

bool showsOnboardingFooter(Step step) { return step != Step::welcome && step != Step::success; }

} // namespace tavlo
