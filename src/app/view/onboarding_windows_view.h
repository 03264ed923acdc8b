#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include <QPointer>

#include "app/onboarding_windows.h"
#include "foundation/property.h"
#include "platform/linux/dbus/assistive_technology_status_watcher.h"
#include "platform/linux/dbus/system_accessibility_permission_checker.h"
#include "platform/linux/dbus/system_accessibility_settings.h"
#include "ui_kit/launch_at_login_controller.h"

namespace tavlo {

class AppModel;
class EmojiGlyphCache;
class LaunchAtLoginServicing;
class MainQueue;
class MotionPreference;
class NotificationHub;
class OnboardingTutorialCompletionSound;
class OnboardingWindow;

// The first run's windows on this desktop: the onboarding window (made on first use and kept), the
// permission guide's panel, the desktop's accessibility settings, and the bus watch that reads
// trust again as soon as assistive technologies are switched. Main thread.
class QtOnboardingWindows final : public OnboardingWindows {
public:
    QtOnboardingWindows(AppModel &model, NotificationHub &hub, MainQueue &mainQueue,
                        LaunchAtLoginServicing *launchAtLogin, MotionPreference &motion,
                        const std::optional<std::filesystem::path> &resourceDirectory = {});
    ~QtOnboardingWindows() override;

    void showOnboarding() override;
    void presentOnboarding() override;
    [[nodiscard]] bool isOnboardingVisible() const override;
    [[nodiscard]] AccessibilitySettingsOpening &accessibilitySettings() override {
        return settings_;
    }
    [[nodiscard]] std::unique_ptr<AccessibilityPermissionGuidePresenting>
    makeGuidePanel(AccessibilityPermissionGuideModel &model, std::function<void()> close) override;

private:
    OnboardingWindow &window();

    AppModel &model_;
    NotificationHub &hub_;
    MainQueue &mainQueue_;
    MotionPreference &motion_;
    std::optional<LaunchAtLoginController> launchAtLogin_;
    SystemAccessibilityPermissionChecker checker_;
    SystemAccessibilitySettings settings_{checker_};
    AssistiveTechnologyStatusWatcher statusWatcher_;
    // Stand-ins while there is no desktop to be trusted by.
    Property<bool> untrusted_{false};
    Property<bool> noRestart_{false};
    // The skin-tone examples' glyphs; declared before the window that draws them.
    std::unique_ptr<EmojiGlyphCache> glyphs_;
    // The tutorial's chime, kept for the rest of the run; absent without a resources folder.
    std::unique_ptr<OnboardingTutorialCompletionSound> completionSound_;
    std::unique_ptr<OnboardingWindow> window_;
};

} // namespace tavlo
