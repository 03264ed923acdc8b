#pragma once

#include "accessibility/accessibility_element.h"
#include "accessibility/accessibility_trust_managing.h"
#include "accessibility/focused_app_state.h"
#include "accessibility/focused_application.h"
#include "accessibility/focused_element_diagnostics.h"
#include "accessibility/focused_element_identity.h"
#include "accessibility/trigger_session_controlling.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavlo {

class AccessibilityPermissionChecking;
class AccessibilityPlatform;
class CursorPositionObserving;
class DebugLog;
class FocusPollScheduling;
class FocusedElementChangeObserving;
class FocusedElementProviding;
class TriggerAnchorResolving;
class TriggerTextObserver;
class Workspace;
struct DisabledApplication;

// The exclusion list as the tracker's menu toggle edits it; the composition root adapts the store.
class DisabledApplicationEditing {
public:
    virtual ~DisabledApplicationEditing() = default;
    virtual void add(const DisabledApplication &application) = 0;
    // Removes every entry with the application's bundle identifier.
    virtual void remove(const DisabledApplication &application) = 0;
};

// How the composition root and the app model hold the focus tracker.
class FocusTracking {
public:
    virtual ~FocusTracking() = default;
    [[nodiscard]] virtual FocusedAppState &state() = 0;
    // The restart manager whose trust verdict the tracker follows.
    [[nodiscard]] virtual AccessibilityTrustManaging &restartManager() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void refresh() = 0;
    // The tray toggle: `disabled` true excludes the application, false re-admits it.
    virtual void setApplication(const DisabledApplication &application, bool disabled) = 0;
};

// One refresh's result for the status.
struct FocusedAppSnapshot {
    std::string appName;
    std::optional<std::string> bundleIdentifier;
    std::string elementDescription;
    FocusedElementDiagnostics diagnostics;
};

// The one component that knows the frontmost application and the element holding keyboard focus in it.
// Once started it re-reads the focus right away, every 0.5 s, on each activation, on each focus-change
// notification and when trust returns; publishes the status; keeps the cursor and focus-change observers
// pointed at the current element; tells the trigger session about every change; records "focus.app",
// "focus.none" and "focus.element". Main thread.
class FocusTracker final : public FocusTracking {
public:
    struct Collaborators {
        AccessibilityTrustManaging &restartManager;
        DisabledApplicationEditing &disabledApplicationStore;
        const AccessibilityPermissionChecking &permissionChecker;
        FocusedElementProviding &focusedElementProvider;
        const TriggerTextObserver &textObserver;
        TriggerAnchorResolving &anchorResolver;
        TriggerSessionControlling &triggerSession;
        CursorPositionObserving &cursorObserver;
        FocusedElementChangeObserving &focusedElementChangeObserver;
        FocusPollScheduling &pollScheduler;
        Workspace &workspace;
        AccessibilityPlatform &platform;
        DebugLog &debugLog;
    };

    explicit FocusTracker(Collaborators collaborators);
    ~FocusTracker() override;
    FocusTracker(const FocusTracker &) = delete;
    FocusTracker &operator=(const FocusTracker &) = delete;

    [[nodiscard]] FocusedAppState &state() override { return state_; }
    [[nodiscard]] AccessibilityTrustManaging &restartManager() override { return c_.restartManager; }
    void start() override;
    void stop() override;
    void refresh() override;
    void setApplication(const DisabledApplication &application, bool disabled) override;

    // The trigger session's published state, copied into the status.
    void mirrorTriggerSessionState(bool isActive, const std::string &currentFilter);

    [[nodiscard]] bool hasStarted() const { return hasStarted_; }
    [[nodiscard]] bool isAccessibilityUnavailable() const { return isAccessibilityUnavailable_; }
    [[nodiscard]] const std::optional<FocusedElementIdentity> &lastFocusedIdentity() const {
        return lastFocusedIdentity_;
    }
    [[nodiscard]] const std::optional<std::string> &accessibilityTrustObserverID() const {
        return accessibilityTrustObserverID_;
    }

private:
    void accessibilityTrustChanged(bool trusted);
    void markAccessibilityUnavailable();
    void refreshFocus(const FocusedApplication &application);
    void recordApplicationIfChanged(const std::optional<std::string> &bundleIdentifier, std::int32_t processIdentifier);
    void apply(const FocusedAppSnapshot &snapshot);
    void forgetFocus();

    Collaborators c_;
    FocusedAppState state_;
    AccessibilityElementRef lastFocusedElement_;
    std::optional<FocusedElementIdentity> lastFocusedIdentity_;
    std::optional<std::string> accessibilityTrustObserverID_;
    bool isAccessibilityUnavailable_ = false;
    std::optional<std::string> lastRecordedApplication_;
    std::optional<std::string> lastRecordedMissingElement_;
    bool hasStarted_ = false;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace tavlo
