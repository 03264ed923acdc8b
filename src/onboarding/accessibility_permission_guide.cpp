/*
 * Runs one guide session at a time: start() asks for the permission, opens a panel and enters a
 * polling loop. A tick() either ends the session or shows the panel and posts the next tick
 * through scheduleTick(). The panel's close action and the ticks both finish in end(), which
 * empties session_, so a null session_ means no guide is active. Both callbacks hold a weak
 * reference to alive_ and do nothing once the guide is destroyed.
 */
#include "onboarding/accessibility_permission_guide.h"

#include <utility>

#include "debug_log/debug_log.h"
#include "foundation/clock.h"
#include "onboarding/accessibility_settings_opening.h"

namespace tavlo {

using Instructions = AccessibilityPermissionGuideInstructions;

// The presenter is built with a reference to `model`, so `model` is declared before it and
// outlives it on destruction.
struct AccessibilityPermissionGuide::Session {
    AccessibilityPermissionGuideModel model;
    std::unique_ptr<AccessibilityPermissionGuidePresenting> presenter;
    ScheduledTask nextTick;
    MonotonicTime requestedAt;
    std::function<void()> onGranted;
    // Only a settings program we opened can close or fail to appear.
    bool openedSettings = false;
    bool hasSeenSettings = false;
    std::optional<MonotonicTime> firstShownAt;
};

std::string_view rawValue(AccessibilityPermissionGuide::CloseReason reason) {
    switch (reason) {
    case AccessibilityPermissionGuide::CloseReason::granted:
        return "granted";
    case AccessibilityPermissionGuide::CloseReason::dismissed:
        return "dismissed";
    case AccessibilityPermissionGuide::CloseReason::settingsClosed:
        return "settingsClosed";
    case AccessibilityPermissionGuide::CloseReason::settingsNeverOpened:
        return "settingsNeverOpened";
    }
    // Reached only by a value outside the enumerators.
    return "dismissed";
}

AccessibilityPermissionGuide::AccessibilityPermissionGuide(Dependencies dependencies)
    : deps_(std::move(dependencies)) {}

AccessibilityPermissionGuide::~AccessibilityPermissionGuide() {
    // Closes the panel without going through end(), so no close event is logged and onGranted does
    // not run.
    if (session_ && session_->presenter) {
        session_->presenter->close();
    }
}

// Null when no session runs; otherwise the pointer is valid only until that session ends.
const AccessibilityPermissionGuideModel *AccessibilityPermissionGuide::model() const {
    return session_ ? &session_->model : nullptr;
}

Instructions AccessibilityPermissionGuide::request() {
    // Success here is not yet the permission: the session still waits for isTrusted(). Settings
    // are opened only when the switch fails.
    if (deps_.settings.enableAssistiveTechnologies()) {
        return Instructions::switchedOn;
    }
    return deps_.settings.openSettings() ? Instructions::turnOnInSettings
                                         : Instructions::turnOnManually;
}

void AccessibilityPermissionGuide::start(std::function<void()> onGranted) {
    // With the permission already there, no panel opens and onGranted is dropped without running.
    if (deps_.isTrusted()) {
        return;
    }
    const auto instructions = request();
    const auto now = deps_.clock.uptime();
    // A second start keeps the panel and firstShownAt, so the tip delay does not restart, while
    // the wait for settings counts from the new request.
    if (session_) {
        session_->requestedAt = now;
        session_->onGranted = std::move(onGranted);
        session_->openedSettings = instructions == Instructions::turnOnInSettings;
        session_->model.instructions.set(instructions);
        tick();
        return;
    }
    auto session = std::make_unique<Session>();
    session->model.instructions.set(instructions);
    session->requestedAt = now;
    session->onGranted = std::move(onGranted);
    session->openedSettings = instructions == Instructions::turnOnInSettings;
    session->presenter =
        deps_.makePresenter(session->model, [this, alive = std::weak_ptr<int>(alive_)] {
            if (!alive.expired()) {
                end(CloseReason::dismissed);
            }
        });
    // Moving the pointer leaves the Session at its address, so the presenter's model reference
    // stays valid.
    session_ = std::move(session);
    deps_.debugLog.record("permissions.guide", DebugEvent::Level::info, {{"event", "open"}});
    tick();
}

void AccessibilityPermissionGuide::trustChanged() {
    if (session_) {
        tick();
    }
}

void AccessibilityPermissionGuide::scheduleTick() {
    if (!session_) {
        return;
    }
    session_->nextTick =
        deps_.mainQueue.postAfter(kTickInterval, [this, alive = std::weak_ptr<int>(alive_)] {
            if (!alive.expired()) {
                tick();
            }
        });
}

void AccessibilityPermissionGuide::tick() {
    if (!session_) {
        return;
    }
    if (deps_.isTrusted()) {
        end(CloseReason::granted);
        return;
    }
    const auto now = deps_.clock.uptime();
    auto &session = *session_;
    if (session.openedSettings) {
        if (deps_.settings.isSettingsRunning()) {
            session.hasSeenSettings = true;
        } else if (session.hasSeenSettings) {
            // end() destroys the object `session` refers to, so nothing may touch it afterwards.
            end(CloseReason::settingsClosed);
            return;
        } else if (now - session.requestedAt >= kSettingsWait) {
            // Requested at 100 s and never seen running, the settings program is given up at the
            // first tick at or after 110 s.
            end(CloseReason::settingsNeverOpened);
            return;
        }
    }
    session.presenter->show();
    if (!session.firstShownAt) {
        session.firstShownAt = now;
    }
    if (now - *session.firstShownAt >= kTroubleshootingTipDelay) {
        session.model.showsTroubleshootingTip.set(true);
    }
    scheduleTick();
}

void AccessibilityPermissionGuide::end(CloseReason reason) {
    if (!session_) {
        return;
    }
    // Cleared first, so a tick or a second close that comes later finds nothing to end.
    auto session = std::move(session_);
    session->nextTick.cancel();
    session->presenter->close();
    deps_.debugLog.record("permissions.guide", DebugEvent::Level::info,
                          {{"event", "close"}, {"reason", std::string(rawValue(reason))}});
    // Runs last, when the panel is closed and session_ is empty, so the callback sees an inactive
    // guide and may call start() again.
    if (reason == CloseReason::granted && session->onGranted) {
        session->onGranted();
    }
}

} // namespace tavlo
