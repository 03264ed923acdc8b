#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "analytics/telemetry_consent_store.h"
#include "onboarding/accessibility_permission_guide.h"
#include "onboarding/onboarding_state.h"

namespace tavlo {

class AppRestartManager;
class Clock;
class DebugLog;
class DisabledApplicationStore;
class Executor;
class FavoriteEmojiStore;
class MainQueue;
class OnboardingWindows;
class TriggerSession;
class UserDefaults;

// The first run as the program drives it: the one onboarding state with its hooks wired to the
// stores, the permission guide (made on first use), and the window flows that show them. Main
// thread.
class OnboardingFlow {
public:
    struct Inputs {
        UserDefaults &userDefaults;
        DisabledApplicationStore &disabledApplications;
        FavoriteEmojiStore &favorites;
        MainQueue &mainQueue;
        const Clock &clock;
        DebugLog &debugLog;
        // The program's one consent store, shared with usage analytics and diagnostics.
        TelemetryConsentStore &consent;
        // Absent without a desktop.
        AppRestartManager *restartManager = nullptr;
        TriggerSession *triggerSession = nullptr;
        // Absent while they are still being looked up (see OnboardingState).
        std::optional<std::vector<DisabledApplication>> recommendedApplications;
        // Names a window the program cannot show ("app.windowUnavailable").
        std::function<void(std::string_view)> windowUnavailable;
        // Once, when the user finishes the onboarding.
        std::function<void()> completed;
    };

    explicit OnboardingFlow(Inputs inputs);
    ~OnboardingFlow();
    OnboardingFlow(const OnboardingFlow &) = delete;
    OnboardingFlow &operator=(const OnboardingFlow &) = delete;

    [[nodiscard]] OnboardingState &state() { return *state_; }
    [[nodiscard]] TelemetryConsentStore &consent() { return inputs_.consent; }
    [[nodiscard]] AccessibilityPermissionGuide *guide() { return guide_.get(); }
    void setWindows(OnboardingWindows *windows) { windows_ = windows; }

    // Trust, then the resume rule, then the window.
    void show();
    void present();
    // Whether the onboarding window is on screen; false before it exists.
    [[nodiscard]] bool isWindowVisible() const;
    void startPermissionGuide(std::function<void()> onGranted = {});
    void trustChanged(bool trusted);
    // The trigger session forgets typing from before the practice field and closes its picker.
    void prepareTutorialField();

private:
    [[nodiscard]] bool isTrusted() const;
    [[nodiscard]] bool shouldConfirmEmptyFavorites() const;

    Inputs inputs_;
    std::unique_ptr<OnboardingState> state_;
    OnboardingWindows *windows_ = nullptr;
    std::unique_ptr<AccessibilityPermissionGuide> guide_;
    Connection trustConnection_;
};

// The listed applications installed for this user, from the XDG application folders. Reads every
// desktop entry: any thread but the GUI one.
[[nodiscard]] std::vector<DisabledApplication> installedRecommendedApplications();
// What the onboarding's applications step offers. Once the onboarding was completed, nothing,
// answered at once without looking (the step can no longer be reached). Before, none is answered:
// `installed` runs on `worker` and its answer reaches `deliver` through the main queue.
[[nodiscard]] std::optional<std::vector<DisabledApplication>>
lookUpRecommendedApplications(const UserDefaults &userDefaults, Executor &worker,
                              MainQueue &mainQueue,
                              std::function<std::vector<DisabledApplication>()> installed,
                              std::function<void(std::vector<DisabledApplication>)> deliver);

} // namespace tavlo
