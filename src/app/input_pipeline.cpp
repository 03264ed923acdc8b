/*
 * Wires the objects that watch focus, text, cursor and keys to the trigger session and the picker,
 * and takes the wiring down again. The constructor builds from the bottom up, since later objects
 * take references to earlier ones; the session reaches the change observer, made after it, through
 * a lambda that looks it up when called. Callbacks then join the ends: picker events go to the
 * session, session state goes to the tracker, and focus changes refresh the tracker. Layout
 * reports from the hook thread are posted to the main queue first. The destructor stops tracker
 * and session while all members still exist.
 */
#include "app/input_pipeline.h"

#include <set>
#include <utility>

#include "accessibility/accessibility_permission_checking.h"
#include "accessibility/cursor_position_observer.h"
#include "accessibility/focus_poll_scheduler.h"
#include "accessibility/focus_tracker.h"
#include "accessibility/focused_element_change_observer.h"
#include "accessibility/focused_element_provider.h"
#include "accessibility/trigger_anchor_resolver.h"
#include "accessibility/trigger_text_observer.h"
#include "accessibility/workspace.h"
#include "app/desktop_services.h"
#include "app/restart/accessibility_bus_recovery.h"
#include "app/restart/app_restart_manager.h"
#include "catalog/search_result.h"
#include "foundation/main_queue.h"
#include "input/event_tap_hosting.h"
#include "input/event_tap_recovery_scheduler.h"
#include "input/keystroke_monitor.h"
#include "input/synthetic_key_ledger.h"
#include "input/trigger_session.h"
#include "input/typing_keyboard.h"
#include "personal/disabled_application_store.h"
#include "ports/popover_managing.h"

namespace tavlo {

// The tracker's tray toggle edits the shared exclusion store.
class InputPipeline::DisabledApplicationAdapter final : public DisabledApplicationEditing {
public:
    explicit DisabledApplicationAdapter(DisabledApplicationStore &store) : store_(store) {}
    void add(const DisabledApplication &application) override { store_.add(application); }
    // Removal goes by bundle identifier alone, passed as a set of one; the other fields of the
    // application play no part.
    void remove(const DisabledApplication &application) override {
        store_.remove(std::set<std::string>{application.bundleIdentifier});
    }

private:
    DisabledApplicationStore &store_;
};

InputPipeline::InputPipeline(Inputs inputs) : inputs_(std::move(inputs)) {
    auto &desktop = inputs_.desktop;
    auto &queue = inputs_.mainQueue;
    auto &log = inputs_.debugLog;
    auto &workspace = desktop.workspace;
    // Holds the workspace by reference and is copied into several objects below, so the desktop
    // services must outlive the pipeline.
    const auto frontmost = [&workspace] { return workspace.frontmostApplication(); };

    focusedElementProvider_ =
        std::make_unique<SystemFocusedElementProvider>(desktop.accessibility, frontmost);
    textObserver_ =
        std::make_unique<TriggerTextObserver>(desktop.permissionChecker, *focusedElementProvider_);
    anchorResolver_ = std::make_unique<TriggerAnchorResolver>(
        [&workspace](std::int32_t pid) { return workspace.focusedWindowFrame(pid); },
        [&workspace] { return workspace.displayBounds(); }, inputs_.clock, log);
    // Reads the trust once, records "permissions.accessibility" and starts the 1-second poll and
    // the hook-access verifier.
    auto relaunchHooks = desktop.relaunchHooks;
    // The hooks are a copy, so adding the write of pending defaults leaves the desktop's own set
    // unchanged.
    relaunchHooks.writePendingDefaults = inputs_.writePendingDefaults;
    restartManager_ = std::make_unique<AppRestartManager>(
        desktop.permissionChecker, desktop.trustPoller, desktop.accessVerifier, queue, log,
        std::move(relaunchHooks));
    // Without an accessibility bus the recovery stays null and nothing else here depends on it.
    if (desktop.accessibilityBus != nullptr) {
        // The relaunch ends this process; the new one joins the new bus.
        busRecovery_ = std::make_unique<AccessibilityBusRecovery>(
            *desktop.accessibilityBus, queue, inputs_.clock, log,
            [this] { restartManager_->relaunchApplication(); });
    }
    cursorObserver_ = std::make_unique<CursorPositionObserver>(desktop.accessibility, queue);
    popoverManager_ = desktop.makePopoverManager(inputs_.picker);

    // The factory below holds this weak pointer by value, so it can tell that the pipeline is gone
    // without keeping anything alive.
    const std::weak_ptr<int> alive = alive_;
    auto makeKeystrokeMonitor = [this, alive]() -> std::unique_ptr<KeystrokeMonitoring> {
        auto &queue = inputs_.mainQueue;
        // Hook thread: the layout change is applied on the main thread.
        auto layoutChanged = [this, alive, &queue] {
            // The check runs inside the posted task, not on the hook thread. The pipeline lives on
            // the main thread too, so it cannot be destroyed between the check and the call.
            queue.post([this, alive] {
                if (!alive.expired()) {
                    keyboardLayoutChanged();
                }
            });
        };
        // The hook starts on the verdict the poll just gave, not on a check of its own that could
        // answer otherwise and leave the hook down while the verdict says trusted.
        return std::make_unique<KeystrokeMonitor>(KeystrokeMonitor::Dependencies{
            inputs_.desktop.makeEventTapHost(std::move(layoutChanged), inputs_.syntheticKeys),
            std::make_unique<SystemEventTapRecoveryScheduler>(queue),
            [this] { return restartManager_->isAccessibilityTrusted(); }, queue, inputs_.clock,
            inputs_.notifications, inputs_.debugLog, &inputs_.syntheticKeys});
    };
    auto &exclusions = inputs_.disabledApplicationStore;
    triggerSession_ = std::make_unique<TriggerSession>(TriggerSession::Dependencies{
        *restartManager_,
        std::move(makeKeystrokeMonitor),
        *cursorObserver_,
        *popoverManager_,
        *anchorResolver_,
        *focusedElementProvider_,
        desktop.accessibility,
        frontmost,
        [&workspace, &exclusions] {
            const auto application = workspace.frontmostApplication();
            return application && application->bundleIdentifier &&
                   exclusions.isDisabled(*application->bundleIdentifier);
        },
        inputs_.isTypingClosedToTrigger ? inputs_.isTypingClosedToTrigger : [] { return false; },
        {},
        inputs_.commandShortcutKeys,
        queue,
        inputs_.clock,
        inputs_.notifications,
        inputs_.userDefaults,
        log,
        {},
        {},
        {},
        [this]() -> std::optional<HiddenDocumentRequest> {
            return focusedElementChangeObserver_
                       ? focusedElementChangeObserver_->hiddenDocumentRequest()
                       : std::nullopt;
        },
        [&workspace] { return workspace.keyboardFocusWindow(); },
        inputs_.keysOnlyWindow});

    // Each edge holds its target through the pipeline, which owns both ends.
    inputs_.commandShortcutKeys.setOnChange([this] { triggerSession_->publishConsumptionState(); });
    // The ledger hears of the insertion before the session does, so it already knows of the
    // request when the session reacts.
    popoverManager_->setOnInsertionStarted([this] {
        inputs_.syntheticKeys.insertionRequested();
        triggerSession_->insertionStarted();
    });
    popoverManager_->setOnInsertionFailed([this] { triggerSession_->insertionFailed(); });
    popoverManager_->setOnSessionEndRequested([this] { triggerSession_->pickerClosed(); });

    focusedElementChangeObserver_ = std::make_unique<SystemFocusedElementChangeObserver>(
        desktop.accessibility, queue, log, inputs_.clock,
        &SystemFocusedElementChangeObserver::setBooleanAccessibilityAttribute,
        SystemFocusedElementChangeObserver::applicationSupportsEnhancedAccessibility(workspace),
        SystemFocusedElementChangeObserver::hidesDocumentUntilRequestedTest(desktop.accessibility,
                                                                            workspace));
    pollScheduler_ = std::make_unique<SystemFocusPollScheduler>(workspace, queue);
    disabledApplications_ = std::make_unique<DisabledApplicationAdapter>(exclusions);
    // Comes last because it takes references to nearly everything above. As it is also declared
    // after them, it is destroyed before the objects it refers to.
    tracker_ = std::make_unique<FocusTracker>(FocusTracker::Collaborators{
        *restartManager_, *disabledApplications_, desktop.permissionChecker,
        *focusedElementProvider_, *textObserver_, *anchorResolver_, *triggerSession_,
        *cursorObserver_, *focusedElementChangeObserver_, *pollScheduler_, workspace,
        desktop.accessibility, log});

    // These two edges dereference the tracker without a check, so they are set only once it
    // exists.
    triggerSession_->setOnStateChanged([this](const TriggerSessionState &state) {
        tracker_->mirrorTriggerSessionState(state.isActive, state.currentFilter);
    });
    focusedElementChangeObserver_->setOnFocusedElementChange([this] { tracker_->refresh(); });
}

InputPipeline::~InputPipeline() {
    // The tracker stops the session, its hook and the observers before any of them goes.
    if (tracker_) {
        tracker_->stop();
    }
    // The session is stopped directly as well, so its end does not rest on the tracker alone.
    if (triggerSession_) {
        triggerSession_->stop();
    }
    // The shortcut keys belong to the caller and may live on. Their callback captures this
    // pipeline, so leaving it set would let a later change call into a destroyed object.
    inputs_.commandShortcutKeys.setOnChange({});
}

void InputPipeline::setScreenLocked(bool locked) { triggerSession_->setScreenLocked(locked); }

// Both keyboard models must follow the same layout: the shortcut keys look up their codes again,
// and the typing keyboard is told that the input source changed.
void InputPipeline::keyboardLayoutChanged() {
    // Refreshing the shortcut keys republishes the session's consumption state when a code moved.
    inputs_.commandShortcutKeys.refresh();
    inputs_.typingKeyboard.inputSourceChanged();
}

} // namespace tavlo
