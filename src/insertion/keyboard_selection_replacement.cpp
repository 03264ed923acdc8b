// Selecting the trigger text with Shift+Left as a user would, confirming the selection by reading
// the field, and typing over it. Batch mode posts every press at once; stepwise mode waits for the
// selection to grow after each press. Some fields never report a keyboard selection: batch mode
// recognises that and remembers the field, so the next batch there waits 31 ms instead of 200 ms.
#include <algorithm>

#include <unicode/uchar.h>

#include "foundation/clock.h"
#include "foundation/text.h"
#include "insertion/insertion_pacing.h"
#include "insertion/insertion_schedules.h"
#include "insertion/keystroke_simulating.h"
#include "insertion/verified_text_replacer.h"

namespace tavlo {

namespace {

// True at the first character that is strongly right to left or that opens a right-to-left
// embedding, override or isolate. Arabic numbers and neutral characters have classes of their own
// and do not count.
bool hasRightToLeftCharacters(std::string_view text) {
    for (const auto point : codePoints(text)) {
        switch (u_charDirection(static_cast<UChar32>(point))) {
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_RIGHT_TO_LEFT_OVERRIDE:
        case U_RIGHT_TO_LEFT_ISOLATE:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

using Code = DiagnosticFieldCode;
using Kind = AccessibilityTextSelection::Kind;
using Outcome = KeyboardSelectionOutcome;

// What one reading of the field says about the selection. `location` is the start of the range
// read, which stepwise mode compares between presses to see progress; `seen` is that range as text
// for the attempt record.
struct VerifiedTextReplacer::SelectionVerdict {
    enum class Type {
        none,
        failedUnreadable,
        failedWrongText,
        selected,
        advancing,
        overlong,
        unexpected
    };
    Type type = Type::none;
    std::int64_t location = 0;
    std::optional<std::string> seen;
};

// Classifies one reading against the expected range. With the trigger at 10 and length 4 the caret
// began at 14: {12,2} still ends at 14 and is advancing, {10,4} is selected once the text matches,
// {10,6} is overlong and {12,1} is unexpected. The untouched caret {14,0} counts as advancing too,
// with `location` equal to the caret.
VerifiedTextReplacer::SelectionVerdict
VerifiedTextReplacer::pollSelection(std::string_view trigger,
                                    const FocusedElementIdentity &identity, TextRange triggerRange,
                                    const std::stop_token &stop) {
    using Type = SelectionVerdict::Type;
    // Stays unreadable unless the callback gets as far as a classification, so a missing target,
    // another field, a marker selection or a callback that did not run all end up the same.
    SelectionVerdict verdict{Type::failedUnreadable, 0, std::nullopt};
    const auto s = triggerRange.location;
    const auto n = triggerRange.length;
    const auto caret = s + n;
    withTarget(
        [&](AccessibilityTextEditingTarget *target) {
            if (!target || !(target->identity() == identity)) {
                return;
            }
            const auto selection = target->selection();
            if (!selection || selection->kind == Kind::marker) {
                return;
            }
            if (selection->kind == Kind::unplaced) {
                // Only its caret can be read. The presses began with nothing selected and the caret
                // right after the trigger, and Shift+Left moves the caret alone: the other end is
                // still there.
                const auto l = selection->range.location;
                verdict.location = l;
                verdict.seen =
                    rangeText(l >= s && l < caret ? TextRange{l, caret - l} : selection->range);
                if (l == s) {
                    const auto typed = target->text({Kind::ordinary, triggerRange});
                    verdict.type =
                        typed && sameText(*typed, trigger) ? Type::selected : Type::failedWrongText;
                } else {
                    // A caret still right after the trigger is unexpected here, whereas an
                    // ordinary selection with that range counts as advancing.
                    verdict.type = l > s && l < caret ? Type::advancing : Type::unexpected;
                }
                return;
            }
            const auto [l, m] = selection->range;
            verdict.seen = rangeText(selection->range);
            verdict.location = l;
            // Matching positions are not enough: the text in the range must still be the trigger,
            // or typing would replace something else.
            if (selection->range == triggerRange) {
                const auto typed = target->text({Kind::ordinary, triggerRange});
                verdict.type =
                    typed && sameText(*typed, trigger) ? Type::selected : Type::failedWrongText;
            } else if (l + m == caret && l > s) {
                verdict.type = Type::advancing;
            } else if (l == s && m > n) {
                verdict.type = Type::overlong;
            } else {
                verdict.type = Type::unexpected;
            }
        },
        stop);
    if (verdict.type == Type::failedUnreadable) {
        verdict.seen.reset();
    }
    return verdict;
}

// Looks the trigger up afresh, posts one press per character, polls until the selection is
// decided, and types over it only after a further check. `abandoned` makes the caller deselect
// and, unless `typedUnseen` is set, end the chain; `inconclusive` lets it go on to BackSpaces;
// `unexpectedSelection` makes it repeat a batch stepwise.
KeyboardSelectionOutcome VerifiedTextReplacer::replaceBySelectingTrigger(
    std::string_view trigger, std::string_view replacement, const FocusedElementIdentity &identity,
    bool stepwise, InsertionAttemptRecord &attempt, const std::stop_token &stop) {
    using Type = SelectionVerdict::Type;
    const auto context = lookUpTriggerContext(trigger, identity, stop);
    if (!context) {
        attempt.step = Code::K1;
        return Outcome::abandoned;
    }
    const auto triggerRange = context->triggerRange;
    const auto caret = triggerRange.location + triggerRange.length;
    attempt.trigger = rangeText(triggerRange);
    const auto start = clock_.uptime();
    // Shift+Left moves by whole user-perceived characters, so graphemes are counted, not range
    // units: a letter with a combining accent takes one press.
    const auto presses = static_cast<int>(graphemeCount(trigger));

    // One Shift+Left into the same field; false (and step K2) when it was not posted.
    const auto press = [&] {
        bool sameField = false;
        if (!stop.stop_requested()) {
            withTarget(
                [&](AccessibilityTextEditingTarget *target) {
                    sameField = target && target->identity() == identity;
                },
                stop);
        }
        // Focus can move between two presses and a key goes wherever the focus is, so the identity
        // is read before each one.
        if (!sameField || stop.stop_requested() ||
            !simulator_.postKey(SyntheticKey::leftArrow, true)) {
            attempt.step = Code::K2;
            return false;
        }
        return true;
    };
    const auto isSameAsHidingField = [&] {
        bool same = false;
        // `fieldHidingSelection_` is read and written on the main thread, here and below. The
        // empty stop token never reports a stop, so a cancelled job does not skip the work.
        pacing_.onMain([&] { same = fieldHidingSelection_ && *fieldHidingSelection_ == identity; },
                       std::stop_token{});
        return same;
    };
    const auto forgetHidingField = [&] {
        pacing_.onMain([&] { fieldHidingSelection_.reset(); }, std::stop_token{});
    };

    SelectionVerdict verdict;
    if (stepwise) {
        // The leftmost start seen so far; a press counts as applied only when a reading lies left
        // of it. With the caret at 14, a reading of {13,1} sets it to 13 and allows the second
        // press; a field that then stays at 13 gets the rest of the schedule before the phase
        // ends.
        auto last = caret;
        int posted = 0;
        bool phaseOver = presses == 0;
        while (!phaseOver) {
            if (!press()) {
                return Outcome::abandoned;
            }
            ++posted;
            bool nextPress = false;
            for (const auto delay : kStepSchedule) {
                if (stop.stop_requested() || !sleep(delay, stop)) {
                    break;
                }
                const auto seen = pollSelection(trigger, identity, triggerRange, stop);
                if (seen.type != Type::advancing) {
                    verdict = seen;
                    break;
                }
                if (seen.location < last) {
                    if (posted == presses) {
                        verdict = seen;
                        break;
                    }
                    last = seen.location;
                    nextPress = true;
                    break;
                }
            }
            phaseOver = !nextPress;
        }
    } else {
        for (int i = 0; i < presses; ++i) {
            if (!press()) {
                return Outcome::abandoned;
            }
        }
        const bool remembered = isSameAsHidingField();
        // Polls until one reading shows an effect of the presses. A walk that runs out leaves
        // `verdict` at none, which leads to the final re-read.
        const auto walk = [&](auto schedule) {
            for (const auto delay : schedule) {
                if (stop.stop_requested() || !sleep(delay, stop)) {
                    return;
                }
                const auto seen = pollSelection(trigger, identity, triggerRange, stop);
                // Still the bare caret, for example {14,0}: the presses have not shown yet, so
                // keep waiting.
                if (seen.type == Type::advancing && seen.location == caret) {
                    continue;
                }
                // Any reading but the bare caret takes the field off the record, so the next batch
                // there gets the full schedule again.
                if (remembered) {
                    forgetHidingField();
                }
                if (seen.type == Type::advancing) {
                    // Part of the trigger is selected: give the field the longer schedule to
                    // finish.
                    for (const auto followUpDelay : kStepSchedule) {
                        if (stop.stop_requested() || !sleep(followUpDelay, stop)) {
                            return;
                        }
                        const auto later = pollSelection(trigger, identity, triggerRange, stop);
                        if (later.type != Type::advancing) {
                            verdict = later;
                            return;
                        }
                    }
                    return;
                }
                verdict = seen;
                return;
            }
        };
        if (remembered) {
            walk(kSettleSchedule);
        } else {
            walk(kBatchSchedule);
        }
    }

    attempt.ms = millisecondsSince(start);
    switch (verdict.type) {
    case Type::selected:
        attempt.seen = attempt.trigger;
        if (replaceVerifiedSelection(trigger, replacement, identity, triggerRange, attempt, stop)) {
            return Outcome::replaced;
        }
        if (!attempt.step) {
            attempt.step = Code::K6;
        }
        return Outcome::abandoned;
    case Type::failedUnreadable:
        attempt.step = Code::K3;
        return Outcome::abandoned;
    case Type::failedWrongText:
        attempt.step = Code::K4;
        attempt.seen = verdict.seen;
        return Outcome::abandoned;
    // The selection starts with the trigger but runs past it, so typing would take the text behind
    // it too. The caller can still put the caret back and use BackSpaces.
    case Type::overlong:
        attempt.seen = verdict.seen;
        return Outcome::inconclusive;
    case Type::unexpected:
        attempt.step = Code::K5;
        attempt.seen = verdict.seen;
        return Outcome::unexpectedSelection;
    case Type::advancing:
    case Type::none:
        break;
    }

    // Final re-read: any field, any kind of selection.
    std::optional<AccessibilityTextSelection> finalSelection;
    // The empty stop token lets the record get what the field shows even after a stop. Whichever
    // field has the focus is read; `holdsRightToLeftText` checks the identity further down and
    // answers true for another field.
    pacing_.onMain(
        [&] {
            const auto target = targetProvider_.focusedTarget();
            finalSelection = target ? target->selection() : std::nullopt;
        },
        std::stop_token{});
    if (!finalSelection) {
        attempt.seen.reset();
        return Outcome::inconclusive;
    }
    attempt.seen = rangeText(finalSelection->range);
    // Only a batch whose presses all went out and left the caret reading {14,0} points to a field
    // that hides its selection. With a visible selection, or a caret elsewhere, nothing is typed
    // here.
    if (stepwise || !finalSelection->isEmpty() || finalSelection->range != TextRange{caret, 0}) {
        return Outcome::inconclusive;
    }
    // Typing over a selection nobody can see is safe only where Shift+Left selects backwards: on a
    // line holding right-to-left text it may select forwards, over the user's text after the caret.
    if (holdsRightToLeftText(identity, triggerRange, stop)) {
        return Outcome::inconclusive;
    }
    bool wasRemembered = false;
    // The old value is read before it is overwritten, in one main-thread job: K8 records that this
    // was already the remembered field, K7 that it was not.
    pacing_.onMain(
        [&] {
            wasRemembered = fieldHidingSelection_ && *fieldHidingSelection_ == identity;
            fieldHidingSelection_ = identity;
        },
        std::stop_token{});
    attempt.step = wasRemembered ? Code::K8 : Code::K7;
    if (replaceHiddenSelection(trigger, replacement, identity, triggerRange, attempt, stop)) {
        return Outcome::replaced;
    }
    // Typing that never showed may have left a selection nobody sees, which a BackSpace would take
    // whole: no other route follows.
    attempt.typedUnseen = false;
    return Outcome::abandoned;
}

// Types `replacement` and waits for the field to show it. A false from `typeChecked` sets nothing
// here; text that was typed but did not show sets `typedUnseen`, which lets the keystroke chain go
// on to BackSpaces unless the caller clears it.
bool VerifiedTextReplacer::confirmTypedOverTrigger(
    std::string_view trigger, std::string_view replacement, const FocusedElementIdentity &identity,
    const TypingPlace &place, InsertionAttemptRecord &attempt, const std::stop_token &stop) {
    if (!typeChecked(trigger, replacement, identity, place, stop)) {
        return false;
    }
    std::optional<std::string> seen;
    if (confirmTyped(trigger, replacement, identity, place, seen, stop) ==
        DirectReplacementResult::aborted) {
        attempt.step = Code::K4;
        attempt.seen = seen;
        attempt.typedUnseen = true;
        return false;
    }
    return true;
}

// Checks selection and text once more right before the key goes out, since the poll that found
// them is already past, then types or, for an empty replacement, deletes. A false with no step set
// is recorded as K6 by the caller.
bool VerifiedTextReplacer::replaceVerifiedSelection(
    std::string_view trigger, std::string_view replacement, const FocusedElementIdentity &identity,
    TextRange triggerRange, InsertionAttemptRecord &attempt, const std::stop_token &stop) {
    if (stop.stop_requested()) {
        return false;
    }
    bool stillSelected = false;
    std::optional<TypingPlace> place;
    // Taken before the read, so the time handed to `typingPlace` and `postDeletion` is never later
    // than the state it vouches for.
    const auto checkedAt = clock_.uptime();
    withTarget(
        [&](AccessibilityTextEditingTarget *target) {
            if (!target || !(target->identity() == identity)) {
                return;
            }
            const auto selection = target->selection();
            const auto typed = target->text({Kind::ordinary, triggerRange});
            // A selection that cannot be placed, proved by its caret as the presses went on.
            const bool selects =
                selection &&
                ((selection->kind == Kind::ordinary && selection->range == triggerRange) ||
                 (selection->kind == Kind::unplaced &&
                  selection->range.location == triggerRange.location));
            stillSelected = selects && typed && sameText(*typed, trigger);
            if (stillSelected) {
                place = typingPlace(*target, Kind::ordinary, triggerRange, checkedAt);
            }
        },
        stop);
    if (!stillSelected || stop.stop_requested()) {
        return false;
    }
    if (!replacement.empty()) {
        return confirmTypedOverTrigger(trigger, replacement, identity, *place, attempt, stop);
    }
    if (!simulator_.postDeletion(checkedAt)) {
        return false;
    }
    // A removal leaves no new text to look for, so the caret proves it: deleting the selected
    // {10,4} leaves {10,0}.
    const auto caretAtStart = [&] {
        bool ok = false;
        withTarget(
            [&](AccessibilityTextEditingTarget *target) {
                if (!target || !(target->identity() == identity)) {
                    return;
                }
                const auto selection = target->selection();
                ok = selection && selection->kind == Kind::ordinary &&
                     selection->range == TextRange{triggerRange.location, 0};
            },
            stop);
        return ok;
    };
    for (const auto delay : kStepSchedule) {
        if (stop.stop_requested() || !sleep(delay, stop)) {
            return false;
        }
        if (caretAtStart()) {
            // Success takes two matching readings in a row, and a stop in between still makes it
            // fail.
            return !stop.stop_requested() && caretAtStart();
        }
    }
    return false;
}

bool VerifiedTextReplacer::holdsRightToLeftText(const FocusedElementIdentity &identity,
                                                TextRange triggerRange,
                                                const std::stop_token &stop) {
    // The trigger and a stretch on either side of it: what a Shift+Left could reach.
    constexpr std::int64_t kAround = 64;
    bool rightToLeft = true; // unreadable counts as "may be"
    withTarget(
        [&](AccessibilityTextEditingTarget *target) {
            if (!target || !(target->identity() == identity)) {
                return;
            }
            // A trigger at 100 with length 4 is read from 36 to 104; one at 10 is read from 0,
            // since a range cannot start before the text.
            const auto start = std::max<std::int64_t>(0, triggerRange.location - kAround);
            const auto end = triggerRange.location + triggerRange.length;
            const auto before = target->text({Kind::ordinary, TextRange{start, end - start}});
            const auto after = followingText(*target, end);
            // Both sides must be readable; with either one missing the answer stays true and the
            // caller does not type blind.
            if (before && after) {
                rightToLeft = hasRightToLeftCharacters(*before + after->text);
            }
        },
        stop);
    return rightToLeft;
}

// Types or deletes over a selection the field does not report. That selection cannot be checked,
// so this relies on the caller having posted every press, read the bare caret and ruled out
// right-to-left text.
bool VerifiedTextReplacer::replaceHiddenSelection(
    std::string_view trigger, std::string_view replacement, const FocusedElementIdentity &identity,
    TextRange triggerRange, InsertionAttemptRecord &attempt, const std::stop_token &stop) {
    const auto sameField = [&] {
        bool same = false;
        withTarget(
            [&](AccessibilityTextEditingTarget *target) {
                same = target && target->identity() == identity;
            },
            stop);
        return same;
    };
    const auto checkedAt = clock_.uptime();
    std::optional<TypingPlace> place;
    withTarget(
        [&](AccessibilityTextEditingTarget *target) {
            if (target && target->identity() == identity) {
                place = typingPlace(*target, Kind::ordinary, triggerRange, checkedAt);
            }
        },
        stop);
    if (stop.stop_requested() || !place || stop.stop_requested()) {
        return false;
    }
    if (!replacement.empty()) {
        return confirmTypedOverTrigger(trigger, replacement, identity, *place, attempt, stop);
    }
    if (!simulator_.postDeletion(checkedAt)) {
        return false;
    }
    // There is no caret worth comparing in a field that hides its selection, so success means that
    // two readings in a row find the same field focused.
    for (const auto delay : kStepSchedule) {
        if (stop.stop_requested() || !sleep(delay, stop)) {
            return false;
        }
        if (sameField()) {
            return !stop.stop_requested() && sameField();
        }
    }
    return false;
}

} // namespace tavlo
