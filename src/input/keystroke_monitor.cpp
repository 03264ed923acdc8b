#include "input/keystroke_monitor.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "debug_log/debug_log.h"
#include "foundation/main_queue.h"
#include "foundation/notification_hub.h"
#include "input/modifier_flags.h"
#include "input/restart_managing.h"
#include "input/synthetic_key_ledger.h"

namespace tavlo {
namespace {

constexpr auto kFirstRestartDelay = std::chrono::seconds{1};

[[nodiscard]] std::string wholeMilliseconds(MonotonicTime::duration duration) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

} // namespace

KeystrokeMonitor::KeystrokeMonitor(Dependencies dependencies)
    : host_(std::move(dependencies.host)),
      recoveryScheduler_(std::move(dependencies.recoveryScheduler)),
      isProcessTrusted_(std::move(dependencies.isProcessTrusted)),
      mainQueue_(dependencies.mainQueue), clock_(dependencies.clock),
      notifications_(dependencies.notifications), debugLog_(dependencies.debugLog),
      ledger_(dependencies.ledger), handoff_(dependencies.clock),
      typedTrigger_(dependencies.debugLog) {
    if (isProcessTrusted_ && isProcessTrusted_()) {
        debugLog_.record("tap.start");
        startHost();
    }
}

KeystrokeMonitor::~KeystrokeMonitor() {
    // The host's handlers point at this monitor and read host_: the hook thread ends before
    // anything else goes, host_ included.
    if (host_) {
        host_->stopAndJoin();
    }
    host_.reset();
    if (recoveryScheduler_) {
        recoveryScheduler_->cancel();
    }
}

void KeystrokeMonitor::startHost() {
    host_->start([this](const TapEvent &event) { return handleTapEvent(event); },
                 [this] { handleTapCreationFailure(); });
    std::shared_ptr<const KeystrokeConsumptionSnapshot> snapshot;
    {
        const std::lock_guard lock(delegateMutex_);
        snapshot = snapshot_;
    }
    // A restarted hook starts with the grabs of the state last published.
    if (snapshot != nullptr) {
        const auto state = snapshot->load();
        const std::lock_guard lock(triggerMutex_);
        typedTrigger_.published(state, handoff_.handledCount());
        applyGrabsLocked(state, typedTrigger_.isUnderWay(clock_.uptime()));
    }
}

void KeystrokeMonitor::setDelegate(KeystrokeMonitorDelegate *delegate,
                                   std::shared_ptr<const KeystrokeConsumptionSnapshot> snapshot) {
    const std::lock_guard lock(delegateMutex_);
    delegate_ = delegate;
    snapshot_ = delegate != nullptr ? std::move(snapshot) : nullptr;
}

void KeystrokeMonitor::consumptionStateChanged(const KeystrokeConsumptionState &state) {
    if (!isMonitoringRequested_ || !host_) {
        return;
    }
    const std::lock_guard lock(triggerMutex_);
    // Published within the handling of a key, before that key counts as handled: the count stays
    // on the safe side.
    typedTrigger_.published(state, handoff_.handledCount());
    applyGrabsLocked(state, typedTrigger_.isUnderWay(clock_.uptime()));
}

// Where the next key may start a trigger, the keys that type the trigger character are grabbed
// too: the keyboard then waits at such a key until the picker's keys are grabbed, so keys typed in
// the same burst find them, from the first trigger on. It goes on at once, whatever the main
// thread does, but not while the program is stopped: so only where the focus, as last published,
// lets a trigger start (a field the program reads, a page that hides its text after text typed
// there), never in a window without a text field, where another program may want the key too.
void KeystrokeMonitor::applyGrabsLocked(const KeystrokeConsumptionState &state,
                                        bool triggerUnderWay) {
    const bool armed = !triggerUnderWay && typedTrigger_.mayStartNext();
    host_->setSwallowedKeys(swallowedKeys(state, triggerUnderWay),
                            armed ? state.triggerCharacter : std::string{});
    grabsFollowTrigger_ = triggerUnderWay;
    grabsArmed_ = armed;
}

// Hook thread: the key goes into the hook's own reading of a trigger being typed. A trigger that
// starts or ends changes the grabs at once, before the hook reads the next key.
void KeystrokeMonitor::followTypedTrigger(const TapEvent &event, KeyDestination destination,
                                          std::uint64_t number, MonotonicTime arrivedAt) {
    const auto snapshot = currentSnapshot();
    if (snapshot == nullptr) {
        return;
    }
    const TypedKey key{event.characters, event.keyCode, event.flags,
                       destination == KeyDestination::picker, number};
    bool started = false;
    {
        const std::lock_guard lock(triggerMutex_);
        // The count before the state: a state read after it shows at least the keys it counts.
        const auto handled = handoff_.handledCount();
        const auto state = snapshot->load();
        const bool wasUnderWay = typedTrigger_.isUnderWay(arrivedAt);
        const bool underWay = typedTrigger_.keyDown(key, state, handled, arrivedAt);
        started = underWay && !wasUnderWay;
        const bool arms = !underWay && typedTrigger_.mayStartNext();
        if (underWay != grabsFollowTrigger_ || arms != grabsArmed_) {
            applyGrabsLocked(state, underWay);
        }
    }
    if (started) {
        mainQueue_.post([weak = std::weak_ptr<int>(alive_), this] {
            if (weak.lock()) {
                scheduleTypedTriggerEnd();
            }
        });
    }
}

// Main thread: the grabs of a trigger whose keys stopped go at its idle limit, also while no key
// comes that would tell the hook.
void KeystrokeMonitor::scheduleTypedTriggerEnd() {
    std::optional<MonotonicTime> endsAt;
    {
        const std::lock_guard lock(triggerMutex_);
        endsAt = typedTrigger_.endsAt();
    }
    if (!endsAt) {
        typedTriggerEnd_.cancel();
        return;
    }
    const auto delay = std::max(MonotonicTime::duration::zero(), *endsAt - clock_.uptime());
    typedTriggerEnd_ = mainQueue_.postAfter(delay, [weak = std::weak_ptr<int>(alive_), this] {
        if (weak.lock()) {
            endIdleTypedTrigger();
        }
    });
}

void KeystrokeMonitor::endIdleTypedTrigger() {
    const auto snapshot = currentSnapshot();
    {
        const std::lock_guard lock(triggerMutex_);
        if (typedTrigger_.expire(clock_.uptime()) && snapshot != nullptr && host_ &&
            isMonitoringRequested_) {
            applyGrabsLocked(snapshot->load(), false);
        }
    }
    scheduleTypedTriggerEnd(); // a key since has moved its end
}

void KeystrokeMonitor::setCapturePaused(bool paused) {
    if (host_) {
        host_->setCapturePaused(paused);
    }
}

void KeystrokeMonitor::stop() {
    debugLog_.record("tap.stop");
    isMonitoringRequested_ = false;
    ++monitoringGeneration_;
    recoveryScheduler_->cancel();
    host_->stop();
}

bool KeystrokeMonitor::shouldConsume(KeyCode keyCode, ModifierFlags flags,
                                     const KeystrokeConsumptionState &state) {
    if (isCommandAlone(flags) && keyCode == state.shortcutKeyCodes.settings) {
        return state.showsPicker;
    }
    if (isCommandAlone(flags) && keyCode == state.shortcutKeyCodes.copy) {
        return state.canCopyFocusedEmoji;
    }
    if (state.namedKeys.isNavigationKeyCode(keyCode)) {
        if ((flags & kShortcutModifierMask & ~kShiftModifier) != 0) {
            return false;
        }
        if (state.pendingDetectionShowsPicker) {
            return *state.pendingDetectionShowsPicker;
        }
        return state.showsPicker || state.bufferedDetectionShowsPicker;
    }
    return false;
}

std::set<SwallowedKey> KeystrokeMonitor::swallowedKeys(const KeystrokeConsumptionState &state,
                                                       bool triggerUnderWay) {
    std::set<SwallowedKey> keys;
    const auto consider = [&](KeyCode code, ModifierFlags modifiers) {
        if (code != 0 && shouldConsume(code, modifiers, state)) {
            keys.insert({code, modifiers});
        }
    };
    for (const auto key : kAllNavigationKeys) {
        for (const ModifierFlags modifiers : {ModifierFlags{0}, kShiftModifier}) {
            const auto code = state.namedKeys.code(key);
            if (code != 0 && triggerUnderWay) {
                keys.insert({code, modifiers});
            } else {
                consider(code, modifiers);
            }
        }
    }
    consider(state.shortcutKeyCodes.copy, kCommandModifier);
    consider(state.shortcutKeyCodes.settings, kCommandModifier);
    return keys;
}

std::shared_ptr<const KeystrokeConsumptionSnapshot> KeystrokeMonitor::currentSnapshot() const {
    const std::lock_guard lock(delegateMutex_);
    return delegate_ != nullptr ? snapshot_ : nullptr;
}

bool KeystrokeMonitor::shouldConsume(const TapEvent &event) const {
    // The delegate lock is released before the snapshot's is taken: never both at once.
    const auto snapshot = currentSnapshot();
    return snapshot != nullptr && shouldConsume(event.keyCode, event.flags, snapshot->load());
}

// Inside a trigger (being typed, as the hook reads the keys, or a session open), a navigation key
// the picker may take waits until the session has handled every key typed before it, so it is
// decided on what the user typed rather than on a snapshot a burst has overtaken. The keyboard
// stays frozen meanwhile: nothing typed later passes it. The wait ends `kHoldLimit` after the
// key's arrival whatever comes meanwhile. It does not wait for the debounced detection: held that
// long, Return reached GTK fields as a new line. Outside a trigger nothing waits.
void KeystrokeMonitor::awaitKeysBefore(const TapEvent &event, MonotonicTime arrivedAt) {
    const auto snapshot = currentSnapshot();
    if (snapshot == nullptr) {
        return;
    }
    const auto state = snapshot->load();
    if (!state.namedKeys.isNavigationKeyCode(event.keyCode) ||
        (event.flags & kShortcutModifierMask & ~kShiftModifier) != 0) {
        return;
    }
    bool insideTrigger = state.isSessionActive;
    if (!insideTrigger) {
        const std::lock_guard lock(triggerMutex_);
        insideTrigger = typedTrigger_.isUnderWay(arrivedAt);
    }
    if (!insideTrigger) {
        return;
    }
    const bool ok = handoff_.awaitKeysHandledUntil(arrivedAt + KeystrokeHandoff::kHoldLimit);
    if (!ok) {
        // Decided on a snapshot that may miss the keys typed just before it.
        debugLog_.record("tap.keyDecidedUnawaited", DebugEvent::Level::warning,
                         {{"waitedMs", wholeMilliseconds(KeystrokeHandoff::kHoldLimit)}});
    }
}

EventDisposition KeystrokeMonitor::handleTapEvent(const TapEvent &event) {
    switch (event.type) {
    case TapEventType::tapDisabled:
        debugLog_.record("tap.disabled", DebugEvent::Level::warning,
                         {{"reason", event.disabledReason}});
        host_->stop();
        mainQueue_.post([weak = std::weak_ptr<int>(alive_), this, reason = event.disabledReason] {
            if (weak.lock()) {
                handleTapDisabled(reason);
            }
        });
        return EventDisposition::forward;
    case TapEventType::grabRefused:
        recordGrabRefused(event);
        return EventDisposition::forward;
    case TapEventType::grabbedKeyDown: {
        if (ledger_ != nullptr) {
            ledger_->recordGrabbedKey();
        }
        if (ledger_ != nullptr && event.fromSyntheticDevice &&
            ledger_->matchGrabbedPress(event.keyCode)) {
            return EventDisposition::forward;
        }
        const auto arrivedAt = clock_.uptime();
        awaitKeysBefore(event, arrivedAt);
        const bool consume = shouldConsume(event);
        if (!consume && ledger_ != nullptr) {
            ledger_->recordUserPress();
        }
        const auto destination = consume ? KeyDestination::picker : KeyDestination::application;
        deliverKeyDown(event, destination);
        followTypedTrigger(event, destination, handoff_.postedCount(), arrivedAt);
        return consume ? EventDisposition::consume : EventDisposition::forward;
    }
    case TapEventType::keyDown:
        if (ledger_ != nullptr && event.fromSyntheticDevice &&
            ledger_->matchRawPress(event.keyCode)) {
            return EventDisposition::forward;
        }
        // No grab held it: whatever the rule says now, the application has it.
        if (ledger_ != nullptr) {
            ledger_->recordUserPress();
        }
        if (event.toOtherClient) {
            if (!std::exchange(keysGoToOtherClient_, true)) {
                debugLog_.record("tap.keysToOtherClient"); // once a run, and no key in it
            }
            deliverKeyDown(event, KeyDestination::otherClient);
            return EventDisposition::forward;
        }
        keysGoToOtherClient_ = false;
        // Read before the key goes to the main thread: a trigger's grabs are asked for before
        // anything else, as the keys typed right behind it are on their way.
        followTypedTrigger(event, KeyDestination::application, handoff_.postedCount() + 1,
                           clock_.uptime());
        deliverKeyDown(event, KeyDestination::application);
        return EventDisposition::forward;
    case TapEventType::flagsChanged:
        postToDelegate([flags = event.flags](KeystrokeMonitorDelegate &delegate) {
            delegate.handleFlagsChanged(flags);
        });
        return EventDisposition::forward;
    case TapEventType::capturePaused:
        postToDelegate([](KeystrokeMonitorDelegate &delegate) { delegate.handleCapturePaused(); });
        return EventDisposition::forward;
    }
    return EventDisposition::forward;
}

void KeystrokeMonitor::handBack(KeyCode keyCode) {
    // Without a ledger the hook holds no key behind it and has nothing to post it with.
    if (ledger_ != nullptr) {
        ledger_->handBackKey(keyCode);
    }
}

void KeystrokeMonitor::recordGrabRefused(const TapEvent &event) {
    const SwallowedKey key{event.keyCode, event.flags & kShortcutModifierMask};
    if (!refusedGrabsLogged_.insert(key).second) {
        return;
    }
    debugLog_.record(
        "tap.grabRefused", DebugEvent::Level::warning,
        {{"keyCode", std::to_string(key.keyCode)}, {"modifiers", std::to_string(key.modifiers)}});
}

KeystrokeMonitorDelegate *KeystrokeMonitor::currentDelegate() const {
    const std::lock_guard lock(delegateMutex_);
    return delegate_;
}

void KeystrokeMonitor::postToDelegate(std::function<void(KeystrokeMonitorDelegate &)> call) {
    mainQueue_.post([weak = std::weak_ptr<int>(alive_), this, call = std::move(call)] {
        if (!weak.lock()) {
            return;
        }
        if (auto *delegate = currentDelegate()) {
            call(*delegate);
        }
    });
}

void KeystrokeMonitor::deliverKeyDown(const TapEvent &event, KeyDestination destination) {
    const bool toOtherClient = destination == KeyDestination::otherClient;
    if (event.characters.empty() && !toOtherClient) {
        std::shared_ptr<const KeystrokeConsumptionSnapshot> snapshot;
        {
            const std::lock_guard lock(delegateMutex_);
            snapshot = snapshot_;
        }
        const auto named = snapshot ? snapshot->load().namedKeys : KeyCodeMap{};
        const bool deliverable = event.keyCode == named.tab || event.keyCode == named.deleteKey ||
                                 event.keyCode == named.forwardDelete ||
                                 named.isNavigationKeyCode(event.keyCode);
        if (!deliverable) {
            postToDelegate([](KeystrokeMonitorDelegate &delegate) {
                delegate.handleCharacterlessKey();
            });
            return;
        }
    }
    const auto number = handoff_.keyPosted();
    if (destination == KeyDestination::picker && ledger_ != nullptr) {
        ledger_->pickerKeyPosted();
    }
    mainQueue_.post([weak = std::weak_ptr<int>(alive_), this, number,
                     characters = toOtherClient ? std::string{} : event.characters,
                     keyCode = event.keyCode, flags = event.flags, destination,
                     queuedAt = clock_.uptime()] {
        if (!weak.lock()) {
            return;
        }
        const auto takenAt = clock_.uptime();
        if (auto *delegate = currentDelegate()) {
            delegate->handleKeyDown(characters, keyCode, flags, destination);
        }
        handoff_.keyHandled(number);
        if (destination == KeyDestination::picker && ledger_ != nullptr) {
            ledger_->pickerKeyHandled(); // the keys held behind a kept Return wait for this
        }
        recordLateKey(takenAt - queuedAt, clock_.uptime() - takenAt, destination);
    });
}

void KeystrokeMonitor::recordLateKey(MonotonicTime::duration queued,
                                     MonotonicTime::duration handling, KeyDestination destination) {
    if (queued + handling < kLateKeyThreshold) {
        return;
    }
    debugLog_.record(
        "tap.keyLate", DebugEvent::Level::warning,
        {{"queuedMs", wholeMilliseconds(queued)},
         {"handlingMs", wholeMilliseconds(handling)},
         {"destination", destination == KeyDestination::picker        ? "picker"
                         : destination == KeyDestination::otherClient ? "otherClient"
                                                                      : "application"}});
}

void KeystrokeMonitor::handleTapDisabled(const std::string &reason) {
    notifications_.keystrokeTapWasDisabled.notify(reason);
    if (!isMonitoringRequested_) {
        return;
    }
    recoveryScheduler_->cancel();
    const auto generation = ++monitoringGeneration_;
    if (restartManager_ != nullptr) {
        restartManager_->refreshTrust();
    }
    const auto now = clock_.uptime();
    if (lastTapDisableTime_ && now - *lastTapDisableTime_ > kDisableWindow) {
        tapDisableCount_ = 0;
    }
    lastTapDisableTime_ = now;
    const auto n = tapDisableCount_;
    tapDisableCount_ = n + 1;
    if (n + 1 <= kMaxAutomaticRestarts) {
        recoveryScheduler_->schedule(kFirstRestartDelay * (1 << n),
                                     [weak = std::weak_ptr<int>(alive_), this, generation] {
                                         if (weak.lock()) {
                                             restartTap(generation);
                                         }
                                     });
        return;
    }
    isMonitoringRequested_ = false;
    debugLog_.record("tap.restartRequested", DebugEvent::Level::error,
                     {{"reason", reason}, {"disabledCount", std::to_string(tapDisableCount_)}});
    if (restartManager_ != nullptr) {
        restartManager_->requestRestart(
            "keyboard monitoring was repeatedly disabled by the system (" + reason + ")");
    }
}

void KeystrokeMonitor::restartTap(std::uint64_t generation) {
    if (!isMonitoringRequested_ || generation != monitoringGeneration_) {
        return;
    }
    const bool trusted = restartManager_ != nullptr ? restartManager_->isAccessibilityTrusted()
                                                    : (isProcessTrusted_ && isProcessTrusted_());
    if (!trusted) {
        return;
    }
    isMonitoringRequested_ = true;
    debugLog_.record("tap.start");
    startHost();
}

void KeystrokeMonitor::handleTapCreationFailure() {
    debugLog_.record("tap.createFailed", DebugEvent::Level::error);
    mainQueue_.post([weak = std::weak_ptr<int>(alive_), this] {
        if (!weak.lock()) {
            return;
        }
        if (restartManager_ == nullptr) {
            handleTapDisabled("creation failure");
            return;
        }
        if (!restartManager_->isEventTapAccessDenied()) {
            restartManager_->eventTapCreationFailed();
        }
    });
}

} // namespace tavlo
