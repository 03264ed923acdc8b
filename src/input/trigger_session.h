#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "accessibility/accessibility_element.h"
#include "accessibility/cursor_position_observer.h"
#include "accessibility/focus_change_tests.h"
#include "accessibility/focused_application.h"
#include "accessibility/focused_element_change_observer.h"
#include "accessibility/focused_element_identity.h"
#include "accessibility/text_input_eligibility.h"
#include "accessibility/trigger_anchor.h"
#include "accessibility/trigger_session_controlling.h"
#include "foundation/clock.h"
#include "foundation/main_queue.h"
#include "foundation/signal.h"
#include "input/emoji_trigger_detector.h"
#include "input/keystroke_buffer.h"
#include "input/keystroke_consumption.h"
#include "input/keystroke_monitor.h"
#include "input/late_focus_wait.h"
#include "input/trigger_session_end_reason.h"
#include "personal/empty_search_behavior.h"
#include "ports/emoji_inserting.h"

namespace tavlo {

class AccessibilityPlatform;
class CommandShortcutKeys;
class DebugLog;
class FocusedElementProviding;
class KeysOnlyWindow;
class NotificationHub;
class PopoverManaging;
class RestartManaging;
class TriggerAnchorResolving;
class UserDefaults;

// The selection a detection saw: a plain text range, or the character range of a text-marker range.
struct TriggerSelectionSnapshot {
    enum class Kind { ordinary, marker };
    Kind kind = Kind::ordinary;
    std::int64_t location = 0;
    std::int64_t length = 0;
    friend bool operator==(const TriggerSelectionSnapshot &,
                           const TriggerSelectionSnapshot &) = default;
};

// What one detection saw of the focused field. Equal when the texts, identities (by identity match)
// and selections agree.
struct AccessibilityObservation {
    std::optional<std::string> text; // before the caret
    std::optional<FocusedElementIdentity> identity;
    std::optional<TriggerSelectionSnapshot> selection;
    friend bool operator==(const AccessibilityObservation &a, const AccessibilityObservation &b);
};

// Where the detection a session acts on came from.
enum class DetectionInput { accessibility, buffer };
[[nodiscard]] constexpr std::string_view rawValue(DetectionInput input) {
    return input == DetectionInput::accessibility ? "ax" : "buffer";
}

// The state machine behind one picker session: notices a trigger and a query in the focused field
// (through accessibility or the keystroke buffer), opens the picker at the caret, keeps the query
// up to date while the user types, and ends the session for one of its reasons. It publishes its
// state to the focus tracker and the swallow decision's inputs to the keyboard hook's thread. Typed
// text lives only in memory: events carry lengths, never characters. Main thread.
class TriggerSession final : public TriggerSessionControlling,
                             public KeystrokeMonitorDelegate,
                             public CursorPositionObserverDelegate {
public:
    static constexpr auto kDetectionDebounce = std::chrono::milliseconds{30};
    static constexpr auto kKeystrokeDetectionWindow = std::chrono::milliseconds{150};
    static constexpr auto kAccessibilityDetectionSuppression = std::chrono::milliseconds{150};
    static constexpr auto kNonEditableTriggerWindow = std::chrono::seconds{1};
    static constexpr std::int64_t kTextBeforeCaretReadLength = 256; // UTF-16 units
    // Readings after the first that look again for an anchor better than the field's line or frame.
    static constexpr int kProvisionalAnchorReadings = 4;
    // How long an open session waits before it trusts a focus read that left its field for
    // something that takes no text. Gecko reports the FocusOut/FocusIn of a key grab as focus on
    // the field's document and back; both arrive within this time of the grabbed key.
    static constexpr auto kFocusSettle = std::chrono::milliseconds{400};
    // How long after asking an application that hides its document the focus may take to arrive in
    // its page: up to ~1.5 s for a large page.
    static constexpr auto kHiddenDocumentFocusWait = std::chrono::seconds{2};
    // How long an open session reads its field again when the text lacks the trigger the keys
    // typed: Gecko's accessible text can trail the keys under load.
    static constexpr auto kLateTextWait = std::chrono::milliseconds{300};
    static constexpr auto kLateTextReadInterval = std::chrono::milliseconds{50};
    // While keys typed before the focus could be read show a trigger, the focus is read this
    // often, until it reads or `LateFocusWait::kWait` has passed.
    static constexpr auto kLateFocusReadInterval = std::chrono::milliseconds{50};
    // How long Return, typed in the same burst as such a trigger, waits for the picker before it
    // goes to the application. The keys typed after a Return the picker took are held for 0.3 s
    // after the session handled it (`SyntheticKeyLedger::kHoldLimit`): handed back within this
    // time, the Return still reaches the field ahead of them.
    static constexpr auto kLateFocusConfirmWait = std::chrono::milliseconds{200};

    struct Dependencies {
        RestartManaging &restartManager;
        std::function<std::unique_ptr<KeystrokeMonitoring>()> makeKeystrokeMonitor;
        CursorPositionObserving &cursorObserver;
        PopoverManaging &popoverManager;
        TriggerAnchorResolving &anchorResolver;
        FocusedElementProviding &focusedElementProvider;
        AccessibilityPlatform &accessibilityPlatform;
        std::function<std::optional<FocusedApplication>()> frontmostApplication;
        // The frontmost application is on the exclusions list.
        std::function<bool()> isTriggerDisabled;
        // One of our own windows has the keyboard outside a field that accepts the trigger.
        std::function<bool()> isTypingClosedToTrigger;
        std::function<EmptySearchBehavior()> emptySearchBehavior;
        CommandShortcutKeys &commandShortcutKeys;
        MainQueue &mainQueue;
        const Clock &clock;
        NotificationHub &notifications;
        UserDefaults &userDefaults;
        DebugLog &debugLog;
        // Defaults: FocusedElementIdentity::make, evaluateTextInputEligibility, the search key.
        std::function<FocusedElementIdentity(const FocusedApplication &,
                                             const AccessibilityElementRef &)>
            focusedElementIdentity;
        std::function<TextInputEligibility(const AccessibilityElement &)> evaluateEligibility;
        std::function<std::string(std::string_view)> searchKey;
        // The frontmost application hides its document until asked (absent: it shows it).
        std::function<std::optional<HiddenDocumentRequest>()> hiddenDocumentRequest{};
        // The top-level window holding the keyboard focus (none: the focus is on no window).
        std::function<std::optional<std::uint64_t>()> keyboardFocusWindow{};
        // Where a session whose trigger is known from the keys alone records its window, for its
        // insertion.
        KeysOnlyWindow *keysOnlyWindow = nullptr;
    };

    explicit TriggerSession(Dependencies dependencies);
    ~TriggerSession() override;
    TriggerSession(const TriggerSession &) = delete;
    TriggerSession &operator=(const TriggerSession &) = delete;

    // TriggerSessionControlling
    void setOnStateChanged(std::function<void(const TriggerSessionState &)> callback) override;
    [[nodiscard]] bool hasStarted() const override { return hasStarted_; }
    void start() override;
    void stop() override;
    void accessibilityRevoked() override;
    void applicationChanged(const std::optional<std::string> &bundleIdentifier) override;
    void focusLost() override;
    void applicationLost() override;
    void focusChanged(const AccessibilityElementRef &previous,
                      const AccessibilityElementRef &current,
                      const std::optional<FocusedElementIdentity> &identity) override;
    void dismiss() override;

    // KeystrokeMonitorDelegate
    void handleKeyDown(const std::string &characters, KeyCode keyCode, ModifierFlags flags,
                       KeyDestination destination) override;
    void handleCharacterlessKey() override;
    void handleFlagsChanged(ModifierFlags flags) override;
    void handleCapturePaused() override;

    // CursorPositionObserverDelegate
    void cursorPositionDidChange() override;

    // The desktop's screen lock: while locked nothing typed is observed, and what was typed before
    // is forgotten.
    void setScreenLocked(bool locked);

    // The picker's callbacks (wired by the composition root).
    void insertionStarted();
    // A started insertion ended without the emoji in the field.
    void insertionFailed();
    void pickerClosed();

    // `force` publishes the idle state even when no session was open.
    void end(TriggerSessionEndReason reason, bool force = false);
    // `atPickerKey`: run for a key the picker took; the field may already hold keys typed after it.
    void detect(bool fromKeystroke, bool atPickerKey = false);
    // After a keyboard layout change or any other change of what the hook's thread decides from.
    void publishConsumptionState();
    void triggerPreferenceChanged();
    void setTriggerCharacter(const std::string &triggerCharacter);

    [[nodiscard]] bool showsPicker() const;
    [[nodiscard]] bool isActive() const { return isActive_; }
    [[nodiscard]] const std::string &currentFilter() const { return currentFilter_; }
    [[nodiscard]] const std::string &triggerCharacter() const { return triggerCharacter_; }
    [[nodiscard]] const KeystrokeBuffer &keystrokeBuffer() const { return keystrokeBuffer_; }
    [[nodiscard]] TriggerTextEvidence replacementTextEvidence() const {
        return replacementTextEvidence_;
    }
    [[nodiscard]] bool requiresCurrentBufferTrigger() const {
        return requiresCurrentBufferTrigger_;
    }
    [[nodiscard]] const std::shared_ptr<KeystrokeConsumptionSnapshot> &consumptionSnapshot() const {
        return consumptionSnapshot_;
    }

private:
    // Where the frontmost application hides its document: the focus has not arrived in its page
    // yet (`awaitingFocus`), or never will (`unreadable`); `none`: the focus read is believed.
    enum class HiddenField { none, awaitingFocus, unreadable };
    // A field read for keys kept for a late focus: in the window they were typed in, or in another
    // window of the application.
    enum class KeptKeysField { typedThere, anotherWindow };

    struct FocusedRead {
        std::optional<FocusedApplication> application;
        AccessibilityElementRef element;
        std::optional<FocusedElementIdentity> identity;
    };

    void startKeystrokeMonitoring();
    void observeTriggerPreference();
    void handleKeystroke(const std::string &characters, KeyCode keyCode, ModifierFlags flags,
                         KeyDestination destination);
    [[nodiscard]] bool forwardNavigationKey(NavigationKey key, ModifierFlags flags);
    void handleTyping(const std::string &characters, KeyCode keyCode, ModifierFlags flags);
    // What the picker does with a navigation key it took; a key it cannot act on goes back to the
    // application.
    void actOnPickerKey(NavigationKey key, KeyCode keyCode, ModifierFlags flags, bool menuOpen);
    // The frontmost application is excluded, or our own window has the keyboard outside a field
    // that takes the trigger: why no trigger may start, and how a session ends for it.
    [[nodiscard]] std::optional<std::pair<TriggerSuppressionReason, TriggerSessionEndReason>>
    typingClosedToTrigger() const;
    void scheduleDetection();
    void runScheduledDetection(std::uint64_t revision);
    [[nodiscard]] std::optional<TextInputEligibility> currentInputEligibility();
    void recordSuppression(TriggerSuppressionReason reason);
    [[nodiscard]] FocusedRead readFocusedElement();
    [[nodiscard]] std::optional<std::string>
    textBeforeCaret(const AccessibilityElement &element) const;
    [[nodiscard]] TextInputEligibility
    inputEligibility(const AccessibilityElementRef &element,
                     const std::optional<FocusedElementIdentity> &identity);
    void extendBufferFromAccessibilityText(const std::optional<std::string> &text);
    void alignBufferTriggerText(const TriggerDetectionResult &ax);
    [[nodiscard]] static bool endsWithPendingAccent(const std::optional<std::string> &text,
                                                    const std::string &triggerText);
    void seedBuffer(const std::string &query);
    void logStartOrUpdate(const std::string &query, bool fromKeystroke);
    [[nodiscard]] bool showsPickerFor(const TriggerDetectionResult &result) const;
    [[nodiscard]] std::string appForLog() const;
    void resetFocusScope();
    void applyFocusChange(const AccessibilityElementRef &previous,
                          const AccessibilityElementRef &current,
                          const std::optional<FocusedElementIdentity> &identity, bool mayHold);
    void holdFocusChange();
    void cancelFocusSettling();
    void settleFocus();
    [[nodiscard]] HiddenField hiddenField(bool hasElement,
                                          std::optional<TextInputEligibility> eligibility) const;
    void awaitHiddenFocus();
    void settleHiddenFocus();
    [[nodiscard]] bool awaitLateText();
    [[nodiscard]] std::optional<std::uint64_t> keyboardFocusWindow() const;
    [[nodiscard]] bool isKeysOnlySession() const;
    void followKeysOnlyWindow();
    void forgetKeysOnlyTyping();
    [[nodiscard]] bool refusesKeysOnlyTrigger() const;
    [[nodiscard]] TriggerStart triggerStart() const;
    void followKeysOnlyText(const std::string &characters, KeyCode keyCode, ModifierFlags flags);
    [[nodiscard]] KeyboardPlace keyboardPlace() const;
    [[nodiscard]] bool keepsForLateFocus(const std::string &characters, KeyCode keyCode,
                                         ModifierFlags flags);
    [[nodiscard]] std::optional<KeptKeysField> takeLateFocus();
    [[nodiscard]] bool showsKeptKeys(const std::optional<std::string> &text,
                                     KeptKeysField field) const;
    void awaitLateFocus();
    void pollLateFocus();
    void readLateFocus();
    void releaseDeferredConfirmKeys();

    Dependencies deps_;
    std::function<void(const TriggerSessionState &)> onStateChanged_;
    EmojiTriggerDetector patternDetector_;
    KeystrokeBuffer keystrokeBuffer_;
    std::shared_ptr<KeystrokeConsumptionSnapshot> consumptionSnapshot_ =
        std::make_shared<KeystrokeConsumptionSnapshot>();
    Connection triggerPreferenceObserver_;
    std::unique_ptr<KeystrokeMonitoring> keystrokeMonitor_;
    ScheduledTask pendingDetection_;
    ScheduledTask focusSettleCheck_;
    ScheduledTask hiddenFocusWait_;
    ScheduledTask lateTextRead_;
    ScheduledTask lateFocusRead_;

    std::string triggerCharacter_;
    std::optional<FocusedElementIdentity> originIdentity_;
    std::string currentFilter_;
    std::optional<TriggerAnchor> cachedTriggerAnchor_;
    // The last anchor found while the field did not show the trigger before the caret, and how
    // often it was looked for again.
    std::optional<TriggerAnchor> provisionalTriggerAnchor_;
    int provisionalAnchorReadings_ = 0;
    std::optional<std::string> lastFocusedBundleIdentifier_;
    std::optional<TextInputEligibility> focusedInputEligibility_;
    FocusObservation focusObservation_ = FocusObservation::unobserved();
    std::optional<MonotonicTime> lastKeystrokeTime_;
    std::optional<TriggerDetectionResult> lastKeystrokeExpectedResult_;
    std::optional<TextInputEligibility> lastKeystrokeInputEligibility_;
    std::optional<FocusedElementIdentity> lastKeystrokeFocusedElementIdentity_;
    std::optional<std::string> lastInsertedText_;
    std::optional<AccessibilityObservation> lastAccessibilityObservation_;
    std::optional<AccessibilityObservation> rejectedAccessibilityObservation_;
    TriggerTextEvidence replacementTextEvidence_ = TriggerTextEvidence::accessibility;
    bool requiresCurrentBufferTrigger_ = false;
    std::optional<MonotonicTime> suppressAccessibilityDetectionUntil_;
    // A trigger typed while the focus took no text, and where the keyboard was then: it counts
    // only for a field of that same window.
    std::optional<MonotonicTime> nonEditableTriggerTime_;
    KeyboardPlace nonEditableTriggerPlace_;
    bool hasRequestedInsertion_ = false;
    // Insertions started in this session and those that ended without the emoji: the end record
    // says "inserted" only while some insertion did not fail.
    int requestedInsertions_ = 0;
    int failedInsertions_ = 0;
    // A key since the trigger appeared whose effect on the field the keys cannot tell (Home, a
    // shortcut, a paste).
    bool hasUnpredictedKey_ = false;
    std::optional<MonotonicTime> lateTextSince_; // the first read that lacked the keys' trigger
    std::uint64_t detectionRevision_ = 0;
    std::optional<std::string> lastRecordedSuppression_;
    bool isAccentPending_ = false;
    // Keys typed where the field cannot be read: the window they were typed in, whether they came
    // through that route (the last key did), and the text they leave before the caret there as far
    // as they tell (from the last key whose effect they cannot tell).
    std::optional<std::uint64_t> keysOnlyWindow_;
    bool keysOnlyTyping_ = false;
    std::optional<KeptKeysField> lateKeysField_; // the next detection decides the keys kept
    KeystrokeBuffer keysOnlyText_;
    // Keys typed before the focus could be read, and the confirm keys typed right after them that
    // wait for the picker those keys may open.
    LateFocusWait lateFocus_;
    struct DeferredKey {
        NavigationKey key = NavigationKey::enter;
        KeyCode keyCode = 0;
        ModifierFlags flags = 0;
        MonotonicTime at;
    };
    std::vector<DeferredKey> deferredConfirmKeys_;
    bool isFocusSettling_ = false;
    bool isActive_ = false;
    bool hasStarted_ = false;
    bool isScreenLocked_ = false;
    // The last key went to another program's grab of the keyboard: what its fields show meanwhile
    // was typed there, not into a field of the frontmost window's.
    bool keysGoToOtherClient_ = false;
    // As the last key or application change found it, for the keyboard hook's thread.
    bool isTypingClosed_ = false;
    std::uint64_t focusRevision_ = 0; // raised at every change of focus
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace tavlo
