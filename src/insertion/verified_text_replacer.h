#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "accessibility/focused_element_identity.h"
#include "debug_log/diagnostic_field_code.h"
#include "foundation/clock.h"
#include "insertion/accessibility_text_editing_target.h"
#include "insertion/direct_replacement_result.h"
#include "ports/emoji_inserting.h"

namespace tavlo {

class Clock;
class DebugLog;
class InsertionPacing;
class KeysOnlyWindow;
class KeystrokeSimulating;

// What the insertion queue asks of the replacer. Worker thread; one call at a time; a stop request
// is seen at the replacer's own checks and at every wait.
class DirectTextReplacing {
public:
    virtual ~DirectTextReplacing() = default;
    // Puts `replacement` (empty: nothing) in place of `trigger` typed right before the caret of
    // `identity`.
    [[nodiscard]] virtual DirectReplacementResult
    replace(std::string_view trigger, std::string_view replacement,
            const std::optional<FocusedElementIdentity> &identity, TriggerTextEvidence evidence,
            const std::stop_token &stop) = 0;
    // Types `text` at an empty caret of `identity`; nothing is replaced.
    [[nodiscard]] virtual DirectReplacementResult
    insert(std::string_view text, const std::optional<FocusedElementIdentity> &identity,
           const std::stop_token &stop) = 0;
};

// Details of one keyboard-selection attempt, logged as the long form of "insert.attempt".
struct InsertionAttemptRecord {
    std::optional<DiagnosticFieldCode> step;
    std::optional<std::string> trigger;
    std::optional<std::string> seen;
    std::optional<std::int64_t> ms;
    // Not logged: the replacement was typed over the selected trigger and the field never showed
    // it; what the typing left was put back as it was.
    bool typedUnseen = false;
};

// `unselected`: the field went on showing the caret right after the trigger, as if the selection
// had never been written (an application that ignores the bus's writes); nothing was typed.
enum class SelectedTextTypingResult : std::uint8_t { typed, refused, overlong, unselected };

// Types the replacement over the trigger text once it is proved selected. Worker thread.
class SelectedTextFallbackTyping {
public:
    virtual ~SelectedTextFallbackTyping() = default;
    [[nodiscard]] virtual SelectedTextTypingResult
    typeReplacingSelection(std::string_view trigger, std::string_view replacement,
                           const FocusedElementIdentity &identity, TextRange triggerRange,
                           const std::stop_token &stop) = 0;
};

enum class KeyboardSelectionOutcome : std::uint8_t {
    replaced,
    abandoned,
    inconclusive,
    unexpectedSelection
};

// Where the trigger text stands: the empty caret right after it and its range, in UTF-16 units.
struct TriggerContext {
    AccessibilityTextSelection caret;
    TextRange triggerRange;
    std::string typed; // the trigger's text as the field reads it
};

// Replaces the typed trigger text in another application's field and proves it by reading the field
// back. It first proves that the trigger text still ends at the caret of the very field it was
// typed in; then it writes through accessibility (insert, delete, place the caret, read back) where
// the field allows it, and otherwise falls back to synthesised keys in a fixed order, each verified
// as far as the field lets it: typing over the selected trigger, selecting it with Shift+Left
// (batch, then stepwise), BackSpaces confirmed one by one; and, when the trigger is known only from
// keystrokes, counted BackSpaces inside web content. It never deletes the user's text without proof
// that it is the trigger. Every attempt and stop is logged with compact codes, never with the
// field's text.
//
// Runs on the insertion worker; every accessibility check is one trip to the main thread (a fresh
// resolution of the focused field each time); waits walk fixed schedules and end early on a stop.
class VerifiedTextReplacer final : public DirectTextReplacing {
public:
    struct Dependencies {
        FocusedTextEditingTargetProviding &targetProvider; // main thread
        KeystrokeSimulating &simulator;                    // worker thread
        SelectedTextFallbackTyping &selectedTextFallbackTyper;
        DebugLog &debugLog;
        InsertionPacing &pacing;
        const Clock &clock;
        // The window a trigger known from the keys alone was typed in (main thread); none: the keys
        // of such an insertion are limited to the page's process alone.
        const KeysOnlyWindow *keysOnlyWindow = nullptr;
    };

    explicit VerifiedTextReplacer(Dependencies dependencies);
    VerifiedTextReplacer(const VerifiedTextReplacer &) = delete;
    VerifiedTextReplacer &operator=(const VerifiedTextReplacer &) = delete;

    [[nodiscard]] DirectReplacementResult
    replace(std::string_view trigger, std::string_view replacement,
            const std::optional<FocusedElementIdentity> &identity, TriggerTextEvidence evidence,
            const std::stop_token &stop) override;
    [[nodiscard]] DirectReplacementResult
    insert(std::string_view text, const std::optional<FocusedElementIdentity> &identity,
           const std::stop_token &stop) override;

    // Main thread: the trigger context in `target` when it is the field of `identity`.
    [[nodiscard]] static std::optional<TriggerContext>
    triggerContext(const AccessibilityTextEditingTarget &target, std::string_view trigger,
                   const FocusedElementIdentity &identity);

    // The steps, public for their own tests.
    [[nodiscard]] std::optional<TriggerContext>
    lookUpTriggerContext(std::string_view trigger, const FocusedElementIdentity &identity,
                         const std::stop_token &stop);
    void deselectTrigger(std::string_view trigger, TextRange triggerRange,
                         const FocusedElementIdentity &identity, const std::stop_token &stop);
    [[nodiscard]] DirectReplacementResult
    replaceByKeystrokes(std::string_view trigger, std::string_view replacement,
                        const FocusedElementIdentity &identity, TextRange triggerRange,
                        bool inWebArea, const std::stop_token &stop);
    [[nodiscard]] bool restoreCaretAfterTrigger(std::string_view trigger, TextRange triggerRange,
                                                const FocusedElementIdentity &identity,
                                                const std::stop_token &stop);
    // The selection once it has stayed the same for the quiet period; none when it never did
    // within the bound, the field went away or the wait was stopped.
    [[nodiscard]] std::optional<TextRange>
    waitForSelectionToSettle(const FocusedElementIdentity &identity, const std::stop_token &stop);
    // After keys of a failed keyboard selection: waits for them to land, puts the caret back after
    // the trigger, and waits again; true only when the settled field shows the caret right after
    // the intact trigger text with nothing selected.
    [[nodiscard]] bool settleAndRestoreCaretAfterTrigger(std::string_view trigger,
                                                         TextRange triggerRange,
                                                         const FocusedElementIdentity &identity,
                                                         const std::stop_token &stop);
    [[nodiscard]] DirectReplacementResult
    replaceByBackspaces(std::string_view trigger, std::string_view replacement,
                        const FocusedElementIdentity &identity, const std::stop_token &stop);
    [[nodiscard]] DirectReplacementResult
    replaceByUnverifiedBackspaces(std::string_view trigger, std::string_view replacement,
                                  const FocusedElementIdentity &identity,
                                  const std::stop_token &stop);
    [[nodiscard]] KeyboardSelectionOutcome
    replaceBySelectingTrigger(std::string_view trigger, std::string_view replacement,
                              const FocusedElementIdentity &identity, bool stepwise,
                              InsertionAttemptRecord &attempt, const std::stop_token &stop);

    [[nodiscard]] DirectReplacementResult replaceInHiddenPage(std::string_view trigger,
                                                              std::string_view replacement,
                                                              std::int32_t processIdentifier,
                                                              const std::stop_token &stop);
    [[nodiscard]] std::optional<std::int32_t> hiddenPageProcess(const std::stop_token &stop);
    // Runs `work` with the synthesiser's keys limited to the process and, unless 0, to its window.
    [[nodiscard]] DirectReplacementResult
    withKeysForProcess(std::int32_t processIdentifier, std::uint64_t window,
                       const std::function<DirectReplacementResult()> &work);
    void logAttempt(DiagnosticFieldCode method, DiagnosticFieldCode outcome,
                    const InsertionAttemptRecord &record);
    void logAttempt(DiagnosticFieldCode method, DiagnosticFieldCode outcome);
    void logStop(DiagnosticFieldCode reason);
    void logDeletionStop(int posted, std::string_view trigger, TextRange triggerRange,
                         const FocusedElementIdentity &identity);

    // The field in which a batch of Shift+Left presses last left no visible selection. Main thread.
    [[nodiscard]] const std::optional<FocusedElementIdentity> &fieldHidingSelection() const {
        return fieldHidingSelection_;
    }

    // Where typed text goes: the trigger's range (empty when there is none), what followed it
    // (none: not checked) and when the typing began. Plain value.
    struct TypingPlace {
        AccessibilityTextSelection::Kind kind = AccessibilityTextSelection::Kind::ordinary;
        TextRange triggerRange;
        std::optional<FollowingText> following;
        MonotonicTime typedAt;
    };
    // Main thread: the place of typing over (or after) `triggerRange` in `target`.
    [[nodiscard]] static TypingPlace typingPlace(const AccessibilityTextEditingTarget &target,
                                                 AccessibilityTextSelection::Kind kind,
                                                 TextRange triggerRange, MonotonicTime typedAt);
    // After `typed` was posted at `place`: reads it back over the step schedule. Dispatched when it
    // stands where the trigger stood with what followed still after it, or when the field cannot
    // be read. Otherwise aborted, with the user's text as it was: a trigger still there is left
    // with the caret after it; a character that arrived instead is removed and the trigger typed
    // back; where the trigger is gone and nothing arrived, `typed` is typed once more, and the
    // trigger typed back when that fails too. `seen` gets the last selection read.
    [[nodiscard]] DirectReplacementResult
    confirmTyped(std::string_view trigger, std::string_view typed,
                 const FocusedElementIdentity &identity, const TypingPlace &place,
                 std::optional<std::string> &seen, const std::stop_token &stop);

private:
    struct SelectionVerdict;
    // Typed text read back: in place, not there with the trigger gone (the caret where it goes),
    // not there with the trigger still in place, other text in its place, the field changed
    // otherwise, or the field cannot be read.
    // `afterTrigger`: the typed text arrived, but after the trigger, which stands.
    enum class TypedText : std::uint8_t {
        seen,
        missing,
        triggerStands,
        afterTrigger,
        other,
        changed,
        unreadable
    };
    struct TypedReading {
        TypedText state = TypedText::unreadable;
        std::string
            arrived; // `other` and `afterTrigger`: the text to take back, right before the caret
        std::int64_t arrivedAt = 0;
        std::optional<TextRange> selection;
    };
    // Main thread: one reading of typed text at `place`.
    [[nodiscard]] static TypedReading readTyped(const AccessibilityTextEditingTarget *target,
                                                std::string_view trigger, std::string_view typed,
                                                const FocusedElementIdentity &identity,
                                                const TypingPlace &place);
    // Worker thread: whether `typed` stands in place now, for the synthesiser's wait.
    [[nodiscard]] std::function<bool()> textTakenCheck(std::string_view trigger,
                                                       std::string_view typed,
                                                       const FocusedElementIdentity &identity,
                                                       const TypingPlace &place,
                                                       const std::stop_token &stop);
    // Types `typed` at `place`, the synthesiser's wait ending once the field shows it.
    [[nodiscard]] bool typeChecked(std::string_view trigger, std::string_view typed,
                                   const FocusedElementIdentity &identity, const TypingPlace &place,
                                   const std::stop_token &stop);
    [[nodiscard]] TypedReading readBackTyped(std::string_view trigger, std::string_view typed,
                                             const FocusedElementIdentity &identity,
                                             const TypingPlace &place, const std::stop_token &stop);
    [[nodiscard]] bool removeArrived(const TypedReading &reading,
                                     const FocusedElementIdentity &identity,
                                     const TypingPlace &place, const std::stop_token &stop);

    // After a keystroke route failed: where the field shows the caret inside the trigger's range
    // with the trigger's start before it and what followed the trigger right after it (BackSpaces
    // that stopped part-way, typing that took the selected trigger and brought nothing), the rest
    // of the trigger is typed back and read back; a trigger still selected is deselected. True when
    // the trigger was typed back whole. Runs also after a stop.
    // After a direct write that left the trigger in place with the new text behind it (keys the
    // application took between the insert and the delete stand between them, or the field refused
    // the delete): the new text is taken out again and the trigger replaced once more, in front of
    // those keys; where the field refuses deletes, verified BackSpaces take the trigger instead.
    // None when the new text does not stand right after the intact trigger (and such keys),
    // followed by what followed the trigger: nothing of ours to mend. Runs also after a stop.
    [[nodiscard]] std::optional<DirectReplacementResult>
    mendWriteBesideTrigger(std::string_view trigger, std::string_view replacement,
                           const FocusedElementIdentity &identity, TextRange triggerRange,
                           const FollowingText &following);

    bool putTriggerBack(std::string_view trigger, const FocusedElementIdentity &identity,
                        TextRange triggerRange, AccessibilityTextSelection::Kind kind,
                        const std::optional<FollowingText> &following);

    // Where counted BackSpaces that no reading of the field proves stopped after `deleted` presses
    // (or the typing after them failed), the deleted characters are typed back while `sameField`
    // says the keys still go where the BackSpaces went.
    void typeBackDeleted(std::string_view trigger, int deleted,
                         const std::function<bool()> &sameField);

    // Runs `work` with the synthesiser's keys limited to the field's process.
    [[nodiscard]] DirectReplacementResult
    withKeysForField(const std::optional<FocusedElementIdentity> &identity,
                     const std::function<DirectReplacementResult()> &work);
    [[nodiscard]] DirectReplacementResult
    replaceInField(std::string_view trigger, std::string_view replacement,
                   const std::optional<FocusedElementIdentity> &identity,
                   TriggerTextEvidence evidence, const std::stop_token &stop);
    [[nodiscard]] DirectReplacementResult
    insertAtCaret(std::string_view text, const std::optional<FocusedElementIdentity> &identity,
                  const std::stop_token &stop);

    // Runs `work` with the focused target (null when none) on the main thread; false when not run.
    bool withTarget(const std::function<void(AccessibilityTextEditingTarget *)> &work,
                    const std::stop_token &stop);
    [[nodiscard]] bool sleep(std::chrono::milliseconds delay, const std::stop_token &stop);
    [[nodiscard]] bool postText(std::string_view text, const std::stop_token &stop);
    [[nodiscard]] std::int64_t millisecondsSince(std::chrono::steady_clock::time_point start) const;

    // None when the field accepted the write and, after the whole wait, shows nothing of it, the
    // trigger and what followed it as they were: the keys go on from there.
    [[nodiscard]] std::optional<DirectReplacementResult>
    writeDirectly(std::string_view trigger, std::string_view replacement,
                  const FocusedElementIdentity &identity, TextRange triggerRange,
                  const std::stop_token &stop);
    [[nodiscard]] SelectionVerdict pollSelection(std::string_view trigger,
                                                 const FocusedElementIdentity &identity,
                                                 TextRange triggerRange,
                                                 const std::stop_token &stop);
    [[nodiscard]] bool
    replaceVerifiedSelection(std::string_view trigger, std::string_view replacement,
                             const FocusedElementIdentity &identity, TextRange triggerRange,
                             InsertionAttemptRecord &attempt, const std::stop_token &stop);
    // Types `replacement` over the trigger and reads it back; false (step K4 when the field showed
    // something else) when it is not in place.
    [[nodiscard]] bool
    confirmTypedOverTrigger(std::string_view trigger, std::string_view replacement,
                            const FocusedElementIdentity &identity, const TypingPlace &place,
                            InsertionAttemptRecord &attempt, const std::stop_token &stop);
    [[nodiscard]] bool holdsRightToLeftText(const FocusedElementIdentity &identity,
                                            TextRange triggerRange, const std::stop_token &stop);
    [[nodiscard]] bool
    replaceHiddenSelection(std::string_view trigger, std::string_view replacement,
                           const FocusedElementIdentity &identity, TextRange triggerRange,
                           InsertionAttemptRecord &attempt, const std::stop_token &stop);
    [[nodiscard]] bool checkCaretAfterDeletion(const FocusedElementIdentity &identity,
                                               AccessibilityTextSelection::Kind kind,
                                               std::int64_t caret, std::string_view remainder,
                                               std::int64_t triggerStart,
                                               const std::stop_token &stop);

    FocusedTextEditingTargetProviding &targetProvider_;
    KeystrokeSimulating &simulator_;
    SelectedTextFallbackTyping &selectedTextFallbackTyper_;
    DebugLog &debugLog_;
    InsertionPacing &pacing_;
    const Clock &clock_;
    const KeysOnlyWindow *keysOnlyWindow_;
    std::optional<FocusedElementIdentity> fieldHidingSelection_; // main thread only
};

// Texts read from a field are compared under canonical equivalence, without any folding.
[[nodiscard]] bool sameText(std::string_view a, std::string_view b);
// "17,4": location and length.
[[nodiscard]] std::string rangeText(TextRange range);
// Whether every character of `text` is one UTF-16 unit, so one BackSpace removes one unit.
[[nodiscard]] bool hasOnlySingleUnitCharacters(std::string_view text);

} // namespace tavlo
