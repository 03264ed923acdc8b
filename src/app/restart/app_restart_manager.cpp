/*
 * Merges two kinds of evidence into one verdict: trust holds when the polled answer says so and no
 * event tap denial is known. Poller and verifier answers are posted to the main queue, update
 * their flag there and go through applyTrust, which publishes the verdict and tells observers when
 * it changed; eventTapCreationFailed joins the same path directly. Restarting is separate:
 * requestRestart only raises the alert, and relaunchApplication starts the new process and ends
 * this one.
 */
#include "app/restart/app_restart_manager.h"

#include "debug_log/debug_log.h"
#include "debug_log/diagnostic_field_code.h"
#include "foundation/main_queue.h"

namespace tavlo {

namespace {
// Counted in trusted poll answers received while the tap is denied, not in seconds.
constexpr int kDeniedRecheckEveryTicks = 5;
std::string boolText(bool value) { return value ? "true" : "false"; }
} // namespace

AppRestartManager::AppRestartManager(const AccessibilityPermissionChecking &permissionChecker,
                                     AccessibilityTrustPolling &permissionPoller,
                                     EventTapAccessVerifying *accessVerifier, MainQueue &mainQueue,
                                     DebugLog &debugLog, RelaunchHooks relaunchHooks)
    : permissionPoller_(permissionPoller), accessVerifier_(accessVerifier), debugLog_(debugLog),
      relaunchHooks_(std::move(relaunchHooks)) {
    // Asked directly, so both signals hold a real answer before polling starts. Setting both also
    // means that a first poll with the same answer is not taken for a change.
    const auto first = permissionChecker.checkTrust();
    polledTrust_ = first.trusted;
    isAccessibilityTrusted_.set(polledTrust_);
    wasPermissionGranted_.set(polledTrust_);
    debugLog_.record("permissions.accessibility", DebugEvent::Level::info,
                     {{"granted", boolText(polledTrust_)}});
    recordFailedCheck(first);

    // A posted task may run after this object is gone. Each task checks this pointer before
    // touching `this`, which works because the destructor resets lifetime_.
    const std::weak_ptr<int> alive = lifetime_;
    // The last forwarded answer lives outside the handler: a poller may call a copy of the handler
    // each time, and an answer kept in the copy would be lost with it (a return to trust would then
    // look like the start's answer and never be forwarded). Handlers never overlap, so it needs no
    // lock.
    auto lastForwarded = std::make_shared<TrustAnswer>(first);
    permissionPoller_.start([this, alive, &mainQueue, everyPollCounts = everyPollCounts_,
                             lastForwarded](const TrustAnswer &answer) {
        // Unchanged answers are dropped before they reach the main queue, except during a denial,
        // when applyPolledAnswer needs the repeats to count ticks.
        if (answer == *lastForwarded && !everyPollCounts->load()) {
            return;
        }
        *lastForwarded = answer;
        mainQueue.post([this, alive, answer] {
            if (!alive.expired()) {
                applyPolledAnswer(answer);
            }
        });
    });
    if (accessVerifier_) {
        accessVerifier_->start([this, alive, &mainQueue](bool allowed) {
            mainQueue.post([this, alive, allowed] {
                if (!alive.expired()) {
                    applyAccessProbe(allowed);
                }
            });
        });
    }
}

AppRestartManager::~AppRestartManager() {
    // Comes before the stops, so tasks already queued do nothing.
    lifetime_.reset();
    permissionPoller_.stop();
    if (accessVerifier_) {
        accessVerifier_->stop();
    }
}

// A second observer with the same id replaces the first. Registering does not report the current
// verdict; only later changes are told.
void AppRestartManager::addTrustObserver(const std::string &id, TrustObserver observer) {
    trustObservers_[id] = std::move(observer);
}

void AppRestartManager::removeTrustObserver(const std::string &id) { trustObservers_.erase(id); }

// Both answers come back through the handlers set in the constructor.
void AppRestartManager::refreshTrust() {
    permissionPoller_.pollNow();
    verifyEventTapAccess();
}

void AppRestartManager::verifyEventTapAccess() {
    if (accessVerifier_) {
        accessVerifier_->verify();
    }
}

void AppRestartManager::applyPolledTrust(bool trusted) {
    // Carries no failed check, so it also clears the remembered one.
    applyPolledAnswer(TrustAnswer{trusted, std::nullopt});
}

void AppRestartManager::recordFailedCheck(const TrustAnswer &answer) {
    const auto failed = answer.trusted ? std::nullopt : answer.failed;
    // Logs a failing check once until another one fails. A trusted answer clears the memory, so
    // the same failure is logged again after trust was regained.
    if (failed && failed != failedCheck_) {
        debugLog_.record("permissions.checkFailed", DebugEvent::Level::info,
                         {{"check", std::string(trustCheckName(*failed))}});
    }
    failedCheck_ = failed;
}

void AppRestartManager::applyPolledAnswer(const TrustAnswer &answer) {
    recordFailedCheck(answer);
    const bool trusted = answer.trusted;
    const bool previous = polledTrust_;
    polledTrust_ = trusted;
    if (trusted) {
        // Only a change from untrusted to trusted lifts the denial; repeated trusted answers do
        // not.
        if (!previous) {
            // Granting trust again clears an old denial before the verdict is recomputed.
            isEventTapAccessDenied_ = false;
        } else if (isEventTapAccessDenied_) {
            // Trusted answers one to four only count; the fifth resets the counter and asks the
            // verifier again, whose positive answer can lift the denial.
            if (++ticksSinceDeniedRecheck_ >= kDeniedRecheckEveryTicks) {
                ticksSinceDeniedRecheck_ = 0;
                verifyEventTapAccess();
            }
        }
    }
    applyTrust(DiagnosticFieldCode::P1);
}

void AppRestartManager::applyAccessProbe(bool allowed) {
    // The two flags have opposite meanings, so unequal values agree: allowed while not denied
    // changes nothing, but allowed while denied goes on and lifts the denial.
    if (allowed != isEventTapAccessDenied_) {
        return; // the answer agrees with what is known: no event, no recomputation
    }
    isEventTapAccessDenied_ = !allowed;
    ticksSinceDeniedRecheck_ = 0;
    debugLog_.record("permissions.verified",
                     allowed ? DebugEvent::Level::info : DebugEvent::Level::warning,
                     {{"allowed", boolText(allowed)},
                      {"evidence", std::string(rawValue(DiagnosticFieldCode::P2))}});
    applyTrust(DiagnosticFieldCode::P2);
}

// Takes a failed tap as proof of denial without asking the verifier. Further failures during the
// same denial are ignored, so they neither log nor reset the tick count.
void AppRestartManager::eventTapCreationFailed() {
    if (isEventTapAccessDenied_) {
        return;
    }
    isEventTapAccessDenied_ = true;
    ticksSinceDeniedRecheck_ = 0;
    debugLog_.record(
        "permissions.verified", DebugEvent::Level::warning,
        {{"allowed", "false"}, {"evidence", std::string(rawValue(DiagnosticFieldCode::P3))}});
    applyTrust(DiagnosticFieldCode::P3);
}

void AppRestartManager::applyTrust(DiagnosticFieldCode evidence) {
    // Tells the poll handler whether to forward repeats, and must follow each change of the denial
    // for the rechecks to start and stop.
    everyPollCounts_->store(isEventTapAccessDenied_);
    const bool verdict = polledTrust_ && !isEventTapAccessDenied_;
    isAccessibilityTrusted_.set(verdict);
    // wasPermissionGranted_ still holds the previous verdict here and is updated only after the
    // observers ran, while isAccessibilityTrusted_ already shows them the new one.
    if (verdict != wasPermissionGranted_.value()) {
        debugLog_.record(
            "permissions.accessibility",
            verdict ? DebugEvent::Level::info : DebugEvent::Level::warning,
            {{"granted", boolText(verdict)}, {"evidence", std::string(rawValue(evidence))}});
        // A copy, so an observer may unregister itself or others while being told.
        const auto observers = trustObservers_;
        for (const auto &[id, observer] : observers) {
            if (observer) {
                observer(verdict);
            }
        }
    }
    wasPermissionGranted_.set(verdict);
}

void AppRestartManager::requestRestart(const std::string &reason) {
    debugLog_.record("app.restartRequested", DebugEvent::Level::info, {{"reason", reason}});
    // The reason is set before the alert is raised, so whoever reacts to the alert finds it in
    // place.
    restartReason_.set(reason);
    showRestartAlert_.set(true);
}

// The steps run in a fixed order, and hooks that are not set are skipped. A missing launcher is
// treated like a failed launch: the error is logged and the remaining steps still run.
void AppRestartManager::relaunchApplication() {
    const auto path =
        relaunchHooks_.executablePath ? relaunchHooks_.executablePath() : std::string();
    const auto launched =
        relaunchHooks_.launchDetached
            ? relaunchHooks_.launchDetached(path)
            : Expected<void, std::string>(makeUnexpected(std::string("no launcher")));
    if (!launched) {
        debugLog_.record("app.restartFailed", DebugEvent::Level::error,
                         {{"error", launched.error()}});
    }
    // Must come before the exit, or defaults still waiting to be written could be lost.
    if (relaunchHooks_.writePendingDefaults) {
        relaunchHooks_.writePendingDefaults();
    }
    debugLog_.record("app.terminate");
    // Stopped only after the last record, so that "app.terminate" is handed over first.
    if (relaunchHooks_.stopDebugLogStore) {
        relaunchHooks_.stopDebugLogStore();
    }
    if (relaunchHooks_.exitProcess) {
        relaunchHooks_.exitProcess(0);
    }
}

} // namespace tavlo
