#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "accessibility/accessibility_permission_checking.h"
#include "accessibility/accessibility_trust_polling.h"
#include "debug_log/diagnostic_field_code.h"
#include "foundation/expected.h"
#include "foundation/property.h"
#include "input/event_tap_access_verifying.h"
#include "input/restart_managing.h"

namespace tavlo {

class DebugLog;
class MainQueue;

// How the program starts a fresh copy of itself and leaves. The defaults (process_relauncher.h)
// start a detached shell that waits briefly and then runs the executable path as its own argument.
struct RelaunchHooks {
    std::function<std::string()> executablePath;
    std::function<Expected<void, std::string>(const std::string &path)> launchDetached;
    // Writes the user defaults still waiting for their delayed save: the exit skips every
    // destructor that would.
    std::function<void()> writePendingDefaults;
    // Writes what the debug-log store holds and removes its running marker.
    std::function<void()> stopDebugLogStore;
    // Must not return in the program; tests record the status instead.
    std::function<void(int status)> exitProcess;
};

// The program's single verdict on whether it may read and drive other applications: the polled
// accessibility trust, unless a probe found that keyboard observation cannot be set up. It
// publishes the verdict, tells trust observers when it changes, records each change (and which
// condition of the poll failed), and carries the restart-needed state and the relaunch. Main
// thread; poll and probe answers hop there first.
class AppRestartManager final : public RestartManaging {
public:
    AppRestartManager(const AccessibilityPermissionChecking &permissionChecker,
                      AccessibilityTrustPolling &permissionPoller,
                      EventTapAccessVerifying *accessVerifier, MainQueue &mainQueue,
                      DebugLog &debugLog, RelaunchHooks relaunchHooks);
    ~AppRestartManager() override;
    AppRestartManager(const AppRestartManager &) = delete;
    AppRestartManager &operator=(const AppRestartManager &) = delete;

    [[nodiscard]] const Property<bool> &accessibilityTrusted() const {
        return isAccessibilityTrusted_;
    }
    [[nodiscard]] const Property<bool> &wasPermissionGranted() const {
        return wasPermissionGranted_;
    }
    [[nodiscard]] const Property<bool> &showRestartAlert() const { return showRestartAlert_; }
    [[nodiscard]] const Property<std::optional<std::string>> &restartReason() const {
        return restartReason_;
    }
    // Views clear the alert once shown.
    void setShowRestartAlert(bool show) { showRestartAlert_.set(show); }

    // Observers are called with the new verdict each time it changes; registering calls nothing.
    void addTrustObserver(const std::string &id, TrustObserver observer) override;
    void removeTrustObserver(const std::string &id) override;
    [[nodiscard]] std::size_t trustObserverCount() const { return trustObservers_.size(); }

    [[nodiscard]] int ticksSinceDeniedRecheck() const { return ticksSinceDeniedRecheck_; }

    [[nodiscard]] bool isAccessibilityTrusted() const override {
        return isAccessibilityTrusted_.value();
    }
    [[nodiscard]] bool isEventTapAccessDenied() const override { return isEventTapAccessDenied_; }

    // Asks the poller and the probe for immediate answers; they arrive through the usual handlers.
    void refreshTrust() override;
    // The keyboard observation could not be set up.
    void eventTapCreationFailed() override;
    void requestRestart(const std::string &reason) override;
    // Starts a fresh copy of the program and ends this one.
    void relaunchApplication();

    // The answers as they arrive on the main thread; public so the queue hop stays testable.
    void applyPolledTrust(bool trusted);
    // A poll's answer: a newly missing condition is recorded ("permissions.checkFailed", with the
    // condition's name) before the verdict is recomputed.
    void applyPolledAnswer(const TrustAnswer &answer);
    void applyAccessProbe(bool allowed);

private:
    void verifyEventTapAccess();
    // Records the condition an untrusted answer names, once for each change of it.
    void recordFailedCheck(const TrustAnswer &answer);
    // Recomputes the verdict; `evidence` names the cause (P1 poll, P2 probe, P3 failed hook).
    void applyTrust(DiagnosticFieldCode evidence);

    AccessibilityTrustPolling &permissionPoller_;
    EventTapAccessVerifying *accessVerifier_;
    DebugLog &debugLog_;
    RelaunchHooks relaunchHooks_;
    Property<bool> showRestartAlert_{false};
    Property<std::optional<std::string>> restartReason_;
    Property<bool> isAccessibilityTrusted_{false};
    Property<bool> wasPermissionGranted_{false};
    std::map<std::string, TrustObserver> trustObservers_;
    bool polledTrust_ = false;
    std::optional<TrustCheck> failedCheck_; // the condition the last poll found missing
    bool isEventTapAccessDenied_ = false;
    int ticksSinceDeniedRecheck_ = 0;
    // Late answers from the background queues find this expired once the manager is gone.
    // Read by the poller's handler on its queue: while access is denied every poll counts toward
    // the recheck, otherwise only an answer that differs from the last one is worth a trip to main.
    std::shared_ptr<std::atomic<bool>> everyPollCounts_ =
        std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace tavlo
