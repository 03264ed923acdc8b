/*
 * Connects the first-run state to the stores, the trust signal and the windows. The constructor
 * builds the state with hooks that call back into this object, then subscribes to trust changes,
 * which trustChanged passes to the state and to the guide if there is one. Showing or guiding
 * needs setWindows first; until then the call only reports the window's name through
 * windowUnavailable. The two free functions find the applications to offer, with the slow scan
 * kept off the main thread.
 */
#include "app/onboarding_flow.h"

#include <cstdlib>
#include <utility>

#include "app/onboarding_windows.h"
#include "app/restart/app_restart_manager.h"
#include "foundation/executor.h"
#include "foundation/main_queue.h"
#include "input/trigger_session.h"
#include "onboarding/recommended_applications.h"
#include "personal/disabled_application_store.h"
#include "personal/empty_search_behavior.h"
#include "personal/favorite_emoji_store.h"

namespace tavlo {

std::vector<DisabledApplication> installedRecommendedApplications() {
    const auto directories = applicationDirectories(
        std::getenv("XDG_DATA_HOME"), std::getenv("XDG_DATA_DIRS"), std::getenv("HOME"));
    // An unset PATH is a null pointer, which can't be turned into a string, so it is passed as
    // empty text.
    const char *path = std::getenv("PATH");
    return loadRecommendedApplications(directories, path != nullptr ? path : "");
}

std::optional<std::vector<DisabledApplication>>
lookUpRecommendedApplications(const UserDefaults &userDefaults, Executor &worker,
                              MainQueue &mainQueue,
                              std::function<std::vector<DisabledApplication>()> installed,
                              std::function<void(std::vector<DisabledApplication>)> deliver) {
    // A missing key counts as version 0 and leads to the lookup; 1 or more skips it.
    if (userDefaults.integer(OnboardingState::kCompletedVersionKey).value_or(0) >= 1) {
        return std::vector<DisabledApplication>{};
    }
    // The worker task holds mainQueue by reference, so the queue must outlive it. `deliver` is
    // only carried through the worker and called on the main queue.
    worker.execute(
        [&mainQueue, installed = std::move(installed), deliver = std::move(deliver)]() mutable {
            auto found = installed();
            mainQueue.post([deliver = std::move(deliver), found = std::move(found)]() mutable {
                deliver(std::move(found));
            });
        });
    return std::nullopt;
}

OnboardingFlow::OnboardingFlow(Inputs inputs)
    : inputs_(std::move(inputs)) {
    // The hooks capture `this`, which stays valid because the flow can be neither copied nor moved
    // and owns the state that holds them.
    OnboardingState::Hooks hooks{
        [this](const std::vector<DisabledApplication> &applications) {
            // Only what the loader found installed, and only when the user leaves the step forward.
            inputs_.disabledApplications.add(applications, AnalyticsSource::onboarding);
        },
        [this] { inputs_.consent.applyPrivacyDefaults(); },
        [this] { return shouldConfirmEmptyFavorites(); },
        [this] {
            if (inputs_.completed) {
                inputs_.completed();
            }
        }};
    // Moves the recommended applications out of inputs_, so they must not be read from there
    // afterwards.
    state_ = std::make_unique<OnboardingState>(inputs_.userDefaults, isTrusted(),
                                               std::move(inputs_.recommendedApplications),
                                               std::move(hooks));
    // Every change of trust, both ways: losing it past the access step goes back there.
    if (inputs_.restartManager != nullptr) {
        // Subscribes only once state_ exists, because trustChanged uses it at once.
        // trustConnection_ is the last member and so is destroyed before guide_ and state_.
        trustConnection_ = inputs_.restartManager->accessibilityTrusted().observe(
            [this](bool trusted) { trustChanged(trusted); });
    }
}

OnboardingFlow::~OnboardingFlow() = default;

bool OnboardingFlow::isTrusted() const {
    return inputs_.restartManager != nullptr && inputs_.restartManager->isAccessibilityTrusted();
}

// True when there are no favorites and an empty search would show them. An unset or unreadable
// setting counts as favorites, so only a stored value that parses to another behavior avoids the
// question.
bool OnboardingFlow::shouldConfirmEmptyFavorites() const {
    if (!inputs_.favorites.favorites().value().empty()) {
        return false;
    }
    const auto stored = inputs_.userDefaults.string(kEmptySearchBehaviorKey);
    const auto behavior = stored ? parseEmptySearchBehavior(*stored) : std::nullopt;
    return !behavior || *behavior == EmptySearchBehavior::favorites;
}

void OnboardingFlow::show() {
    // The state is brought up to date before the window check, so it advances even when no window
    // can be shown.
    state_->setAccessibilityTrusted(isTrusted());
    state_->resumeFirstRun();
    if (windows_ == nullptr) {
        inputs_.windowUnavailable("onboarding");
        return;
    }
    windows_->showOnboarding();
}

void OnboardingFlow::present() {
    if (windows_ == nullptr) {
        inputs_.windowUnavailable("onboarding");
        return;
    }
    windows_->presentOnboarding();
}

bool OnboardingFlow::isWindowVisible() const {
    return windows_ != nullptr && windows_->isOnboardingVisible();
}

void OnboardingFlow::startPermissionGuide(std::function<void()> onGranted) {
    // Asks for a fresh trust answer before anything else, even if no guide can be shown.
    if (inputs_.restartManager != nullptr) {
        inputs_.restartManager->refreshTrust();
    }
    if (windows_ == nullptr) {
        inputs_.windowUnavailable("accessibilityPermissionGuide");
        return;
    }
    // Later calls reuse this guide. It keeps the windows pointer taken here, so those windows must
    // outlive it.
    if (!guide_) {
        auto *windows = windows_;
        guide_ = std::make_unique<AccessibilityPermissionGuide>(
            AccessibilityPermissionGuide::Dependencies{
                [this] { return isTrusted(); }, windows->accessibilitySettings(),
                [windows](AccessibilityPermissionGuideModel &model, std::function<void()> close) {
                    return windows->makeGuidePanel(model, std::move(close));
                },
                inputs_.mainQueue, inputs_.clock, inputs_.debugLog});
    }
    guide_->start(std::move(onGranted));
}

void OnboardingFlow::trustChanged(bool trusted) {
    state_->setAccessibilityTrusted(trusted);
    if (guide_) {
        // The guide is told without a value; it was given isTrusted to ask for itself.
        guide_->trustChanged();
    }
}

void OnboardingFlow::prepareTutorialField() {
    if (inputs_.triggerSession != nullptr) {
        inputs_.triggerSession->dismiss();
    }
}

} // namespace tavlo
