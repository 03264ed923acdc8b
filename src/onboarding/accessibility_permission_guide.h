#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "foundation/main_queue.h"
#include "foundation/property.h"

namespace tavlo {

class AccessibilitySettingsOpening;
class Clock;
class DebugLog;

// What the guide panel tells the user to do.
enum class AccessibilityPermissionGuideInstructions {
    // Assistive technologies were switched on: desktop-wide, running applications may need a
    // restart.
    switchedOn,
    // The switch failed; the desktop's accessibility settings were opened instead.
    turnOnInSettings,
    // Neither worked: the panel says where the switch is.
    turnOnManually,
};

// The panel's observable model. Main thread.
class AccessibilityPermissionGuideModel {
public:
    Property<bool> showsTroubleshootingTip{false};
    Property<AccessibilityPermissionGuideInstructions> instructions{
        AccessibilityPermissionGuideInstructions::switchedOn};
};

// The guide panel as the session drives it. Main thread.
class AccessibilityPermissionGuidePresenting {
public:
    virtual ~AccessibilityPermissionGuidePresenting() = default;
    // Puts the panel on screen (the window manager places it); showing it again does nothing.
    virtual void show() = 0;
    virtual void hide() = 0;
    // For good; the session drops the panel afterwards.
    virtual void close() = 0;
};

// Helps the user turn on the desktop's assistive-technology support, which the program needs to see
// and edit other applications' text. `start` is the user's click: it switches the support on over
// the session bus, or opens the desktop's accessibility settings when that fails, and keeps a small
// panel up until the permission is granted, the user closes the panel, or the settings program that
// was opened quits (or never appears within 10 s). The session looks again a few times a second and
// at once on every trust change. Main thread.
class AccessibilityPermissionGuide {
public:
    static constexpr auto kTickInterval = std::chrono::milliseconds{250};
    static constexpr auto kSettingsWait = std::chrono::seconds{10};
    static constexpr auto kTroubleshootingTipDelay = std::chrono::seconds{12};

    enum class CloseReason { granted, dismissed, settingsClosed, settingsNeverOpened };

    struct Dependencies {
        std::function<bool()> isTrusted;
        AccessibilitySettingsOpening &settings;
        // The close action is what the panel's close button runs.
        std::function<std::unique_ptr<AccessibilityPermissionGuidePresenting>(
            AccessibilityPermissionGuideModel &, std::function<void()> close)>
            makePresenter;
        MainQueue &mainQueue;
        const Clock &clock;
        DebugLog &debugLog;
    };

    explicit AccessibilityPermissionGuide(Dependencies dependencies);
    ~AccessibilityPermissionGuide();
    AccessibilityPermissionGuide(const AccessibilityPermissionGuide &) = delete;
    AccessibilityPermissionGuide &operator=(const AccessibilityPermissionGuide &) = delete;

    // `onGranted` runs once when this request ends because the permission was granted; a second
    // start replaces it.
    void start(std::function<void()> onGranted = {});
    // The trust changed (a property change on the accessibility bus, or a poll).
    void trustChanged();
    [[nodiscard]] bool isActive() const { return session_ != nullptr; }
    [[nodiscard]] const AccessibilityPermissionGuideModel *model() const;

private:
    struct Session;

    [[nodiscard]] AccessibilityPermissionGuideInstructions request();
    void scheduleTick();
    void tick();
    void end(CloseReason reason);

    Dependencies deps_;
    std::unique_ptr<Session> session_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

[[nodiscard]] std::string_view rawValue(AccessibilityPermissionGuide::CloseReason reason);

} // namespace tavlo
