#include "input/trigger_session.h"

#include <utility>
#include <vector>

#include <unicode/uchar.h>

#include "accessibility/accessibility_platform.h"
#include "accessibility/focused_element_provider.h"
#include "accessibility/trigger_anchor_resolver.h"
#include "debug_log/debug_log.h"
#include "debug_log/diagnostic_field_code.h"
#include "foundation/notification_hub.h"
#include "foundation/text.h"
#include "foundation/user_defaults.h"
#include "input/command_shortcut_keys.h"
#include "input/restart_managing.h"
#include "input/synthetic_key_ledger.h"
#include "personal/trigger_character_option.h"
#include "ports/keys_only_window.h"
#include "ports/popover_managing.h"
#include "search_text/search_text_folding.h"

namespace tavlo {

bool operator==(const AccessibilityObservation &a, const AccessibilityObservation &b) {
    return a.text == b.text && identitiesMatch(a.identity, b.identity) &&
           a.selection == b.selection;
}

static_assert(TriggerSession::kLateFocusConfirmWait < SyntheticKeyLedger::kHoldLimit,
              "a waiting Return is handed back while the keys typed after it are still held");

namespace {

using R = TriggerSessionEndReason;

[[nodiscard]] std::string activityField(const TriggerDetectionResult &result) {
    return result.isActive ? "active(" + std::to_string(graphemeCount(result.query)) + ")"
                           : "inactive";
}

// Typed text never enters a debug event, not even the in-memory ring that keeps sensitive values:
// a placeholder of the same length stands in, so the event still tells how long the query was.
[[nodiscard]] std::string withheld(std::string_view typed) {
    return std::string(graphemeCount(typed), '*');
}

[[nodiscard]] std::string lastCharacters(std::string_view text, std::size_t count) {
    const auto clusters = graphemeClusters(text);
    if (clusters.size() <= count) {
        return std::string(text);
    }
    return joinedClusters(clusters, clusters.size() - count, clusters.size());
}

} // namespace

TriggerSession::TriggerSession(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      patternDetector_(deps_.debugLog, tavlo::triggerCharacter(deps_.userDefaults)),
      triggerCharacter_(patternDetector_.triggerCharacter()) {
    if (!deps_.focusedElementIdentity) {
        deps_.focusedElementIdentity = &FocusedElementIdentity::make;
    }
    if (!deps_.evaluateEligibility) {
        deps_.evaluateEligibility = &evaluateTextInputEligibility;
    }
    if (!deps_.searchKey) {
        deps_.searchKey = [](std::string_view text) { return SearchTextFolding::searchKey(text); };
    }
    if (!deps_.emptySearchBehavior) {
        deps_.emptySearchBehavior = [&defaults = deps_.userDefaults] {
            return storedEmptySearchBehavior(defaults);
        };
    }
    publishConsumptionState();
}

TriggerSession::~TriggerSession() {
    triggerPreferenceObserver_.disconnect();
    if (keystrokeMonitor_) {
        keystrokeMonitor_->setDelegate(nullptr, nullptr);
    }
    if (deps_.cursorObserver.delegate() == this) {
        deps_.cursorObserver.setDelegate(nullptr);
    }
}

void TriggerSession::setOnStateChanged(std::function<void(const TriggerSessionState &)> callback) {
    onStateChanged_ = std::move(callback);
}

// MARK: start and stop

void TriggerSession::start() {
    if (hasStarted_) {
        startKeystrokeMonitoring();
        return;
    }
    hasStarted_ = true;
    deps_.cursorObserver.setDelegate(this);
    startKeystrokeMonitoring();
    observeTriggerPreference();
}

void TriggerSession::startKeystrokeMonitoring() {
    // The old monitor goes first, so two hooks never run at once.
    keystrokeMonitor_.reset();
    if (!deps_.makeKeystrokeMonitor) {
        return;
    }
    auto monitor = deps_.makeKeystrokeMonitor();
    if (!monitor) {
        return;
    }
    monitor->setDelegate(this, consumptionSnapshot_);
    monitor->setRestartManager(&deps_.restartManager);
    monitor->setCapturePaused(isScreenLocked_);
    keystrokeMonitor_ = std::move(monitor);
    publishConsumptionState(); // started: the hook holds navigation keys from the first key on
}

void TriggerSession::observeTriggerPreference() {
    triggerPreferenceObserver_ =
        deps_.userDefaults.observe(kTriggerCharacterKey, [weak = std::weak_ptr<int>(alive_), this] {
            if (weak.lock()) {
                triggerPreferenceChanged();
            }
        });
}

void TriggerSession::stop() {
    triggerPreferenceObserver_.disconnect();
    deps_.cursorObserver.stop();
    if (keystrokeMonitor_) {
        keystrokeMonitor_->stop();
        keystrokeMonitor_->setDelegate(nullptr, nullptr);
        keystrokeMonitor_.reset();
    }
    lastFocusedBundleIdentifier_.reset();
    focusedInputEligibility_.reset();
    focusObservation_ = FocusObservation::unobserved();
    lastAccessibilityObservation_.reset();
    rejectedAccessibilityObservation_.reset();
    requiresCurrentBufferTrigger_ = false;
    forgetKeysOnlyTyping();
    keysOnlyWindow_.reset();
    keysOnlyTyping_ = false;
    lateFocus_.forget();
    lateFocusRead_.cancel();
    deferredConfirmKeys_.clear();
    hasStarted_ = false;
    end(R::stopped);
}

// MARK: published state

bool TriggerSession::showsPicker() const {
    return isActive_ && (!currentFilter_.empty() ||
                         deps_.emptySearchBehavior() != EmptySearchBehavior::hidePicker);
}

bool TriggerSession::showsPickerFor(const TriggerDetectionResult &result) const {
    return result.isActive && (!result.query.empty() ||
                               deps_.emptySearchBehavior() != EmptySearchBehavior::hidePicker);
}

void TriggerSession::publishConsumptionState() {
    KeystrokeConsumptionState state;
    state.showsPicker = showsPicker();
    if (!isActive_ && lastKeystrokeInputEligibility_ != TextInputEligibility::editable) {
        state.pendingDetectionShowsPicker = false;
        state.bufferedDetectionShowsPicker = false;
    } else {
        if (lastKeystrokeExpectedResult_) {
            state.pendingDetectionShowsPicker = showsPickerFor(*lastKeystrokeExpectedResult_);
        }
        state.bufferedDetectionShowsPicker =
            showsPickerFor(patternDetector_.detect(keystrokeBuffer_.text())) &&
            (isActive_ || !keysOnlyTyping_ || !refusesKeysOnlyTrigger());
    }
    state.canCopyFocusedEmoji = isActive_ && deps_.popoverManager.canCopyFocusedEmoji();
    // Keys kept for a field whose focus is not known yet count as typed into one.
    const bool mayTakeTrigger = focusedInputEligibility_ != TextInputEligibility::nonEditable ||
                                lateFocus_.isPending(deps_.clock.uptime());
    state.acceptsTrigger =
        hasStarted_ && !isTypingClosed_ &&
        (isActive_ || (mayTakeTrigger && focusedInputEligibility_ != TextInputEligibility::secure));
    state.triggerStart = state.acceptsTrigger ? triggerStart() : TriggerStart::nowhere;
    state.triggerCharacter = triggerCharacter_;
    state.isSessionActive = isActive_;
    state.focusRevision = focusRevision_;
    state.shortcutKeyCodes = deps_.commandShortcutKeys.keyCodes();
    state.namedKeys = deps_.commandShortcutKeys.namedKeys();
    consumptionSnapshot_->store(state);
    if (keystrokeMonitor_) {
        keystrokeMonitor_->consumptionStateChanged(state);
    }
}

// From what is known of the focus, without reading it again: a field read as editable, or the
// page of an application that hides it. A focus not read yet is no field: the next key reads it.
TriggerStart TriggerSession::triggerStart() const {
    if (isKeysOnlySession()) {
        return TriggerStart::afterTypedText;
    }
    if (isActive_ || focusedInputEligibility_ == TextInputEligibility::editable) {
        return TriggerStart::inField;
    }
    switch (hiddenField(focusedInputEligibility_.has_value(), focusedInputEligibility_)) {
    case HiddenField::awaitingFocus:
        return TriggerStart::inField; // its field is read as it appears
    case HiddenField::unreadable:
        return TriggerStart::afterTypedText;
    case HiddenField::none:
        break;
    }
    return TriggerStart::nowhere;
}

// MARK: ending

void TriggerSession::end(TriggerSessionEndReason reason, bool force) {
    bool publish = force || !currentFilter_.empty();
    if (isActive_) {
        deps_.debugLog.record(
            "trigger.end", DebugEvent::Level::info,
            {{"reason", loggedValue(reason)},
             {"inserted", hasRequestedInsertion_ && requestedInsertions_ > failedInsertions_
                              ? "true"
                              : "false"}});
        publish = true;
    }
    ++detectionRevision_;
    pendingDetection_.cancel();
    cancelFocusSettling();
    hiddenFocusWait_.cancel();
    lateTextRead_.cancel();
    lateTextSince_.reset();
    hasUnpredictedKey_ = false;
    isActive_ = false;
    currentFilter_.clear();
    originIdentity_.reset();
    cachedTriggerAnchor_.reset();
    provisionalTriggerAnchor_.reset();
    provisionalAnchorReadings_ = 0;
    lastKeystrokeTime_.reset();
    lastKeystrokeExpectedResult_.reset();
    lastKeystrokeInputEligibility_.reset();
    lastKeystrokeFocusedElementIdentity_.reset();
    lastInsertedText_.reset();
    suppressAccessibilityDetectionUntil_.reset();
    replacementTextEvidence_ = TriggerTextEvidence::accessibility;
    hasRequestedInsertion_ = false;
    requestedInsertions_ = 0;
    failedInsertions_ = 0;
    keystrokeBuffer_.clear();
    deps_.popoverManager.recordPickerEnd(pickerEnd(reason));
    deps_.popoverManager.hide();
    publishConsumptionState();
    if (publish && onStateChanged_) {
        onStateChanged_(TriggerSessionState{false, {}});
    }
}

void TriggerSession::insertionStarted() {
    ++detectionRevision_;
    pendingDetection_.cancel();
    lateTextRead_.cancel();
    hasRequestedInsertion_ = true;
    ++requestedInsertions_;
}

void TriggerSession::insertionFailed() {
    if (failedInsertions_ < requestedInsertions_) {
        ++failedInsertions_;
    }
}

void TriggerSession::pickerClosed() {
    requiresCurrentBufferTrigger_ = true;
    end(R::pickerClosed);
}

void TriggerSession::dismiss() {
    requiresCurrentBufferTrigger_ = true;
    end(R::dismissed, true);
}

void TriggerSession::resetFocusScope() {
    ++focusRevision_;
    focusedInputEligibility_.reset();
    focusObservation_ = FocusObservation::unobserved();
    lastAccessibilityObservation_.reset();
    rejectedAccessibilityObservation_.reset();
    requiresCurrentBufferTrigger_ = false;
    forgetKeysOnlyTyping();
    keysOnlyWindow_.reset();
}

// MARK: keys typed where the field cannot be read

std::optional<std::uint64_t> TriggerSession::keyboardFocusWindow() const {
    return deps_.keyboardFocusWindow ? deps_.keyboardFocusWindow() : std::nullopt;
}

bool TriggerSession::isKeysOnlySession() const {
    return isActive_ && replacementTextEvidence_ == TriggerTextEvidence::capturedKeystrokes &&
           !originIdentity_;
}

void TriggerSession::forgetKeysOnlyTyping() { keysOnlyText_.clear(); }

// The text the keys leave before the caret, for the opening rule below. BackSpace takes back what
// it deletes; Tab (a tab character, or a move within the page) and Delete, which removes what
// follows the caret, leave what stands before it as the keys knew it.
void TriggerSession::followKeysOnlyText(const std::string &characters, KeyCode keyCode,
                                        ModifierFlags flags) {
    const auto &named = deps_.commandShortcutKeys.namedKeys();
    if (keyCode == named.tab || keyCode == named.forwardDelete) {
        return;
    }
    if (keyCode == named.deleteKey) {
        if (hasModifier(flags, kOptionModifier | kControlModifier)) {
            keysOnlyText_.clear(); // toolkits differ on what these delete
        } else if (hasModifier(flags, kCommandModifier)) {
            keysOnlyText_.deleteLastWord();
        } else {
            keysOnlyText_.removeLastCharacter();
        }
        return;
    }
    keysOnlyText_.append(characters);
}

// Only keys typed in the window that holds the keyboard now stand before its caret: those typed in
// another window (a popup, a second window of the same browser) are forgotten, and a session that
// knows its trigger from them ends.
void TriggerSession::followKeysOnlyWindow() {
    const auto window = keyboardFocusWindow();
    if (window == keysOnlyWindow_) {
        return;
    }
    forgetKeysOnlyTyping();
    keysOnlyWindow_ = window;
    end(R::focusChanged);
}

// Nothing shows where the keys went: a trigger typed first, right after the focus came, Return,
// Escape or a key whose effect the keys cannot tell, may be a command (":w" in a terminal or an
// editor's command mode) rather than text. Only one that the keys typed in the same window show
// after other text opens a session, and only in a window that can be named, so that its
// insertion's keys can be limited to it.
bool TriggerSession::refusesKeysOnlyTrigger() const {
    const auto typed = patternDetector_.detect(keysOnlyText_.text());
    const bool followsText =
        typed.isActive && keysOnlyText_.text().size() > typed.triggerText.size();
    return !followsText || (deps_.keyboardFocusWindow && !keysOnlyWindow_);
}

// MARK: keys typed before the focus can be read

KeyboardPlace TriggerSession::keyboardPlace() const {
    KeyboardPlace place;
    if (const auto app = deps_.frontmostApplication ? deps_.frontmostApplication() : std::nullopt) {
        place.processIdentifier = app->processIdentifier;
    }
    place.window = keyboardFocusWindow();
    return place;
}

// Keys that type text, and BackSpace, leave the text the field will show; Return, Escape, Tab and
// shortcuts may have done anything there.
bool TriggerSession::keepsForLateFocus(const std::string &characters, KeyCode keyCode,
                                       ModifierFlags flags) {
    const auto &named = deps_.commandShortcutKeys.namedKeys();
    const bool deletes =
        keyCode == named.deleteKey && !hasModifier(flags, kOptionModifier | kControlModifier);
    const bool typesCharacters =
        keyCode != named.deleteKey && keyCode != named.tab && keyCode != named.forwardDelete &&
        !characters.empty() && characters != "\r" && characters != "\n" && characters != "\x1b" &&
        !hasModifier(flags, kCommandModifier | kOptionModifier | kControlModifier);
    return (deletes || typesCharacters) &&
           lateFocus_.keyTyped(keyboardPlace(), deps_.clock.uptime(), {characters, deletes});
}

// The focus is read again only while the keys show a trigger the picker may open for, or a
// confirm key waits.
void TriggerSession::awaitLateFocus() {
    if (lateFocusRead_.isScheduled()) {
        return;
    }
    const auto now = deps_.clock.uptime();
    const bool triggerTyped =
        lateFocus_.isPending(now) && patternDetector_.detect(lateFocus_.keptText()).isActive;
    if (!triggerTyped && deferredConfirmKeys_.empty()) {
        return;
    }
    auto delay = MonotonicTime::duration(kLateFocusReadInterval);
    if (!deferredConfirmKeys_.empty()) {
        delay = std::min(delay,
                         std::max(MonotonicTime::duration::zero(),
                                  deferredConfirmKeys_.front().at + kLateFocusConfirmWait - now));
    }
    lateFocusRead_ = deps_.mainQueue.postAfter(delay, [weak = std::weak_ptr<int>(alive_), this] {
        if (weak.lock()) {
            lateFocusRead_ = {};
            pollLateFocus();
        }
    });
}

void TriggerSession::pollLateFocus() {
    const auto now = deps_.clock.uptime();
    if (!deps_.restartManager.isAccessibilityTrusted()) {
        releaseDeferredConfirmKeys();
        return;
    }
    if (!isActive_ && lateFocus_.isPending(now)) {
        const auto read = readFocusedElement();
        const auto eligibility =
            read.element ? std::optional(deps_.evaluateEligibility(*read.element)) : std::nullopt;
        if (eligibility == TextInputEligibility::editable) {
            readLateFocus();
            return;
        }
        if (eligibility == TextInputEligibility::secure) {
            // The keys went into a password field: none of them is kept.
            releaseDeferredConfirmKeys();
            lateFocus_.forget();
            end(R::secureField);
            return;
        }
    }
    if (!isActive_ && lateFocus_.hasExpired(now)) {
        // The window's focus never came in time: what was typed there stays the application's.
        lateFocus_.forget();
        end(R::noFocusedInput);
    }
    if (!deferredConfirmKeys_.empty() &&
        (isActive_ || !lateFocus_.isPending(now) ||
         now - deferredConfirmKeys_.front().at >= kLateFocusConfirmWait)) {
        releaseDeferredConfirmKeys();
    }
    awaitLateFocus();
}

// The field is read once, for the text before its caret: the session opens when that shows a
// trigger, as for any detection that is not a key's.
void TriggerSession::readLateFocus() {
    lateFocusRead_.cancel();
    const auto field = takeLateFocus();
    if (field && !isActive_) {
        lateKeysField_ = field;
        detect(false);
        lateKeysField_.reset();
    }
    releaseDeferredConfirmKeys();
}

// Answers once for the keys kept, and drops them.
std::optional<TriggerSession::KeptKeysField> TriggerSession::takeLateFocus() {
    const auto place = keyboardPlace();
    const bool typedThere = lateFocus_.wereTypedIn(place);
    if (!lateFocus_.takeReadableFocus(place, deps_.clock.uptime())) {
        return std::nullopt;
    }
    return typedThere ? KeptKeysField::typedThere : KeptKeysField::anotherWindow;
}

// Only the field's own text tells where keys typed before it could be read went: a field of their
// window that received them ends with them; a field of another window shows nothing else (a window
// the application mapped as it started and moved the keyboard to). A trigger and query of the
// field's own, or keys the program read late (it was stopped or busy) that went to the window
// before, do not count.
bool TriggerSession::showsKeptKeys(const std::optional<std::string> &text,
                                   KeptKeysField field) const {
    const auto &kept = lateFocus_.keptText();
    if (!text || !patternDetector_.detect(kept).isActive) {
        return false;
    }
    return field == KeptKeysField::typedThere ? text->ends_with(kept) : *text == kept;
}

// The confirm keys that waited go to the picker when a session opened, else back to the
// application, in the order typed. What was typed before them is then the application's too.
void TriggerSession::releaseDeferredConfirmKeys() {
    if (deferredConfirmKeys_.empty()) {
        return;
    }
    auto keys = std::move(deferredConfirmKeys_);
    deferredConfirmKeys_.clear();
    if (!isActive_) {
        lateFocus_.forget();
        end(R::noFocusedInput);
    }
    for (const auto &deferred : keys) {
        actOnPickerKey(deferred.key, deferred.keyCode, deferred.flags, false);
    }
    publishConsumptionState();
}

void TriggerSession::accessibilityRevoked() {
    releaseDeferredConfirmKeys();
    lateFocus_.forget();
    focusedInputEligibility_.reset();
    focusObservation_ = FocusObservation::unobserved();
    deps_.cursorObserver.stop();
    if (keystrokeMonitor_) {
        keystrokeMonitor_->stop();
    }
    end(R::accessibilityRevoked, true);
}

void TriggerSession::applicationChanged(const std::optional<std::string> &bundleIdentifier) {
    // Any activation, even of another window of the same application, ends what the keys alone
    // told.
    if ((isKeysOnlySession() || (!isActive_ && keysOnlyTyping_ && !keystrokeBuffer_.empty())) &&
        keyboardFocusWindow() != keysOnlyWindow_) {
        forgetKeysOnlyTyping();
        keysOnlyWindow_.reset();
        end(R::focusChanged);
    }
    if (bundleIdentifier == lastFocusedBundleIdentifier_) {
        lastFocusedBundleIdentifier_ = bundleIdentifier;
        return;
    }
    lastRecordedSuppression_.reset();
    // The activation may be reported after the first keys typed into the new window: those stay.
    const auto now = deps_.clock.uptime();
    lateFocus_.seen(keyboardPlace(), now);
    const bool keepsTyped = !isActive_ && lateFocus_.isPending(now);
    resetFocusScope();
    isTypingClosed_ = typingClosedToTrigger().has_value();
    if (keepsTyped) {
        lastFocusedBundleIdentifier_ = bundleIdentifier;
        publishConsumptionState();
        return;
    }
    lateFocus_.forget();
    releaseDeferredConfirmKeys();
    end(R::appChanged);
    lastFocusedBundleIdentifier_ = bundleIdentifier;
}

void TriggerSession::focusLost() {
    // A page its application hides has no focus to read: that is how it always looks, not a loss.
    if (hiddenField(false, std::nullopt) != HiddenField::none) {
        return;
    }
    if (isActive_) {
        holdFocusChange();
        return;
    }
    const auto now = deps_.clock.uptime();
    lateFocus_.seen(keyboardPlace(), now);
    if (lateFocus_.isPending(now)) {
        return; // the window's focus is not readable yet: what was typed there waits for it
    }
    resetFocusScope();
    end(R::focusLost);
}

void TriggerSession::applicationLost() {
    lastFocusedBundleIdentifier_.reset();
    lateFocus_.forget();
    releaseDeferredConfirmKeys();
    resetFocusScope();
    end(R::appLost);
}

void TriggerSession::handleCapturePaused() {
    // The screen is locked: what is typed now may be a password. Forget everything typed so far;
    // a Return kept for the picker never reaches the lock.
    keystrokeBuffer_.clear();
    lateFocus_.forget();
    deferredConfirmKeys_.clear();
    resetFocusScope();
    end(R::focusLost);
}

void TriggerSession::setScreenLocked(bool locked) {
    if (locked == isScreenLocked_) {
        return;
    }
    isScreenLocked_ = locked;
    if (keystrokeMonitor_) {
        keystrokeMonitor_->setCapturePaused(locked);
    }
    if (locked) {
        handleCapturePaused();
    }
}

void TriggerSession::focusChanged(const AccessibilityElementRef &previous,
                                  const AccessibilityElementRef &current,
                                  const std::optional<FocusedElementIdentity> &identity) {
    applyFocusChange(previous, current, identity, true);
    publishConsumptionState(); // with the new field's eligibility, before a key is typed there
}

void TriggerSession::holdFocusChange() {
    if (isFocusSettling_) {
        return;
    }
    isFocusSettling_ = true;
    focusSettleCheck_ =
        deps_.mainQueue.postAfter(kFocusSettle, [weak = std::weak_ptr<int>(alive_), this] {
            if (weak.lock()) {
                isFocusSettling_ = false;
                settleFocus();
            }
        });
}

void TriggerSession::cancelFocusSettling() {
    focusSettleCheck_.cancel();
    isFocusSettling_ = false;
}

void TriggerSession::settleFocus() {
    if (!isActive_) {
        return;
    }
    const auto read = readFocusedElement();
    if (!read.application) {
        applicationLost();
        return;
    }
    if (!read.element) {
        if (hiddenField(false, std::nullopt) != HiddenField::none) {
            return;
        }
        resetFocusScope();
        end(R::focusLost);
        return;
    }
    const auto origin = originIdentity_ ? originIdentity_->element : AccessibilityElementRef();
    applyFocusChange(origin, read.element, read.identity, false);
}

void TriggerSession::applyFocusChange(const AccessibilityElementRef &previous,
                                      const AccessibilityElementRef &current,
                                      const std::optional<FocusedElementIdentity> &identity,
                                      bool mayHold) {
    const bool wasUnobserved = !focusObservation_.isObserved;
    const bool awaitedHiddenFocus = hiddenFocusWait_.isScheduled();
    const bool changed =
        focusDiffersFromObservation(focusObservation_, previous, current, identity);
    bool ending = changed;
    if (isActive_) {
        const bool left = changed || focusLeftOrigin(originIdentity_, previous, current, identity);
        const auto departure = classifyFocusDeparture(
            left, current ? std::optional(deps_.evaluateEligibility(*current)) : std::nullopt);
        if (departure == FocusDeparture::settles && mayHold) {
            holdFocusChange();
            return;
        }
        // Back on the session's field: whatever left it in between was a flicker.
        if (departure == FocusDeparture::stays) {
            cancelFocusSettling();
        }
        ending = left;
    }
    if (changed || wasUnobserved) {
        ++focusRevision_;
    }
    if (changed) {
        lastRecordedSuppression_.reset();
    }
    if (ending) {
        forgetKeysOnlyTyping();
        focusedInputEligibility_.reset();
        lastAccessibilityObservation_.reset();
        rejectedAccessibilityObservation_.reset();
        requiresCurrentBufferTrigger_ = false;
        end(R::focusChanged);
    }
    if (wasUnobserved || !focusedInputEligibility_ ||
        focusedInputEligibility_ == TextInputEligibility::unknown) {
        focusedInputEligibility_ =
            current ? deps_.evaluateEligibility(*current) : TextInputEligibility::unknown;
        if (focusedInputEligibility_ == TextInputEligibility::secure) {
            lastAccessibilityObservation_.reset();
            rejectedAccessibilityObservation_.reset();
            requiresCurrentBufferTrigger_ = false;
            releaseDeferredConfirmKeys();
            lateFocus_.forget();
            end(R::secureField);
        }
    }
    focusObservation_ = FocusObservation::observed(identity);
    if (changed && focusedInputEligibility_ == TextInputEligibility::editable &&
        nonEditableTriggerTime_) {
        const auto typedAt = *nonEditableTriggerTime_;
        nonEditableTriggerTime_.reset();
        // Keys kept for a late focus are decided below, by the field's text; a trigger typed in
        // another application or window was not typed into this field.
        if (deps_.clock.uptime() - typedAt <= kNonEditableTriggerWindow &&
            nonEditableTriggerPlace_ == keyboardPlace() &&
            !lateFocus_.isPending(deps_.clock.uptime())) {
            detect(false);
            return;
        }
    }
    // The page's field has appeared with what was typed while it was hidden.
    if (changed && focusedInputEligibility_ == TextInputEligibility::editable &&
        awaitedHiddenFocus) {
        hiddenFocusWait_.cancel();
        detect(false);
    }
    // The field the keys went to before its focus could be read.
    if (focusedInputEligibility_ == TextInputEligibility::editable &&
        (lateFocus_.isPending(deps_.clock.uptime()) || !deferredConfirmKeys_.empty())) {
        readLateFocus();
    }
}

TriggerSession::HiddenField
TriggerSession::hiddenField(bool hasElement,
                            std::optional<TextInputEligibility> eligibility) const {
    if (eligibility == TextInputEligibility::editable ||
        eligibility == TextInputEligibility::secure) {
        return HiddenField::none;
    }
    const auto request = deps_.hiddenDocumentRequest ? deps_.hiddenDocumentRequest() : std::nullopt;
    if (!request) {
        return HiddenField::none;
    }
    if (request->requestedAt &&
        deps_.clock.uptime() - *request->requestedAt < kHiddenDocumentFocusWait) {
        return HiddenField::awaitingFocus;
    }
    // Once the page had its time, a readable focus that takes no text is believed; only a focus
    // that cannot be read, or not told apart from a field, is the hidden field.
    return !hasElement || eligibility == TextInputEligibility::unknown ? HiddenField::unreadable
                                                                       : HiddenField::none;
}

void TriggerSession::awaitHiddenFocus() {
    if (hiddenFocusWait_.isScheduled()) {
        return;
    }
    const auto request = deps_.hiddenDocumentRequest ? deps_.hiddenDocumentRequest() : std::nullopt;
    if (!request || !request->requestedAt) {
        return;
    }
    const auto remaining =
        std::max(MonotonicTime::duration::zero(),
                 *request->requestedAt + kHiddenDocumentFocusWait - deps_.clock.uptime());
    hiddenFocusWait_ =
        deps_.mainQueue.postAfter(remaining, [weak = std::weak_ptr<int>(alive_), this] {
            if (weak.lock()) {
                settleHiddenFocus();
            }
        });
}

// The field's text lacks the trigger that the keys typed since the focus came in, and no key since
// could have removed it unseen: the text may still be on its way, so the field is read again for a
// short while before the session ends. False once the wait is over.
bool TriggerSession::awaitLateText() {
    if (hasUnpredictedKey_ || hasRequestedInsertion_) {
        return false;
    }
    const auto now = deps_.clock.uptime();
    if (!lateTextSince_) {
        lateTextSince_ = now;
    }
    const auto remaining = *lateTextSince_ + kLateTextWait - now;
    if (remaining <= MonotonicTime::duration::zero()) {
        return false;
    }
    if (!lateTextRead_.isScheduled()) {
        lateTextRead_ = deps_.mainQueue.postAfter(
            std::min<MonotonicTime::duration>(kLateTextReadInterval, remaining),
            [weak = std::weak_ptr<int>(alive_), this] {
                if (weak.lock()) {
                    lateTextRead_ = {};
                    if (!hasRequestedInsertion_ && deps_.restartManager.isAccessibilityTrusted()) {
                        detect(false);
                    }
                }
            });
    }
    return true;
}

void TriggerSession::settleHiddenFocus() {
    hiddenFocusWait_ = {};
    if (keystrokeBuffer_.empty() || !deps_.restartManager.isAccessibilityTrusted()) {
        return;
    }
    const auto read = readFocusedElement();
    const auto eligibility =
        read.element ? std::optional(deps_.evaluateEligibility(*read.element)) : std::nullopt;
    if (!read.application || eligibility == TextInputEligibility::editable ||
        hiddenField(read.element != nullptr, eligibility) == HiddenField::unreadable) {
        detect(false);
        return;
    }
    // The focus settled on something that takes no text: what was typed went there.
    if (patternDetector_.detect(keystrokeBuffer_.text()).isActive) {
        recordSuppression(TriggerSuppressionReason::nonEditableFocus);
    }
    end(R::nonEditableFocus);
}

void TriggerSession::cursorPositionDidChange() {
    if (hasRequestedInsertion_) {
        return;
    }
    const auto now = deps_.clock.uptime();
    if (suppressAccessibilityDetectionUntil_) {
        if (now <= *suppressAccessibilityDetectionUntil_) {
            return;
        }
        suppressAccessibilityDetectionUntil_.reset();
    }
    const bool fromKeystroke =
        lastKeystrokeTime_ && now - *lastKeystrokeTime_ <= kKeystrokeDetectionWindow;
    detect(fromKeystroke);
}

// MARK: keystrokes

void TriggerSession::handleFlagsChanged(ModifierFlags flags) {
    deps_.popoverManager.handleModifierFlags(flags);
    publishConsumptionState();
}

std::optional<std::pair<TriggerSuppressionReason, TriggerSessionEndReason>>
TriggerSession::typingClosedToTrigger() const {
    if (deps_.isTriggerDisabled && deps_.isTriggerDisabled()) {
        return {{TriggerSuppressionReason::appDisabled, R::appDisabled}};
    }
    if (deps_.isTypingClosedToTrigger && deps_.isTypingClosedToTrigger()) {
        return {{TriggerSuppressionReason::tavloField, R::tavloField}};
    }
    return std::nullopt;
}

void TriggerSession::handleCharacterlessKey() {
    if (!deps_.restartManager.isAccessibilityTrusted() || hasRequestedInsertion_) {
        return;
    }
    const auto eligibility = currentInputEligibility();
    if (hiddenField(eligibility.has_value(), eligibility) == HiddenField::none) {
        return; // the field's own text tells what the key did
    }
    // A dead key or Compose makes one character of the keys after it, and Home moves the caret:
    // the keys no longer tell what stands before the caret, nor how many BackSpaces remove it.
    keystrokeBuffer_.clear();
    forgetKeysOnlyTyping();
    end(R::triggerTextGone);
    publishConsumptionState();
}

void TriggerSession::handleKeyDown(const std::string &characters, KeyCode keyCode,
                                   ModifierFlags flags, KeyDestination destination) {
    keysGoToOtherClient_ = destination == KeyDestination::otherClient;
    if (keysGoToOtherClient_) {
        // Another program's grab took the key (a password prompt, a menu): it went there, not into
        // the field, so what the keys typed no longer ends at the field's caret.
        keystrokeBuffer_.clear();
        lateFocus_.forget();
        forgetKeysOnlyTyping();
        end(R::focusLost);
        publishConsumptionState();
        return;
    }
    const auto &codes = deps_.commandShortcutKeys.keyCodes();
    // A shortcut the application received is the application's: the picker does not act on it too.
    const bool swallowed = destination == KeyDestination::picker;
    if (swallowed && isCommandAlone(flags) && keyCode == codes.settings && showsPicker()) {
        end(R::settingsShortcut);
        deps_.notifications.openSettingsRequested.notify();
        publishConsumptionState();
        return;
    }
    if (swallowed && isCommandAlone(flags) && keyCode == codes.copy && isActive_ &&
        deps_.popoverManager.copyFocusedEmoji()) {
        publishConsumptionState();
        return;
    }
    const auto closed = typingClosedToTrigger();
    isTypingClosed_ = closed.has_value();
    if (closed) {
        if (characters == triggerCharacter_) {
            recordSuppression(closed->first);
        }
        end(closed->second);
        publishConsumptionState();
        return;
    }
    handleKeystroke(characters, keyCode, flags, destination);
    publishConsumptionState();
}

void TriggerSession::handleKeystroke(const std::string &characters, KeyCode keyCode,
                                     ModifierFlags flags, KeyDestination destination) {
    if (!deps_.restartManager.isAccessibilityTrusted()) {
        if (characters == triggerCharacter_) {
            recordSuppression(TriggerSuppressionReason::accessibilityNotGranted);
        }
        return;
    }
    // The keys held behind a kept Return reach the session only once that hold is over: a key here
    // means the confirm keys still waiting for the picker can wait no longer.
    releaseDeferredConfirmKeys();
    const auto &named = deps_.commandShortcutKeys.namedKeys();
    const auto navigationKey = named.navigationKey(keyCode);
    if (navigationKey && destination == KeyDestination::application && isArrowKey(*navigationKey)) {
        // The arrow moved the field's caret: the typed text no longer ends at it. The detection
        // that follows reads the field.
        keystrokeBuffer_.clear();
    }
    if (const auto key = destination == KeyDestination::picker ? navigationKey : std::nullopt) {
        if (isKeysOnlySession() && keyboardFocusWindow() != keysOnlyWindow_) {
            // The keys would go to another window than the one they were typed in.
            forgetKeysOnlyTyping();
            keysOnlyWindow_.reset();
            end(R::focusChanged);
        }
        const bool menuOpen = isActive_ && deps_.popoverManager.isShowingEmojiMenu();
        if (!hasRequestedInsertion_ && !menuOpen && (!isActive_ || isConfirmKey(*key))) {
            const bool predictedActive =
                lastKeystrokeExpectedResult_ && lastKeystrokeExpectedResult_->isActive;
            if (predictedActive || patternDetector_.detect(keystrokeBuffer_.text()).isActive) {
                // A picker about to open opens before the key acts; a confirm key acts on the
                // latest query.
                ++detectionRevision_;
                pendingDetection_.cancel();
                detect(true, true);
            }
        }
        const auto now = deps_.clock.uptime();
        if (!isActive_ && isConfirmKey(*key) && lateFocus_.isPending(now) &&
            patternDetector_.detect(keystrokeBuffer_.text()).isActive) {
            // Typed right after a trigger whose field cannot be read yet: the picker may still
            // open for it, briefly.
            deferredConfirmKeys_.push_back({*key, keyCode, flags, now});
            awaitLateFocus();
            return;
        }
        actOnPickerKey(*key, keyCode, flags, menuOpen);
        return;
    }
    if (hasRequestedInsertion_) {
        end(R::typedAfterInsertion);
        return;
    }
    const auto eligibility = currentInputEligibility();
    if (const auto hidden = hiddenField(eligibility.has_value(), eligibility);
        hidden != HiddenField::none) {
        // The application hides its page: the keys are the only witness of what is typed there.
        followKeysOnlyWindow();
        keysOnlyTyping_ = true;
        if (characters == "\r" || characters == "\n" || characters == "\x1b") {
            forgetKeysOnlyTyping();
            end(R::returnOrEscape);
            return;
        }
        const bool typesCharacters =
            !characters.empty() &&
            !hasModifier(flags, kCommandModifier | kOptionModifier | kControlModifier);
        const bool editingKey =
            keyCode == named.deleteKey || keyCode == named.tab || keyCode == named.forwardDelete;
        if (!typesCharacters && !editingKey) {
            // Home, a shortcut, a paste: the page's caret or text may have changed unseen, so the
            // keys no longer tell what stands before the caret.
            keystrokeBuffer_.clear();
            forgetKeysOnlyTyping();
            end(R::triggerTextGone);
            return;
        }
        followKeysOnlyText(characters, keyCode, flags);
        if (hidden == HiddenField::unreadable) {
            lastKeystrokeInputEligibility_ = TextInputEligibility::editable;
        } else {
            awaitHiddenFocus();
        }
        handleTyping(characters, keyCode, flags);
        return;
    }
    keysOnlyTyping_ = false;
    // No focus to read, or one on something that takes no text: the window may have come just now
    // and its field not be known yet (Kate shows a tab, a list cell or nothing before its editor).
    if (!eligibility || eligibility == TextInputEligibility::nonEditable) {
        if (characters == triggerCharacter_ && eligibility) {
            recordSuppression(TriggerSuppressionReason::nonEditableFocus);
            nonEditableTriggerTime_ = deps_.clock.uptime();
            nonEditableTriggerPlace_ = keyboardPlace();
        } else if (characters == triggerCharacter_) {
            recordSuppression(TriggerSuppressionReason::noFocusedInput);
        }
        if (!isActive_ && keepsForLateFocus(characters, keyCode, flags)) {
            // Taken as typed into a field, so that a Return right after the trigger may wait.
            lastKeystrokeInputEligibility_ = TextInputEligibility::editable;
            handleTyping(characters, keyCode, flags);
            awaitLateFocus();
            return;
        }
        lateFocus_.forget();
        end(eligibility ? R::nonEditableFocus : R::noFocusedInput);
        return;
    }
    // The focus reads as a field: the keys' own detection reads it from here on.
    lateFocus_.forget();
    lateFocusRead_.cancel();
    if (eligibility == TextInputEligibility::secure) {
        end(R::secureField);
        return;
    }
    lastKeystrokeInputEligibility_ = eligibility;
    if (focusObservation_.isObserved) {
        lastKeystrokeFocusedElementIdentity_ = focusObservation_.identity;
    }
    if (characters == "\r" || characters == "\n" || characters == "\x1b") {
        end(R::returnOrEscape);
        return;
    }
    handleTyping(characters, keyCode, flags);
}

void TriggerSession::actOnPickerKey(NavigationKey key, KeyCode keyCode, ModifierFlags flags,
                                    bool menuOpen) {
    const bool keepsTrigger = menuOpen || isArrowKey(key) || key == NavigationKey::escape;
    const auto triggerText = patternDetector_.detect(keystrokeBuffer_.text()).triggerText;
    keystrokeBuffer_.clear();
    if (keepsTrigger && isActive_) {
        keystrokeBuffer_.setText(triggerText);
    }
    const bool pickerOpen = isActive_;
    if (forwardNavigationKey(key, flags)) {
        requiresCurrentBufferTrigger_ = true;
    } else if (!pickerOpen && keystrokeMonitor_) {
        // The session ended before the key could act (the focus moved meanwhile, to a dialog's
        // button during the settle): the key the hook kept is the application's after all.
        keystrokeMonitor_->handBack(keyCode);
    }
}

bool TriggerSession::forwardNavigationKey(NavigationKey key, ModifierFlags flags) {
    if (!isActive_) {
        return false;
    }
    if (currentFilter_.empty() && deps_.emptySearchBehavior() == EmptySearchBehavior::hidePicker) {
        end(R::navigationKey);
        return isConfirmKey(key) || key == NavigationKey::escape;
    }
    if (deps_.popoverManager.handleKey(key, flags)) {
        end(R::navigationKey);
        return true;
    }
    return false;
}

void TriggerSession::handleTyping(const std::string &characters, KeyCode keyCode,
                                  ModifierFlags flags) {
    const auto &named = deps_.commandShortcutKeys.namedKeys();
    const bool command = hasModifier(flags, kCommandModifier); // Ctrl
    // Ctrl+Delete removes the next word: the text before the caret stays as it is.
    const bool isForwardWordDelete = keyCode == named.forwardDelete && command;
    const bool isTabOrForwardDelete =
        keyCode == named.tab || (keyCode == named.forwardDelete && !command);
    const bool isDelete = keyCode == named.deleteKey;
    // Alt and Super with a letter type nothing in Linux toolkits, like Ctrl.
    const bool typesNothing =
        command || hasModifier(flags, kOptionModifier) || hasModifier(flags, kControlModifier);
    lastKeystrokeTime_ = deps_.clock.uptime();
    lastKeystrokeExpectedResult_.reset();
    lastInsertedText_.reset();

    if (isActive_) {
        const auto t = patternDetector_.detect(keystrokeBuffer_.text()).triggerText;
        std::optional<std::string> prediction;
        if (isTabOrForwardDelete) {
            prediction = std::string();
        } else if (isForwardWordDelete) {
            prediction = t;
        } else if (isDelete && command) {
            prediction = KeystrokeBuffer::withoutLastWord(t); // Ctrl+BackSpace deletes a word
        } else if (isDelete && !typesNothing) {
            if (isAccentPending_) {
                prediction = t;
            } else {
                const auto clusters = graphemeClusters(t);
                prediction = clusters.empty() ? std::string()
                                              : joinedClusters(clusters, 0, clusters.size() - 1);
            }
        } else if (!isDelete && !characters.empty() && !typesNothing) {
            prediction = t + characters;
        }
        if (!prediction) {
            hasUnpredictedKey_ = true;
        }
        if (prediction) {
            lastKeystrokeExpectedResult_ = patternDetector_.detect(*prediction);
            if (prediction->empty()) {
                rejectedAccessibilityObservation_ = lastAccessibilityObservation_;
                requiresCurrentBufferTrigger_ = true;
                end(R::triggerDeleted);
                suppressAccessibilityDetectionUntil_ =
                    deps_.clock.uptime() + kAccessibilityDetectionSuppression;
                return;
            }
        }
    }
    if (isTabOrForwardDelete) {
        end(R::forwardDeleteOrTab);
        suppressAccessibilityDetectionUntil_ =
            deps_.clock.uptime() + kAccessibilityDetectionSuppression;
        return;
    }
    if (isDelete && command) {
        keystrokeBuffer_.deleteLastWord();
    } else if (isDelete && !typesNothing) {
        if (!isAccentPending_ && !keystrokeBuffer_.empty()) {
            keystrokeBuffer_.removeLastCharacter();
        }
    } else if (!isDelete && !typesNothing && !characters.empty()) {
        keystrokeBuffer_.append(characters);
        lastInsertedText_ = characters;
    }
    scheduleDetection();
}

void TriggerSession::scheduleDetection() {
    const auto revision = ++detectionRevision_;
    pendingDetection_ = deps_.mainQueue.postAfter(
        kDetectionDebounce, [weak = std::weak_ptr<int>(alive_), this, revision] {
            if (weak.lock()) {
                runScheduledDetection(revision);
            }
        });
}

void TriggerSession::runScheduledDetection(std::uint64_t revision) {
    if (revision != detectionRevision_) {
        return;
    }
    if (deps_.restartManager.isAccessibilityTrusted()) {
        detect(true);
    } else {
        stop();
    }
}

std::optional<TextInputEligibility> TriggerSession::currentInputEligibility() {
    if (focusedInputEligibility_ && focusedInputEligibility_ != TextInputEligibility::unknown) {
        return focusedInputEligibility_;
    }
    if (!deps_.restartManager.isAccessibilityTrusted()) {
        return std::nullopt;
    }
    const auto read = readFocusedElement();
    if (!read.element) {
        return std::nullopt;
    }
    focusedInputEligibility_ = deps_.evaluateEligibility(*read.element);
    return focusedInputEligibility_;
}

std::string TriggerSession::appForLog() const {
    if (lastFocusedBundleIdentifier_) {
        return *lastFocusedBundleIdentifier_;
    }
    if (deps_.frontmostApplication) {
        if (const auto app = deps_.frontmostApplication(); app && app->bundleIdentifier) {
            return *app->bundleIdentifier;
        }
    }
    return "unknown";
}

void TriggerSession::recordSuppression(TriggerSuppressionReason reason) {
    if (focusedInputEligibility_ == TextInputEligibility::secure) {
        return; // nothing about secure fields reaches the log
    }
    const auto app = appForLog();
    auto key = std::string(rawValue(reason)) + " " + app;
    if (key == lastRecordedSuppression_) {
        return;
    }
    lastRecordedSuppression_ = std::move(key);
    deps_.debugLog.record("trigger.suppressed", DebugEvent::Level::info,
                          {{"reason", loggedValue(reason)}, {"app", app}});
}

void TriggerSession::triggerPreferenceChanged() {
    setTriggerCharacter(tavlo::triggerCharacter(deps_.userDefaults));
}

void TriggerSession::setTriggerCharacter(const std::string &character) {
    if (character.empty() || character == triggerCharacter_) {
        return;
    }
    triggerCharacter_ = character;
    patternDetector_.setTriggerCharacter(character);
    end(R::triggerCharacterChanged);
}

// MARK: detection

TriggerSession::FocusedRead TriggerSession::readFocusedElement() {
    FocusedRead read;
    read.application = deps_.frontmostApplication ? deps_.frontmostApplication() : std::nullopt;
    if (!read.application || read.application->processIdentifier <= 0) {
        return read;
    }
    auto applicationElement =
        deps_.accessibilityPlatform.applicationElement(read.application->processIdentifier);
    if (!applicationElement) {
        return read;
    }
    applicationElement->setMessagingTimeout(kDefaultMessagingTimeout);
    auto focused = deps_.focusedElementProvider.copyFocusedElement(*applicationElement);
    if (!focused || !*focused) {
        return read;
    }
    (*focused)->setMessagingTimeout(kDefaultMessagingTimeout);
    auto resolved = deps_.focusedElementProvider.resolvedElement(*focused);
    if (!resolved) {
        return read;
    }
    resolved->setMessagingTimeout(kDefaultMessagingTimeout);
    read.element = resolved;
    read.identity = deps_.focusedElementIdentity(*read.application, resolved);
    return read;
}

std::optional<std::string>
TriggerSession::textBeforeCaret(const AccessibilityElement &element) const {
    const auto caret = caretLocation(element);
    if (!caret) {
        return std::nullopt;
    }
    if (caret->index < 1) {
        return std::string();
    }
    // Only the stretch the detection looks at is read, never the field's whole value: a keystroke
    // costs the same in a field of a million characters.
    const auto start =
        caret->index >= kTextBeforeCaretReadLength ? caret->index - kTextBeforeCaretReadLength : 0;
    return element.string(TextRange{start, caret->index - start});
}

TextInputEligibility
TriggerSession::inputEligibility(const AccessibilityElementRef &element,
                                 const std::optional<FocusedElementIdentity> &identity) {
    const bool isObservedFocus =
        focusObservation_.isObserved && identitiesMatch(focusObservation_.identity, identity);
    if (isObservedFocus && focusedInputEligibility_ &&
        focusedInputEligibility_ != TextInputEligibility::unknown) {
        return *focusedInputEligibility_;
    }
    if (!element) {
        return TextInputEligibility::unknown;
    }
    const auto eligibility = deps_.evaluateEligibility(*element);
    if (isObservedFocus) {
        focusedInputEligibility_ = eligibility;
    }
    return eligibility;
}

void TriggerSession::extendBufferFromAccessibilityText(const std::optional<std::string> &text) {
    const auto current = patternDetector_.detect(keystrokeBuffer_.text());
    if (!text || !current.isActive || current.triggerText != keystrokeBuffer_.text()) {
        return;
    }
    const auto bufferClusters = graphemeClusters(keystrokeBuffer_.text());
    const auto textClusters = graphemeClusters(*text);
    for (auto n = bufferClusters.size(); n >= 1; --n) {
        if (n > textClusters.size()) {
            continue;
        }
        bool matches = true;
        for (std::size_t i = 0; i < n && matches; ++i) {
            matches = textClusters[textClusters.size() - n + i] == bufferClusters[i];
        }
        if (!matches) {
            continue;
        }
        const auto before = lastCharacters(joinedClusters(textClusters, 0, textClusters.size() - n),
                                           KeystrokeBuffer::kCapacity);
        keystrokeBuffer_.setText(
            lastCharacters(before + keystrokeBuffer_.text(), KeystrokeBuffer::kCapacity));
        if (!patternDetector_.detect(keystrokeBuffer_.text()).isActive) {
            lastKeystrokeExpectedResult_.reset();
        }
        return;
    }
}

void TriggerSession::alignBufferTriggerText(const TriggerDetectionResult &ax) {
    const auto buffered = patternDetector_.detect(keystrokeBuffer_.text());
    if (!ax.isActive || !buffered.isActive || ax.triggerText == buffered.triggerText ||
        deps_.searchKey(ax.query) != deps_.searchKey(buffered.query)) {
        return;
    }
    const auto clusters = graphemeClusters(keystrokeBuffer_.text());
    const auto remove = std::min(clusters.size(), graphemeCount(buffered.triggerText));
    keystrokeBuffer_.setText(joinedClusters(clusters, 0, clusters.size() - remove) +
                             ax.triggerText);
}

bool TriggerSession::endsWithPendingAccent(const std::optional<std::string> &text,
                                           const std::string &triggerText) {
    if (!text || text->empty()) {
        return false;
    }
    const auto clusters = graphemeClusters(*text);
    const auto &last = clusters.back();
    const auto rest = joinedClusters(clusters, 0, clusters.size() - 1);
    const auto restClusters = graphemeClusters(rest);
    const auto triggerClusters = graphemeClusters(triggerText);
    if (triggerClusters.size() > restClusters.size()) {
        return false;
    }
    for (std::size_t i = 0; i < triggerClusters.size(); ++i) {
        if (restClusters[restClusters.size() - triggerClusters.size() + i] != triggerClusters[i]) {
            return false;
        }
    }
    if (last == "'" || last == "\"" || last == "~") {
        return true;
    }
    const auto scalars = codePoints(last);
    for (const auto scalar : scalars) {
        if (u_charType(static_cast<UChar32>(scalar)) != U_MODIFIER_SYMBOL) {
            return false;
        }
    }
    return !scalars.empty();
}

void TriggerSession::seedBuffer(const std::string &query) {
    if (!patternDetector_.detect(keystrokeBuffer_.text()).isActive) {
        keystrokeBuffer_.setText(triggerCharacter_ + query);
    }
}

void TriggerSession::logStartOrUpdate(const std::string &query, bool fromKeystroke) {
    const auto queryLength = std::to_string(graphemeCount(query));
    if (!isActive_) {
        lastRecordedSuppression_.reset();
        deps_.debugLog.record(
            "trigger.start", DebugEvent::Level::info,
            {{"app", appForLog()},
             {"source", std::string(rawValue(diagnosticCodeForDetectionCause(fromKeystroke)))},
             {"evidence", std::string(debugCode(replacementTextEvidence_))},
             {"queryLen", queryLength}},
            {{"query", withheld(query)}});
    } else {
        deps_.debugLog.record("trigger.update", DebugEvent::Level::info,
                              {{"queryLen", queryLength}}, {{"query", withheld(query)}});
    }
}

void TriggerSession::detect(bool fromKeystroke, bool atPickerKey) {
    const bool k = fromKeystroke;
    if (!deps_.restartManager.isAccessibilityTrusted()) {
        stop();
        return;
    }
    if (keysGoToOtherClient_) {
        end(R::focusLost); // a prompt or popover holding the keyboard shows what was typed there
        return;
    }
    const auto read = readFocusedElement();
    if (!read.application) {
        end(R::noFrontmostApp);
        return;
    }
    if (k && lastKeystrokeFocusedElementIdentity_ && read.identity &&
        !identitiesMatch(lastKeystrokeFocusedElementIdentity_, read.identity)) {
        end(R::focusMismatch);
        return;
    }
    const auto eligibility = inputEligibility(read.element, read.identity);
    if (eligibility == TextInputEligibility::secure) {
        end(R::secureField);
        return;
    }
    auto keptKeysField = std::exchange(lateKeysField_, std::nullopt);
    if (!isActive_ && lateFocus_.isPending(deps_.clock.uptime())) {
        if (eligibility != TextInputEligibility::editable) {
            // Nothing is decided before the field the keys went to can be read: Kate shows an
            // element of no known kind for a moment before its editor.
            awaitLateFocus();
            return;
        }
        // The field is read: what the keys typed there is decided here.
        keptKeysField = takeLateFocus().value_or(KeptKeysField::anotherWindow);
    }
    const auto hidden = hiddenField(read.element != nullptr, eligibility);
    if (hidden == HiddenField::awaitingFocus) {
        // Nothing is decided before the page's field had its time to appear.
        awaitHiddenFocus();
        return;
    }
    const bool isHiddenField = hidden == HiddenField::unreadable;
    std::optional<std::string> text;
    std::optional<TriggerSelectionSnapshot> selection;
    if (read.element) {
        text = textBeforeCaret(*read.element);
        if (const auto range = read.element->selectedTextRange()) {
            selection = TriggerSelectionSnapshot{TriggerSelectionSnapshot::Kind::ordinary,
                                                 range->location, range->length};
        } else if (const auto marker = read.element->selectedTextMarkerCharacterRange()) {
            selection = TriggerSelectionSnapshot{TriggerSelectionSnapshot::Kind::marker,
                                                 marker->location, marker->length};
        }
    }
    const AccessibilityObservation observation{text, read.identity, selection};
    const bool unchanged =
        lastAccessibilityObservation_ && *lastAccessibilityObservation_ == observation;
    lastAccessibilityObservation_ = observation;
    if (rejectedAccessibilityObservation_ && !(*rejectedAccessibilityObservation_ == observation)) {
        rejectedAccessibilityObservation_.reset();
    }
    const auto observationIsRejected = [&] {
        return rejectedAccessibilityObservation_ &&
               *rejectedAccessibilityObservation_ == observation;
    };

    const auto ax = patternDetector_.detect(text.value_or(""));
    if (keptKeysField && !showsKeptKeys(text, *keptKeysField)) {
        keystrokeBuffer_.clear();
        return;
    }
    extendBufferFromAccessibilityText(text);
    alignBufferTriggerText(ax);
    const auto buf = patternDetector_.detect(keystrokeBuffer_.text());
    const bool a = ax.isActive;
    const bool b = buf.isActive;

    if (b) {
        isAccentPending_ = endsWithPendingAccent(text, buf.triggerText);
        if (isAccentPending_) {
            return;
        }
    } else {
        isAccentPending_ = false;
    }
    const bool r0 = requiresCurrentBufferTrigger_;
    if (r0 && !a) {
        requiresCurrentBufferTrigger_ = false;
    }

    TriggerDetectionResult chosen;
    auto input = DetectionInput::accessibility;
    bool fresh = false;
    const auto reject = [&] { rejectedAccessibilityObservation_ = observation; };
    const auto useBuffer = [&] {
        chosen = buf;
        input = DetectionInput::buffer;
    };
    const auto useAx = [&] {
        chosen = ax;
        input = DetectionInput::accessibility;
    };
    bool decided = false;
    if (r0 && b) {
        useBuffer();
        fresh = true;
        decided = true;
    } else if (r0 && a && !b) {
        reject();
        if (!k) {
            useBuffer();
            decided = true;
        }
    }
    if (!decided) {
        if (k && lastKeystrokeExpectedResult_) {
            const auto &e = *lastKeystrokeExpectedResult_;
            if (!e.isActive && a) {
                reject();
                requiresCurrentBufferTrigger_ = true;
            }
            chosen = e;
            input = DetectionInput::buffer;
        } else if (k && requiresCurrentBufferTrigger_) {
            reject();
            useBuffer();
        } else if (k && !a) {
            useBuffer();
        } else if (k && a && b) {
            // At a picker key, what the field shows past the keys handled so far came after it.
            if (buf.triggerText.starts_with(ax.triggerText) ||
                (atPickerKey && ax.triggerText.starts_with(buf.triggerText))) {
                useBuffer();
            } else {
                useAx();
            }
        } else if (k && a && !b) {
            if (observationIsRejected()) {
                useBuffer();
            } else if (!lastInsertedText_) {
                useAx();
            } else if (unchanged || !text || !text->ends_with(*lastInsertedText_)) {
                reject();
                useBuffer();
            } else {
                useAx();
            }
        } else if (!k && observationIsRejected()) {
            useBuffer();
        } else if (!k && isActive_ &&
                   replacementTextEvidence_ == TriggerTextEvidence::capturedKeystrokes &&
                   unchanged && b && !a && !lateTextSince_) {
            // (Once a read lacked the trigger, only a read that shows it keeps the session.)
            useBuffer();
        } else if (!k && !text) {
            useBuffer();
        } else if (!k && isActive_ && a && b && !hasUnpredictedKey_ &&
                   buf.triggerText.size() > ax.triggerText.size() &&
                   buf.triggerText.starts_with(ax.triggerText)) {
            // The field shows only the start of what the keys typed: the rest is on its way.
            useBuffer();
        } else {
            useAx();
        }
    }

    if (a || b) {
        deps_.debugLog.record(
            "trigger.detect", DebugEvent::Level::info,
            {{"source", std::string(rawValue(diagnosticCodeForDetectionCause(k)))},
             {"ax", activityField(ax)},
             {"buffer", activityField(buf)},
             {"chosen", std::string(rawValue(input))}});
    }
    if (k) {
        lastKeystrokeInputEligibility_ =
            isHiddenField ? TextInputEligibility::editable : eligibility;
    }
    // A session opens only in a field that takes text, or from the keys alone in a page its
    // application hides. Whatever the keys or the text show, a focus that takes no text (a
    // terminal's screen, whose caret follows a command line's ":q") or is of no known kind gets no
    // picker: it could insert nothing there, and Return is the application's.
    if (!isActive_ && eligibility != TextInputEligibility::editable && !isHiddenField) {
        if (chosen.isActive) {
            recordSuppression(eligibility == TextInputEligibility::nonEditable
                                  ? TriggerSuppressionReason::nonEditableFocus
                                  : TriggerSuppressionReason::unknownEligibility);
        }
        chosen = TriggerDetectionResult{};
        chosen.triggerCharacter = triggerCharacter_;
    }
    if (fresh) {
        requiresCurrentBufferTrigger_ = false;
        if (a) {
            reject();
        }
    }
    lastInsertedText_.reset();

    if (a) {
        lateTextRead_.cancel();
        lateTextSince_.reset();
    }
    if (!chosen.isActive) {
        if (isActive_ && !k && b && input == DetectionInput::accessibility && awaitLateText()) {
            return;
        }
        if (isActive_) {
            end(R::triggerTextGone);
            if (k) {
                suppressAccessibilityDetectionUntil_ =
                    deps_.clock.uptime() + kAccessibilityDetectionSuppression;
            }
        }
        return;
    }
    if (isHiddenField && !isActive_) {
        // Known from the keys alone: only a trigger typed after text, and only in the window that
        // still has the keyboard, which the insertion's keys are then limited to.
        const auto window = keyboardFocusWindow();
        if (refusesKeysOnlyTrigger() || window != keysOnlyWindow_) {
            return;
        }
        if (deps_.keysOnlyWindow != nullptr) {
            deps_.keysOnlyWindow->set(window);
        }
    }
    if (!a && (k || isHiddenField) && b && !isActive_) {
        replacementTextEvidence_ = TriggerTextEvidence::capturedKeystrokes;
    }
    if (deps_.isTriggerDisabled && deps_.isTriggerDisabled()) {
        if (!isActive_) {
            recordSuppression(TriggerSuppressionReason::appDisabled);
        }
        end(R::appDisabled);
        return;
    }
    if (deps_.isTypingClosedToTrigger && deps_.isTypingClosedToTrigger()) {
        if (!isActive_) {
            recordSuppression(TriggerSuppressionReason::tavloField);
        }
        end(R::tavloField);
        return;
    }
    const bool known = !read.identity || originIdentity_;
    if (originIdentity_ && read.identity && !identitiesMatch(originIdentity_, read.identity)) {
        end(R::focusMismatch);
        return;
    }
    TriggerAnchor anchor;
    bool anchorMoved = false;
    if (cachedTriggerAnchor_ && known) {
        anchor = *cachedTriggerAnchor_;
    } else {
        anchor = deps_.anchorResolver.resolve(read.application->processIdentifier, read.element,
                                              chosen.triggerText);
        anchorMoved = provisionalTriggerAnchor_ && *provisionalTriggerAnchor_ != anchor;
        // A field whose text and caret come later than the keys (a sandboxed web page) may not
        // show the trigger before the caret yet: its line or its frame stand in for it until one
        // of the next few readings finds the trigger.
        const bool precise = anchor.source == TriggerAnchor::Source::renderedCaret ||
                             anchor.source == TriggerAnchor::Source::characterBounds ||
                             anchor.source == TriggerAnchor::Source::markerBounds;
        if (precise || !read.element || ++provisionalAnchorReadings_ > kProvisionalAnchorReadings) {
            cachedTriggerAnchor_ = anchor;
            provisionalTriggerAnchor_.reset();
        } else {
            provisionalTriggerAnchor_ = anchor;
        }
    }
    if (!originIdentity_) {
        originIdentity_ = read.identity;
    }
    if (isActive_ && chosen.query == currentFilter_ && known && !anchorMoved) {
        return;
    }
    logStartOrUpdate(chosen.query, k);
    isActive_ = true;
    currentFilter_ = chosen.query;
    seedBuffer(chosen.query);
    if (chosen.query.empty() && deps_.emptySearchBehavior() == EmptySearchBehavior::hidePicker) {
        deps_.popoverManager.hide();
    } else {
        deps_.popoverManager.show(anchor, chosen.query, originIdentity_, replacementTextEvidence_);
    }
    publishConsumptionState();
    if (onStateChanged_) {
        onStateChanged_(TriggerSessionState{isActive_, currentFilter_});
    }
}

} // namespace tavlo
