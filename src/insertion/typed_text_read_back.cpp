// Reading typed text back. Keys carrying an emoji depend on the client resolving a remapped keycode
// in time: a slow or limited client types nothing, or another character in its place, while the
// keys were posted without an error. Only the field can tell.
#include "foundation/text.h"
#include "insertion/insertion_pacing.h"
#include "insertion/insertion_schedules.h"
#include "insertion/keystroke_simulating.h"
#include "insertion/verified_text_replacer.h"

namespace tavlo {

using Kind = AccessibilityTextSelection::Kind;

// Has to run while the trigger still stands, since it reads what comes right after it. Only an
// ordinary range gets that text. For other kinds it stays empty, and the later comparison with it
// then passes.
VerifiedTextReplacer::TypingPlace
VerifiedTextReplacer::typingPlace(const AccessibilityTextEditingTarget &target, Kind kind,
                                  TextRange triggerRange, MonotonicTime typedAt) {
    TypingPlace place{kind, triggerRange, std::nullopt, typedAt};
    if (kind == Kind::ordinary) {
        place.following = followingText(target, triggerRange.location + triggerRange.length);
    }
    return place;
}

// Sorts one reading of the field into a state by comparing the caret and the text around it with
// the trigger's old range. With a trigger of 3 units at 5 and typed text of 2 units, caret 7 after
// the typed text means seen, caret 5 missing, caret 8 after the trigger triggerStands, and caret
// 10 after both afterTrigger. Caret 6 after one unknown unit means other.
VerifiedTextReplacer::TypedReading
VerifiedTextReplacer::readTyped(const AccessibilityTextEditingTarget *target,
                                std::string_view trigger, std::string_view typed,
                                const FocusedElementIdentity &identity, const TypingPlace &place) {
    const auto s = place.triggerRange.location;
    const auto n = place.triggerRange.length;
    // Positions in the field are counted in UTF-16 units, so an emoji of four UTF-8 bytes may
    // count as 2 here.
    const auto m = static_cast<std::int64_t>(utf16Length(typed));
    TypedReading reading;
    if (!target || !(target->identity() == identity)) {
        reading.state = TypedText::changed;
        return reading;
    }
    const auto at = [&](std::int64_t location, std::int64_t length) -> std::optional<std::string> {
        if (location < 0) {
            return std::nullopt;
        }
        return target->text({place.kind, TextRange{location, length}});
    };
    const auto is = [&](std::int64_t location, std::string_view text) {
        const auto found = at(location, static_cast<std::int64_t>(utf16Length(text)));
        return found && sameText(*found, text);
    };
    // What followed the trigger before the typing still follows `location`.
    const auto follows = [&](std::int64_t location) {
        if (!place.following) {
            return true;
        }
        const auto end = location + static_cast<std::int64_t>(utf16Length(place.following->text));
        // When the recorded text ran to the end of the field, one more readable unit after it
        // means something was added there, so the place no longer matches.
        return is(location, place.following->text) && (!place.following->reachesEnd || !at(end, 1));
    };
    // One answer out of the three lengths is enough to go on: a range may fail only because it
    // runs past the end of the field.
    if (!at(s, 0) && !at(s, 1) && !at(s, m)) {
        return reading; // unreadable
    }
    const auto selection = target->selection();
    if (selection) {
        reading.selection = selection->range;
    }
    if (!selection) {
        // Without a caret, only the exact result counts: the typed text at the trigger's start
        // with the old following text right behind it. Anything else is changed, so the caller
        // types nothing more.
        reading.state = is(s, typed) && follows(s + m) ? TypedText::seen : TypedText::changed;
        return reading;
    }
    reading.state = TypedText::changed;
    if (selection->kind != place.kind) {
        return reading;
    }
    const auto [c, length] = selection->range;
    if (length != 0) {
        // The one selection accepted is the trigger itself, still selected and unaltered. Any
        // other is treated as the user's.
        if (n > 0 && selection->range == place.triggerRange && is(s, trigger) && follows(s + n)) {
            reading.state = TypedText::triggerStands;
        }
        return reading;
    }
    // Keys typed since then stand before the caret, so the old following text must begin exactly
    // at it. A caret moved elsewhere leaves the state at changed.
    if (!follows(c)) {
        return reading;
    }
    // The user's keys may stand after the typed text, or before it when theirs came first; a
    // field that never selected the trigger puts it right after the trigger.
    const bool afterTrigger = n > 0 && c - m == s + n && is(s, trigger) && is(c - m, typed);
    // Tested before seen, whose second condition would also match here and report success with the
    // trigger still in the field.
    if (afterTrigger) {
        reading.state = TypedText::afterTrigger;
        reading.arrived = std::string(typed);
        reading.arrivedAt = s + n;
    } else if ((c >= s + m && is(s, typed)) || (c - m >= s && is(c - m, typed))) {
        // With the start at 5, 2 typed units and one key of the user's, the caret is at 8 either
        // way: the typed text stands at 5 if theirs came later, at 6 if it came first.
        reading.state = TypedText::seen;
    } else if (c == s) {
        reading.state = TypedText::missing;
    } else if (n > 0 && c == s + n && is(s, trigger)) {
        reading.state = TypedText::triggerStands;
    } else if (c > s) {
        // Everything between the trigger's start and the caret is taken as what arrived, and kept
        // so that removeArrived can delete exactly that.
        if (auto arrived = at(s, c - s); arrived && !arrived->empty()) {
            reading.state = TypedText::other;
            reading.arrived = std::move(*arrived);
            reading.arrivedAt = s;
        }
    }
    return reading;
}

std::function<bool()> VerifiedTextReplacer::textTakenCheck(std::string_view trigger,
                                                           std::string_view typed,
                                                           const FocusedElementIdentity &identity,
                                                           const TypingPlace &place,
                                                           const std::stop_token &stop) {
    // The strings are copied because the function outlives the views passed in. It also holds
    // this, so it must not outlive the replacer.
    return [this, trigger = std::string(trigger), typed = std::string(typed), identity, place,
            stop] {
        bool taken = false;
        withTarget(
            [&](AccessibilityTextEditingTarget *target) {
                taken = readTyped(target, trigger, typed, identity, place).state == TypedText::seen;
            },
            stop);
        return taken;
    };
}

// Returns at the first seen or unreadable reading, otherwise the last one taken. A stopped wait
// gives a default reading, whose state is unreadable, and confirmTyped counts that as dispatched.
VerifiedTextReplacer::TypedReading
VerifiedTextReplacer::readBackTyped(std::string_view trigger, std::string_view typed,
                                    const FocusedElementIdentity &identity,
                                    const TypingPlace &place, const std::stop_token &stop) {
    TypedReading reading;
    // A stop ends the wait, not the insertion: what was posted counts as typed.
    const auto read = [&](std::chrono::milliseconds delay) {
        return sleep(delay, stop) &&
               withTarget(
                   [&](AccessibilityTextEditingTarget *target) {
                       reading = readTyped(target, trigger, typed, identity, place);
                   },
                   stop);
    };
    const auto done = [&] {
        return reading.state == TypedText::seen || reading.state == TypedText::unreadable;
    };
    // Even changed or other is not final here, as a later reading may still show the typed text.
    for (const auto delay : kStepSchedule) {
        if (!read(delay)) {
            return TypedReading{};
        }
        if (done()) {
            return reading;
        }
    }
    // Nothing arrived yet and the field is as the typing left it: a slow page may show the text
    // later still.
    for (const auto delay : kLateTypedTextSchedule) {
        if (reading.state != TypedText::triggerStands && reading.state != TypedText::missing) {
            break;
        }
        if (!read(delay)) {
            return TypedReading{};
        }
        if (done()) {
            return reading;
        }
    }
    return reading;
}

// True means only that the simulator accepted the keys; whether the text arrived is for
// readBackTyped to find out.
bool VerifiedTextReplacer::typeChecked(std::string_view trigger, std::string_view typed,
                                       const FocusedElementIdentity &identity,
                                       const TypingPlace &place, const std::stop_token &stop) {
    if (stop.stop_requested()) {
        return false;
    }
    // The scope needs a name: an unnamed one would end before postText runs.
    const TextTakenCheckScope check(simulator_,
                                    textTakenCheck(trigger, typed, identity, place, stop));
    return simulator_.postText(typed);
}

// Deletes from the end, one grapheme cluster per BackSpace, proving caret and remaining text
// before each press. For "ab" at 5 the caret must be at 7, then 6, then 5. The first mismatch
// returns false and leaves the rest standing; empty text returns true without a key.
bool VerifiedTextReplacer::removeArrived(const TypedReading &reading,
                                         const FocusedElementIdentity &identity,
                                         const TypingPlace &place, const std::stop_token &stop) {
    const auto s = reading.arrivedAt;
    const auto characters = graphemeClusters(reading.arrived);
    std::string remainder(reading.arrived);
    for (auto character = characters.rbegin(); character != characters.rend(); ++character) {
        const auto caret = s + static_cast<std::int64_t>(utf16Length(remainder));
        // Refused when the user pressed a key since the typing began: the character may be theirs.
        if (stop.stop_requested() ||
            !checkCaretAfterDeletion(identity, place.kind, caret, remainder, s, stop) ||
            !simulator_.postDeletion(place.typedAt)) {
            return false;
        }
        // The cut is in UTF-8 bytes, while the caret below is computed in UTF-16 units.
        remainder.resize(remainder.size() - character->size());
        const auto expected = s + static_cast<std::int64_t>(utf16Length(remainder));
        bool confirmed = false;
        // The next press waits until the field shows this one; otherwise its check would meet the
        // old caret and give up halfway.
        for (const auto delay : kStepSchedule) {
            if (!sleep(delay, stop)) {
                return false;
            }
            if (checkCaretAfterDeletion(identity, place.kind, expected, remainder, s, stop)) {
                confirmed = true;
                break;
            }
        }
        if (!confirmed) {
            return false;
        }
    }
    return true;
}

// Turns the readings into a result, typing the text at most once more and only when both it and
// the trigger are gone. Success is never more than dispatched. After an abort the trigger is put
// back only where the field proved to be clear of what arrived.
DirectReplacementResult
VerifiedTextReplacer::confirmTyped(std::string_view trigger, std::string_view typed,
                                   const FocusedElementIdentity &identity, const TypingPlace &place,
                                   std::optional<std::string> &seen, const std::stop_token &stop) {
    using Result = DirectReplacementResult;
    const auto triggerRange = place.triggerRange;
    // Once the trigger is gone, the text goes at its start.
    const TypingPlace atStart{place.kind, TextRange{triggerRange.location, 0}, place.following,
                              place.typedAt};
    // Each reading replaces the last, so the caller gets the latest selection, or none if that
    // reading had none.
    const auto note = [&](const TypedReading &reading) {
        seen = reading.selection ? std::optional<std::string>(rangeText(*reading.selection))
                                 : std::nullopt;
    };
    // The trigger is now the text to type, with an empty trigger before it. The result is aborted
    // even when this works, because the replacement is not in the field.
    const auto typeTriggerBack = [&] {
        if (!trigger.empty() && typeChecked({}, trigger, identity, atStart, stop)) {
            note(readBackTyped({}, trigger, identity, atStart, stop));
        }
        return Result::aborted;
    };

    auto reading = readBackTyped(trigger, typed, identity, place, stop);
    note(reading);
    switch (reading.state) {
    case TypedText::seen:
    case TypedText::unreadable:
        return Result::dispatched;
    case TypedText::changed:
        return Result::aborted; // the text is no longer as we left it: nothing more is typed
    case TypedText::triggerStands:
        // Nothing arrived: the caret goes back after the trigger, also from a selection nobody
        // sees.
        if (!restoreCaretAfterTrigger(trigger, triggerRange, identity, stop)) {
            deselectTrigger(trigger, triggerRange, identity, stop);
        }
        return Result::aborted;
    // The trigger still stands, so only the text after it is removed and nothing is typed back.
    case TypedText::afterTrigger:
        (void)removeArrived(reading, identity, place, stop);
        return Result::aborted;
    case TypedText::other:
        // If some of the arrived text could not be removed, the trigger stays out, as it would
        // land beside the leftovers.
        return removeArrived(reading, identity, place, stop) ? typeTriggerBack() : Result::aborted;
    case TypedText::missing:
        break;
    }
    // The trigger is gone and nothing arrived: once more.
    if (!typeChecked({}, typed, identity, atStart, stop)) {
        return Result::aborted;
    }
    // Read against the empty range at the trigger's start, since the trigger no longer stands
    // there.
    reading = readBackTyped({}, typed, identity, atStart, stop);
    note(reading);
    switch (reading.state) {
    case TypedText::seen:
    case TypedText::unreadable:
        return Result::dispatched;
    case TypedText::missing:
        return typeTriggerBack();
    case TypedText::other:
        return removeArrived(reading, identity, place, stop) ? typeTriggerBack() : Result::aborted;
    // The first two cannot come from a reading with an empty trigger range, as both need a length
    // above 0. They are listed to keep the switch complete.
    case TypedText::triggerStands:
    case TypedText::afterTrigger:
    case TypedText::changed:
        break;
    }
    return Result::aborted;
}

} // namespace tavlo
