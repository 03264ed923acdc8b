// The keystroke chain: for fields that refuse the direct write, the keystroke methods in their
// fixed order, with the caret proved back after the intact trigger text between them.
#include "foundation/clock.h"
#include "insertion/insertion_pacing.h"
#include "insertion/insertion_schedules.h"
#include "insertion/keystroke_simulating.h"
#include "insertion/verified_text_replacer.h"

namespace tavlo {

using Code = DiagnosticFieldCode;
using Kind = AccessibilityTextSelection::Kind;

// Tries the routes in order: typing over a selected trigger (outside web areas), a batch of
// Shift+Left, a stepwise run if the batch selected something unexpected, then BackSpaces. A route
// returns at once when it succeeded or when no further key may go out; otherwise the next one
// starts. The log tells them apart as I2, I3, I7 and I4.
DirectReplacementResult VerifiedTextReplacer::replaceByKeystrokes(
    std::string_view trigger, std::string_view replacement, const FocusedElementIdentity &identity,
    TextRange triggerRange, bool inWebArea, const std::stop_token &stop) {
    // After Shift+Left presses, keys may still be on their way to the field: no further key is
    // posted before the field has settled with the caret after the intact trigger.
    const auto restoreOrStop = [&](bool afterKeys) {
        // `afterKeys` picks the restore that also waits for the field to settle. A failure logs X5
        // and ends the chain, since the next route would act on a caret in an unknown place.
        if (afterKeys ? settleAndRestoreCaretAfterTrigger(trigger, triggerRange, identity, stop)
                      : restoreCaretAfterTrigger(trigger, triggerRange, identity, stop)) {
            return true;
        }
        logStop(Code::X5);
        deselectTrigger(trigger, triggerRange, identity, stop);
        return false;
    };

    // Each method holds the user's keys from its first reading of the field until it has typed or
    // put the caret back: a key landing meanwhile would take the place of a selected trigger or of
    // the character a BackSpace was meant for.
    if (!inWebArea) {
        const UserKeyHold hold(simulator_);
        // What follows the trigger, read before typing over it, to prove the typed text afterwards.
        std::optional<TypingPlace> place;
        const auto typedAt = clock_.uptime();
        withTarget(
            [&](AccessibilityTextEditingTarget *target) {
                if (target && target->identity() == identity) {
                    place = typingPlace(*target, Kind::ordinary, triggerRange, typedAt);
                }
            },
            stop);
        const auto typing = [&] {
            // The check is in force only while the typer runs, since the scope ends with this
            // lambda. It is an empty function when the place could not be read or nothing is to be
            // typed, as there is then nothing to compare.
            const TextTakenCheckScope check(
                simulator_, place && !replacement.empty()
                                ? textTakenCheck(trigger, replacement, identity, *place, stop)
                                : std::function<bool()>{});
            return selectedTextFallbackTyper_.typeReplacingSelection(trigger, replacement, identity,
                                                                     triggerRange, stop);
        }();
        switch (typing) {
        case SelectedTextTypingResult::typed: {
            InsertionAttemptRecord record;
            // With no place or an empty replacement there is nothing to read back, so a typer that
            // reports `typed` counts as `dispatched`.
            const auto result =
                place && !replacement.empty()
                    ? confirmTyped(trigger, replacement, identity, *place, record.seen, stop)
                    : DirectReplacementResult::dispatched;
            // Text typed here that does not show ends the chain, unlike the Shift+Left routes
            // below, where it may lead on to the BackSpaces.
            if (result == DirectReplacementResult::aborted) {
                record.step = Code::K4;
                record.trigger = rangeText(triggerRange);
                record.ms = millisecondsSince(typedAt);
                logAttempt(Code::I2, Code::O2, record);
                return result;
            }
            logAttempt(Code::I2, Code::O1);
            return result;
        }
        case SelectedTextTypingResult::refused:
            deselectTrigger(trigger, triggerRange, identity, stop);
            logAttempt(Code::I2, Code::O2);
            return DirectReplacementResult::aborted;
        case SelectedTextTypingResult::overlong:
        case SelectedTextTypingResult::unselected:
            logAttempt(Code::I2,
                       typing == SelectedTextTypingResult::overlong ? Code::O3 : Code::O4);
            // This chain has posted no Shift+Left yet, so the caret is put back without waiting
            // for the field to settle.
            if (!restoreOrStop(false)) {
                return DirectReplacementResult::aborted;
            }
            break;
        }
    }

    // Set only by an unexpected batch selection. An inconclusive batch goes straight to the
    // BackSpaces.
    bool stepwiseNext = false;
    bool typedUnseen = false;
    {
        const UserKeyHold hold(simulator_);
        InsertionAttemptRecord batch;
        switch (replaceBySelectingTrigger(trigger, replacement, identity, false, batch, stop)) {
        case KeyboardSelectionOutcome::replaced:
            logAttempt(Code::I3, Code::O1, batch);
            return DirectReplacementResult::dispatched;
        case KeyboardSelectionOutcome::abandoned:
            deselectTrigger(trigger, triggerRange, identity, stop);
            logAttempt(Code::I3, Code::O2, batch);
            if (!batch.typedUnseen) {
                return DirectReplacementResult::aborted;
            }
            typedUnseen = true;
            // Typed over the selection and never shown (a page that resolved the typed key too
            // late): the BackSpaces type it once more, once the trigger is proved back.
            break;
        case KeyboardSelectionOutcome::inconclusive:
            logAttempt(Code::I3, Code::O4, batch);
            break;
        case KeyboardSelectionOutcome::unexpectedSelection:
            logAttempt(Code::I3, Code::O4, batch);
            // The stepwise run measures its progress from a bare caret after the trigger, so the
            // stray selection has to be gone first.
            if (!restoreOrStop(true)) {
                return DirectReplacementResult::aborted;
            }
            stepwiseNext = true;
            break;
        }
    }

    if (stepwiseNext) {
        const UserKeyHold hold(simulator_);
        InsertionAttemptRecord stepwise;
        switch (replaceBySelectingTrigger(trigger, replacement, identity, true, stepwise, stop)) {
        case KeyboardSelectionOutcome::replaced:
            logAttempt(Code::I7, Code::O1, stepwise);
            return DirectReplacementResult::dispatched;
        case KeyboardSelectionOutcome::abandoned:
            deselectTrigger(trigger, triggerRange, identity, stop);
            logAttempt(Code::I7, Code::O2, stepwise);
            if (!stepwise.typedUnseen) {
                return DirectReplacementResult::aborted;
            }
            typedUnseen = true;
            break;
        case KeyboardSelectionOutcome::inconclusive:
        case KeyboardSelectionOutcome::unexpectedSelection:
            logAttempt(Code::I7, Code::O4, stepwise);
            break;
        }
    }

    // Lives to the end of the function, so the user's keys are held from the caret check through
    // the BackSpaces.
    const UserKeyHold hold(simulator_);
    // Typing that never showed was read back for long and put right: the Shift+Left presses before
    // it have long landed, and the caret is only proved back after the trigger.
    if (!restoreOrStop(!typedUnseen)) {
        return DirectReplacementResult::aborted;
    }
    // Each BackSpace takes what stands before the caret, which is why the trigger had to be proved
    // there just above.
    const auto result = replaceByBackspaces(trigger, replacement, identity, stop);
    logAttempt(Code::I4, result == DirectReplacementResult::aborted ? Code::O2 : Code::O1);
    return result;
}

// Sets the caret through accessibility, then reads until it stands after the intact trigger, for
// at most 31 ms of waits. With the trigger at 10 and length 4 the target is {14,0}. False as soon
// as the field cannot be read, is another one or holds different text there.
bool VerifiedTextReplacer::restoreCaretAfterTrigger(std::string_view trigger,
                                                    TextRange triggerRange,
                                                    const FocusedElementIdentity &identity,
                                                    const std::stop_token &stop) {
    if (stop.stop_requested()) {
        return false;
    }
    const auto s = triggerRange.location;
    const auto n = triggerRange.length;
    const TextRange caret{s + n, 0};
    bool placed = false;
    withTarget(
        [&](AccessibilityTextEditingTarget *target) {
            placed = target && target->identity() == identity && target->select(caret);
        },
        stop);
    if (!placed) {
        return false;
    }
    for (const auto delay : kSettleSchedule) {
        if (stop.stop_requested() || !sleep(delay, stop)) {
            return false;
        }
        // `elsewhere` is worth another poll because the field may still be applying the new caret;
        // `failed` is final.
        enum class Seen { failed, elsewhere, intact };
        auto seen = Seen::failed;
        withTarget(
            [&](AccessibilityTextEditingTarget *target) {
                if (!target || !(target->identity() == identity)) {
                    return;
                }
                const auto selection = target->selection();
                if (!selection || selection->kind == Kind::marker) {
                    return;
                }
                // An unplaced selection is refused even when its range equals the caret, since
                // that range tells only where the caret is and a selection may hang on it.
                if (selection->range != caret || selection->kind == Kind::unplaced) {
                    seen = Seen::elsewhere; // a selection of our keys still to be taken back
                    return;
                }
                const auto typed = target->text({Kind::ordinary, triggerRange});
                seen = typed && sameText(*typed, trigger) ? Seen::intact : Seen::failed;
            },
            stop);
        if (seen == Seen::intact) {
            return true;
        }
        if (seen == Seen::failed) {
            return false;
        }
    }
    return false;
}

// Returns the selection's range once it has read the same for 150 ms, and nothing on a stop, on an
// unreadable field or after 50 polls. At exact 10 ms polls a range first read at 10 ms is returned
// at 160 ms; one that last changes at 400 ms has had only 100 ms when the polls end at 500 ms.
std::optional<TextRange>
VerifiedTextReplacer::waitForSelectionToSettle(const FocusedElementIdentity &identity,
                                               const std::stop_token &stop) {
    std::optional<TextRange> previous;
    MonotonicTime unchangedSince{};
    for (int poll = 0; poll < kSelectionSettleMaximumPolls; ++poll) {
        if (!sleep(kSelectionSettlePollInterval, stop)) {
            return std::nullopt;
        }
        std::optional<TextRange> current;
        withTarget(
            [&](AccessibilityTextEditingTarget *target) {
                if (!target || !(target->identity() == identity)) {
                    return;
                }
                if (const auto selection = target->selection()) {
                    current = selection->range;
                }
            },
            stop);
        if (!current) {
            return std::nullopt;
        }
        const auto now = clock_.uptime();
        // Each change starts the quiet period again. Only ranges are compared, not kinds, so the
        // kind has to be checked by the caller.
        if (!previous || *previous != *current) {
            previous = current;
            unchangedSince = now;
        } else if (now - unchangedSince >= kSelectionSettleQuietPeriod) {
            return current;
        }
    }
    return std::nullopt;
}

// Waits, restores the caret, waits again and reads a last time. A Shift+Left that lands after the
// caret was put back would select part of the trigger again: {14,0} would turn into {13,1}, which
// the second wait is there to catch. Success costs at least the two quiet periods, 300 ms.
bool VerifiedTextReplacer::settleAndRestoreCaretAfterTrigger(std::string_view trigger,
                                                             TextRange triggerRange,
                                                             const FocusedElementIdentity &identity,
                                                             const std::stop_token &stop) {
    if (!waitForSelectionToSettle(identity, stop) ||
        !restoreCaretAfterTrigger(trigger, triggerRange, identity, stop)) {
        return false;
    }
    const TextRange caret{triggerRange.location + triggerRange.length, 0};
    // A wait that ended with nothing compares unequal to the caret too, so it fails here as well.
    if (waitForSelectionToSettle(identity, stop) != caret) {
        return false;
    }
    bool intact = false;
    withTarget(
        [&](AccessibilityTextEditingTarget *target) {
            if (!target || !(target->identity() == identity)) {
                return;
            }
            const auto selection = target->selection();
            const auto typed = target->text({Kind::ordinary, triggerRange});
            // The wait looked at the range alone, so the kind and the trigger's text are proved
            // here, in one reading.
            intact = selection && selection->kind == Kind::ordinary && selection->range == caret &&
                     typed && sameText(*typed, trigger);
        },
        stop);
    return intact && !stop.stop_requested();
}

} // namespace tavlo
