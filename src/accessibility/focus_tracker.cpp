/*
 * Turns the frontmost application into a focused element and passes the result to the status, the
 * observers and the trigger session. Polls and trust changes lead to refresh(), which picks the
 * application; refreshFocus() then checks trust, looks the element up and compares it with the
 * remembered one, and apply() publishes. lastFocusedElement_ and lastFocusedIdentity_ are set and
 * cleared together, and each path that ends without an element clears them. Losing trust shuts the
 * observers down until its return is reported.
 */
#include "accessibility/focus_tracker.h"

#include "accessibility/accessibility_platform.h"
#include "accessibility/cursor_position_observer.h"
#include "accessibility/focus_poll_scheduler.h"
#include "accessibility/focused_element_change_observer.h"
#include "accessibility/focused_element_provider.h"
#include "accessibility/trigger_anchor_resolver.h"
#include "accessibility/workspace.h"
#include "debug_log/debug_log.h"
#include "foundation/uuid.h"

namespace tavlo {

namespace {
constexpr std::string_view kUnknownApp = "Unknown App";
constexpr std::string_view kUnknown = "unknown";
} // namespace

FocusTracker::FocusTracker(Collaborators collaborators) : c_(collaborators) {}

FocusTracker::~FocusTracker() {
    if (accessibilityTrustObserverID_) {
        c_.restartManager.removeTrustObserver(*accessibilityTrustObserverID_);
    }
}

void FocusTracker::start() {
    if (hasStarted_) {
        return;
    }
    hasStarted_ = true;
    accessibilityTrustObserverID_ = makeUuidV4();
    // The token expires when the tracker is destroyed, so a callback that a collaborator still
    // holds returns without touching this.
    const std::weak_ptr<int> alive = lifetime_;
    c_.restartManager.addTrustObserver(*accessibilityTrustObserverID_, [this, alive](bool trusted) {
        if (!alive.expired()) {
            accessibilityTrustChanged(trusted);
        }
    });
    if (!c_.triggerSession.hasStarted()) {
        c_.triggerSession.start();
    }
    c_.cursorObserver.start();
    // Done here because the scheduler's first tick comes only after a full interval, 500 ms later.
    refresh();
    c_.pollScheduler.start([this, alive] {
        if (!alive.expired()) {
            refresh();
        }
    });
}

void FocusTracker::stop() {
    if (!hasStarted_) {
        return;
    }
    hasStarted_ = false;
    if (accessibilityTrustObserverID_) {
        c_.restartManager.removeTrustObserver(*accessibilityTrustObserverID_);
        accessibilityTrustObserverID_.reset();
    }
    c_.pollScheduler.stop();
    c_.cursorObserver.removeObservation();
    c_.focusedElementChangeObserver.stop();
    c_.triggerSession.stop();
    // lastRecordedApplication_ is kept, so starting again on the same application adds no second
    // "focus.app" record.
    lastFocusedElement_.reset();
    lastFocusedIdentity_.reset();
    isAccessibilityUnavailable_ = false;
    state_.focusedAppName.set(std::string(FocusedAppState::kNoAppFocused));
    state_.focusedElement.set(std::string(FocusedAppState::kNoElementFocused));
    state_.focusedElementDiagnostics.set(FocusedElementDiagnostics::unavailable());
    state_.emojiFilterActive.set(false);
    state_.currentFilter.set(std::string());
}

void FocusTracker::accessibilityTrustChanged(bool trusted) {
    if (!trusted) {
        markAccessibilityUnavailable();
        return;
    }
    isAccessibilityUnavailable_ = false;
    c_.triggerSession.start();
    // Losing access stopped the cursor observer; without this no caret move would reach the session
    // again until the program restarts.
    c_.cursorObserver.start();
    refresh();
}

void FocusTracker::markAccessibilityUnavailable() {
    // Each poll comes here while trust is missing; the flag lets the teardown and
    // accessibilityRevoked() run once per loss. Only stop() and the reported return of trust clear
    // it.
    if (isAccessibilityUnavailable_) {
        return;
    }
    isAccessibilityUnavailable_ = true;
    state_.showAccessibilityRequired();
    state_.emojiFilterActive.set(false);
    state_.currentFilter.set(std::string());
    lastFocusedElement_.reset();
    lastFocusedIdentity_.reset();
    c_.cursorObserver.removeObservation();
    c_.focusedElementChangeObserver.stop();
    c_.triggerSession.accessibilityRevoked();
}

// Leaves the focus-change observer running: while a process exists but shows no element, a
// notification can bring the next one in before the poll does. Callers without a usable process
// stop that observer themselves.
void FocusTracker::forgetFocus() {
    lastFocusedElement_.reset();
    lastFocusedIdentity_.reset();
    c_.cursorObserver.removeObservation();
}

void FocusTracker::refresh() {
    const auto application = c_.workspace.frontmostApplication();
    if (!application) {
        state_.focusedAppName.set(std::string(FocusedAppState::kNoAppFocused));
        state_.focusedElement.set(std::string(FocusedAppState::kNoElementFocused));
        state_.focusedElementDiagnostics.set(FocusedElementDiagnostics::unavailable());
        c_.triggerSession.applicationLost();
        forgetFocus();
        c_.focusedElementChangeObserver.stop();
        return;
    }
    refreshFocus(*application);
}

void FocusTracker::refreshFocus(const FocusedApplication &application) {
    // Asked again at each refresh, so a loss takes effect at the next poll even if the trust
    // observer has not reported it.
    if (!c_.restartManager.isAccessibilityTrusted()) {
        markAccessibilityUnavailable();
        return;
    }
    recordApplicationIfChanged(application.bundleIdentifier, application.processIdentifier);
    const auto pid = application.processIdentifier;
    const auto appName = application.localizedName.value_or(std::string(kUnknownApp));
    if (pid <= 0) {
        apply({appName, application.bundleIdentifier, "No process ID", FocusedElementDiagnostics::unavailable()});
        forgetFocus();
        c_.focusedElementChangeObserver.stop();
        return;
    }
    c_.focusedElementChangeObserver.observe(pid);
    auto applicationElement = c_.platform.applicationElement(pid);
    // Starts as an error so that an application with no accessibility element takes the same
    // branch below as a failed lookup. That branch also takes a lookup that succeeds with a null
    // element, and then shows the success code.
    FocusedElementLookupResult focused = makeUnexpected(kAXErrorInvalidUIElement);
    if (applicationElement) {
        applicationElement->setMessagingTimeout(kDefaultMessagingTimeout);
        focused = c_.focusedElementProvider.copyFocusedElement(*applicationElement);
    }
    applicationElement.reset();
    if (!focused || !*focused) {
        const auto code = focused ? kAXErrorSuccess : focused.error();
        // Called at each poll while nothing is found; the observer's retry rules decide whether a
        // request really goes out.
        c_.focusedElementChangeObserver.requestAccessibilityTree(pid);
        apply({appName, application.bundleIdentifier, "No element focused (" + std::to_string(code) + ")",
               FocusedElementDiagnostics::unavailable()});
        c_.triggerSession.focusLost();
        const auto codeText = std::to_string(code);
        // Polls repeat the same answer, so a record is added only when the code differs from the
        // last one: A, A, B, A gives three records. A found element or another application clears
        // the memory.
        if (lastRecordedMissingElement_ != codeText) {
            lastRecordedMissingElement_ = codeText;
            c_.debugLog.record("focus.none", DebugEvent::Level::info, {{"axError", codeText}});
        }
        forgetFocus();
        return;
    }
    auto element = std::move(*focused);
    element->setMessagingTimeout(kDefaultMessagingTimeout);
    const auto resolved = c_.focusedElementProvider.resolvedElement(element);
    resolved->setMessagingTimeout(kDefaultMessagingTimeout);
    element.reset();
    const auto identity = FocusedElementIdentity::make(application, resolved);
    // Worked out before lastFocusedIdentity_ is overwritten below. The process must match as well
    // as the element, and an empty identity counts as a new element.
    const bool isSameElement = lastFocusedIdentity_ && lastFocusedIdentity_->element &&
                               lastFocusedIdentity_->processIdentifier == pid &&
                               sameElement(lastFocusedIdentity_->element, resolved);
    c_.cursorObserver.observe(pid, resolved);
    // lastFocusedElement_ still holds the previous element here, so the session gets both old and
    // new.
    c_.triggerSession.focusChanged(lastFocusedElement_, resolved, identity);
    std::string description;
    FocusedElementDiagnostics diagnostics;
    // An unchanged element keeps its published texts, which saves working them out again at each
    // poll. The tracker clears the identity wherever it overwrites these texts, so they still
    // belong to this element.
    if (isSameElement) {
        description = state_.focusedElement.value();
        diagnostics = state_.focusedElementDiagnostics.value();
    } else {
        description = FocusedElementDiagnostics::describe(*resolved);
        diagnostics = FocusedElementDiagnostics::diagnose(resolved, c_.textObserver, c_.anchorResolver);
    }
    apply({appName, application.bundleIdentifier, std::move(description), std::move(diagnostics)});
    if (!isSameElement) {
        lastRecordedMissingElement_.reset();
        // Read back from the status because the local diagnostics were moved into the snapshot.
        const auto &d = state_.focusedElementDiagnostics.value();
        c_.debugLog.record("focus.element", DebugEvent::Level::info,
                           {{"role", d.role},
                            {"editable", d.editable ? "true" : "false"},
                            {"inputRole", d.roleInputCapable ? "true" : "false"},
                            {"text", std::string(diagnosticCode(d.textReadSource))},
                            {"anchor", std::string(diagnosticCode(d.positionSource))}});
    }
    lastFocusedElement_ = resolved;
    lastFocusedIdentity_ = identity;
}

void FocusTracker::recordApplicationIfChanged(const std::optional<std::string> &bundleIdentifier,
                                              std::int32_t processIdentifier) {
    // Applications without an identifier share one key, so moving between two of them adds no
    // record.
    const auto key = bundleIdentifier.value_or(std::string(kUnknown));
    if (lastRecordedApplication_ == key) {
        return;
    }
    lastRecordedApplication_ = key;
    // The new application may fail with the same code as the last one; clearing this gets its
    // failure recorded too.
    lastRecordedMissingElement_.reset();
    const auto version = processIdentifier > 0 ? c_.workspace.shortVersion(processIdentifier) : std::nullopt;
    c_.debugLog.record("focus.app", DebugEvent::Level::info,
                       {{"bundleID", key}, {"version", version.value_or(std::string(kUnknown))}});
}

void FocusTracker::apply(const FocusedAppSnapshot &snapshot) {
    c_.triggerSession.applicationChanged(snapshot.bundleIdentifier);
    state_.focusedAppName.set(snapshot.appName);
    state_.focusedElement.set(snapshot.elementDescription);
    state_.focusedElementDiagnostics.set(snapshot.diagnostics);
}

void FocusTracker::setApplication(const DisabledApplication &application, bool disabled) {
    if (disabled) {
        c_.disabledApplicationStore.add(application);
    } else {
        c_.disabledApplicationStore.remove(application);
    }
    // Dismissed in both directions and after the list has changed, so the open session does not
    // carry on under the old list.
    c_.triggerSession.dismiss();
}

void FocusTracker::mirrorTriggerSessionState(bool isActive, const std::string &currentFilter) {
    state_.emojiFilterActive.set(isActive);
    state_.currentFilter.set(currentFilter);
}

} // namespace tavlo
