// The BackSpace methods and typing at the caret: keystrokes only, each press proved by reading the
// field where the field can be read.
#include "debug_log/debug_log.h"
#include "foundation/text.h"
#include "insertion/backspace_count.h"
#include "insertion/insertion_pacing.h"
#include "insertion/insertion_schedules.h"
#include "insertion/keystroke_simulating.h"
#include "insertion/verified_text_replacer.h"

namespace tavlo {

using Code = DiagnosticFieldCode;
using Kind = AccessibilityTextSelection::Kind;

namespace {

// The trigger text without its last `dropped` characters.
std::string withoutLastCharacters(std::string_view text, std::size_t dropped) {
    // Counts grapheme clusters rather than bytes, so a character made of several code points is
    // kept or dropped whole.
    const auto characters = graphemeClusters(text);
    std::string kept;
    // Adding `dropped` to the index avoids an unsigned underflow: ":smi" less 1 gives ":sm", and
    // less 5 gives an empty string.
    for (std::size_t i = 0; i + dropped < characters.size(); ++i) {
        kept += characters[i];
    }
    return kept;
}

} // namespace

// Restores the end of the trigger after an interrupted deletion. `deleted` counts presses posted,
// and `sameField` is asked once, right before typing, and only if something was posted.
void VerifiedTextReplacer::typeBackDeleted(std::string_view trigger, int deleted,
                                           const std::function<bool()> &sameField) {
    if (deleted <= 0 || !sameField()) {
        return;
    }
    const auto characters = graphemeClusters(trigger);
    // The clamp keeps the subtraction from wrapping when more presses than characters are
    // reported. For ":smile" with 2 deleted, 4 are kept and "le" is typed again.
    const auto kept = characters.size() - std::min(characters.size(), std::size_t(deleted));
    std::string rest;
    for (auto i = kept; i < characters.size(); ++i) {
        rest += characters[i];
    }
    const UserKeyHold hold(simulator_);
    const bool typed = simulator_.postText(rest);
    debugLog_.record("insert.triggerTypedBack", DebugEvent::Level::warning,
                     {{"characters", std::to_string(characters.size() - kept)},
                      {"trigger", typed ? "typed" : "changed"}});
}

// Proves one stage of the deletion: same field, same kind of selection, an empty selection at
// exactly `caret`, and `remainder` still standing at `triggerStart`. The answer starts as false,
// so an early return, or a callback that is not run, counts as a failed check.
bool VerifiedTextReplacer::checkCaretAfterDeletion(const FocusedElementIdentity &identity,
                                                   Kind kind, std::int64_t caret,
                                                   std::string_view remainder,
                                                   std::int64_t triggerStart,
                                                   const std::stop_token &stop) {
    bool ok = false;
    withTarget(
        [&](AccessibilityTextEditingTarget *target) {
            if (!target || !(target->identity() == identity)) {
                return;
            }
            const auto selection = target->selection();
            if (!selection || selection->kind != kind || !selection->isEmpty() ||
                selection->range.location != caret) {
                return;
            }
            // With the whole trigger deleted there is no text left to compare, so the caret's
            // position alone decides.
            if (remainder.empty()) {
                ok = true;
                return;
            }
            // The range is measured in UTF-16 units, not bytes: for a trigger at 10 with ":sm"
            // remaining, it covers 10 up to 13.
            const TextRange range{triggerStart, static_cast<std::int64_t>(utf16Length(remainder))};
            const auto typed = target->text({selection->kind, range});
            ok = typed && sameText(*typed, remainder);
        },
        stop);
    return ok;
}

// Deletes the trigger one press at a time, posting the next only after the field shows the effect
// of the last, then types the replacement at the trigger's start and confirms it. An aborted
// result does not mean the field is untouched, as some presses may already have been handled.
DirectReplacementResult
VerifiedTextReplacer::replaceByBackspaces(std::string_view trigger, std::string_view replacement,
                                          const FocusedElementIdentity &identity,
                                          const std::stop_token &stop) {
    const auto context = lookUpTriggerContext(trigger, identity, stop);
    // The caret arithmetic below moves one UTF-16 unit per press, which holds only if each
    // character of the trigger is a single unit.
    if (!context || !hasOnlySingleUnitCharacters(trigger)) {
        return DirectReplacementResult::aborted;
    }
    const auto c = context->caret.range.location;
    const auto kind = context->caret.kind;
    const auto triggerRange = context->triggerRange;
    const auto s = triggerRange.location;
    const auto count = static_cast<int>(graphemeCount(trigger));
    BackspaceCount posted;

    // Shared exit for a deletion that stops partway; it logs how many presses were posted before
    // giving up.
    const auto stopDeletion = [&] {
        logDeletionStop(posted.highest(), trigger, triggerRange, identity);
        return DirectReplacementResult::aborted;
    };

    for (int i = 0; i < count; ++i) {
        if (stop.stop_requested()) {
            return stopDeletion();
        }
        posted.raise(i);
        // Taken before the field is read, so the time handed to postDeletion is never later than
        // the check it belongs to.
        const auto checkedAt = clock_.uptime();
        // Checked again before each press, as the user may have typed since the last confirmation.
        // For ":smi" at 10 with the caret at 14, i = 1 expects caret 13 and ":sm".
        if (!checkCaretAfterDeletion(identity, kind, c - i,
                                     withoutLastCharacters(trigger, static_cast<std::size_t>(i)), s,
                                     stop)) {
            return stopDeletion();
        }
        if (!simulator_.postDeletion(checkedAt)) {
            return stopDeletion();
        }
        // Counted as soon as it is posted, so a stop right after it reports it.
        posted.raise(i + 1);
        const auto remainder = withoutLastCharacters(trigger, static_cast<std::size_t>(i + 1));
        bool confirmed = false;
        // Waits and reads again without posting another press: the application may just be slow,
        // and a second BackSpace would then delete one character too many.
        for (const auto delay : kStepSchedule) {
            if (stop.stop_requested() || !sleep(delay, stop)) {
                return stopDeletion();
            }
            if (checkCaretAfterDeletion(identity, kind, c - (i + 1), remainder, s, stop)) {
                confirmed = true;
                break;
            }
        }
        // The unconfirmed press is already included in `posted`, so the logged count can be higher
        // than the number of characters that visibly disappeared.
        if (!confirmed) {
            return stopDeletion();
        }
    }
    if (stop.stop_requested()) {
        return stopDeletion();
    }
    posted.raise(count);
    // A last look before leaving the deletion stage. In the example above, 14 - 4 puts the caret
    // at 10, the trigger's start.
    if (!checkCaretAfterDeletion(identity, kind, c - count, {}, s, stop)) {
        return stopDeletion();
    }
    // The trigger is gone by now, so a stop from here on returns without the deletion-stop record.
    if (stop.stop_requested()) {
        return DirectReplacementResult::aborted;
    }
    // With nothing to type, the confirmed deletion is the whole job.
    if (replacement.empty()) {
        return DirectReplacementResult::dispatched;
    }
    // The caret at the trigger's start and what follows it, read in one trip right before typing.
    std::optional<TypingPlace> place;
    const auto typedAt = clock_.uptime();
    withTarget(
        [&](AccessibilityTextEditingTarget *target) {
            if (!target || !(target->identity() == identity)) {
                return;
            }
            const auto selection = target->selection();
            // Comparing the whole range, not just its location, also refuses a selection that
            // starts at the trigger's start but is not empty.
            if (selection && selection->kind == kind && selection->range == TextRange{s, 0}) {
                place = typingPlace(*target, kind, TextRange{s, 0}, typedAt);
            }
        },
        stop);
    // The test for an empty `place` comes first, so it is not dereferenced when the field or caret
    // no longer matched.
    if (!place || !typeChecked(trigger, replacement, identity, *place, stop)) {
        return DirectReplacementResult::aborted;
    }
    std::optional<std::string> seen;
    return confirmTyped(trigger, replacement, identity, *place, seen, stop);
}

// Posts the counted presses and the replacement through postCountedBackspaces, guarded by
// `shouldContinue` instead of a confirmation after each press. Dispatched therefore means the keys
// were posted, not that the field was seen to change.
DirectReplacementResult VerifiedTextReplacer::replaceByUnverifiedBackspaces(
    std::string_view trigger, std::string_view replacement, const FocusedElementIdentity &identity,
    const std::stop_token &stop) {
    if (!hasOnlySingleUnitCharacters(trigger)) {
        return DirectReplacementResult::aborted;
    }
    // Beyond the same editable field in web content: where the field can be read, the text before
    // the caret must be the trigger, nothing may be selected, and the caret must not move except by
    // our own presses: it stays between where it first stood and `posted` units left of it (the
    // application may not have handled every press yet). Typing by the user moves it right.
    std::optional<std::int64_t> firstCaret;
    // Written by the progress callback below and read by reference in `shouldContinue`, so the
    // accepted caret range widens with the reported presses.
    int postedSoFar = 0;
    const auto shouldContinue = [&] {
        bool ok = false;
        withTarget(
            [&](AccessibilityTextEditingTarget *target) {
                if (!target || !(target->identity() == identity) || !target->isInWebArea() ||
                    !target->isEditableTextInput()) {
                    return;
                }
                const auto selection = target->selection();
                if (selection && !selection->isEmpty()) {
                    return; // a BackSpace would delete the selection instead
                }
                // A field that cannot report its selection still passes, on identity, web content
                // and editability alone.
                if (selection) {
                    const auto caret = selection->range.location;
                    if (!firstCaret) {
                        // Where the text before the caret can be read, it must be the trigger.
                        const auto n = static_cast<std::int64_t>(utf16Length(trigger));
                        // A caret closer to the start than the trigger is long cannot follow it,
                        // and the range below would begin before 0: caret 3 with a 4-unit trigger
                        // gives -1.
                        if (caret < n) {
                            return;
                        }
                        const auto typed = target->text({selection->kind, TextRange{caret - n, n}});
                        // Only text that was read and differs is refused; unreadable text lets the
                        // deletion go on.
                        if (typed && !sameText(*typed, trigger)) {
                            return;
                        }
                        // Set once, because later presses shorten the text and the full trigger
                        // could no longer be matched before the caret.
                        firstCaret = caret;
                    }
                    // With the first caret at 14 and 2 presses posted, 12 to 14 is accepted; 15 or
                    // 11 is refused.
                    if (caret > *firstCaret || caret < *firstCaret - postedSoFar) {
                        return;
                    }
                }
                ok = true;
            },
            stop);
        return ok;
    };
    const bool posted = postCountedBackspaces(
        simulator_, clock_, static_cast<int>(graphemeCount(trigger)), replacement, shouldContinue,
        stop, [&](int count) { postedSoFar = count; });
    if (!posted) {
        // Only where the caret, if it can be read, is still where our presses put it: after a key
        // of the user's the characters would land behind theirs.
        typeBackDeleted(trigger, postedSoFar, [&] {
            bool same = false;
            // Passes a fresh token that can never be stopped, so the request that ended the
            // deletion does not also cut this read short.
            withTarget(
                [&](AccessibilityTextEditingTarget *target) {
                    if (!target || !(target->identity() == identity)) {
                        return;
                    }
                    const auto selection = target->selection();
                    // Stricter than `shouldContinue`: with the first caret at 14 and 2 presses
                    // posted, only 12 will do, since at 13 a press may still be unhandled.
                    same = !selection || !firstCaret ||
                           (selection->isEmpty() &&
                            selection->range.location == *firstCaret - postedSoFar);
                },
                std::stop_token{});
            return same;
        });
    }
    return posted ? DirectReplacementResult::dispatched : DirectReplacementResult::aborted;
}

// Types at the caret without deleting anything, hence the empty trigger passed to the typing
// helpers. One stage waits for the field to show an empty selection, a second reads the caret
// again and records the surroundings, and then the text is typed and confirmed.
DirectReplacementResult
VerifiedTextReplacer::insertAtCaret(std::string_view text,
                                    const std::optional<FocusedElementIdentity> &identity,
                                    const std::stop_token &stop) {
    if (text.empty() || !identity) {
        logStop(Code::X2);
        return DirectReplacementResult::aborted;
    }
    const auto &field = *identity;
    const auto giveUp = [&] {
        logStop(Code::X6);
        return DirectReplacementResult::aborted;
    };
    if (stop.stop_requested()) {
        return giveUp();
    }
    std::optional<std::int64_t> caret;
    // Sleeps before each read, the first included, and ends as soon as a caret is found.
    for (std::size_t entry = 0; entry < kSettleSchedule.size() && !caret; ++entry) {
        if (!sleep(kSettleSchedule[entry], stop)) {
            return giveUp();
        }
        bool sameField = false;
        withTarget(
            [&](AccessibilityTextEditingTarget *target) {
                if (!target || !(target->identity() == field)) {
                    return;
                }
                sameField = true;
                // A non-empty selection leaves `caret` unset and is waited out, as typing over it
                // would replace the selected text.
                if (const auto selection = target->selection(); selection && selection->isEmpty()) {
                    caret = selection->range.location;
                }
            },
            stop);
        // Losing the field ends the attempt at once; only a missing caret is worth another wait.
        if (!sameField) {
            return giveUp();
        }
        // Giving up on the last entry means that, with at least one entry in the schedule, the
        // loop is left only with `caret` set, which the code below dereferences.
        if (!caret && (entry + 1 == kSettleSchedule.size() || stop.stop_requested())) {
            return giveUp();
        }
    }

    std::optional<TypingPlace> place;
    const auto typedAt = clock_.uptime();
    // A stop here leaves `place` empty, so it takes the same refusal path as a caret that moved.
    if (!stop.stop_requested()) {
        withTarget(
            [&](AccessibilityTextEditingTarget *target) {
                if (!target || !(target->identity() == field)) {
                    return;
                }
                const auto selection = target->selection();
                // The caret must not have moved since the settling read, while the kind is taken
                // from this newer selection.
                if (selection && selection->isEmpty() && selection->range.location == *caret) {
                    place = typingPlace(*target, selection->kind, TextRange{*caret, 0}, typedAt);
                }
            },
            stop);
    }
    if (!place || !typeChecked({}, text, field, *place, stop)) {
        logAttempt(Code::I6, Code::O2);
        return DirectReplacementResult::aborted;
    }
    std::optional<std::string> seen;
    const auto result = confirmTyped({}, text, field, *place, seen, stop);
    logAttempt(Code::I6, result == DirectReplacementResult::aborted ? Code::O2 : Code::O1);
    return result;
}

} // namespace tavlo
