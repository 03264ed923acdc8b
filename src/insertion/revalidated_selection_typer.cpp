/*
 * Types over a trigger in two phases. A first trip to the main thread checks field, selection and
 * text, and selects the trigger if only the caret stands after it. A selection that was already
 * there is typed over at once; one made here is read again after each delay of `kSettleSchedule`
 * until a reading decides. The trips hand their findings back through locals captured by
 * reference.
 */
#include "insertion/revalidated_selection_typer.h"

#include "insertion/insertion_pacing.h"
#include "insertion/insertion_schedules.h"

namespace tavlo {

using Kind = AccessibilityTextSelection::Kind;
using Result = SelectedTextTypingResult;

RevalidatedSelectionTyper::RevalidatedSelectionTyper(FocusedTextEditingTargetProviding &targetProvider,
                                                     InsertionPacing &pacing, PostText postText)
    : targetProvider_(targetProvider), pacing_(pacing), postText_(std::move(postText)) {}

SelectedTextTypingResult RevalidatedSelectionTyper::typeReplacingSelection(std::string_view trigger,
                                                                           std::string_view replacement,
                                                                           const FocusedElementIdentity &identity,
                                                                           TextRange triggerRange,
                                                                           const std::stop_token &stop) {
    if (stop.stop_requested()) {
        return Result::refused;
    }
    const auto s = triggerRange.location;
    const auto n = triggerRange.length;
    const auto post = [&] {
        if (stop.stop_requested()) {
            return Result::refused;
        }
        return postText_(replacement) ? Result::typed : Result::refused;
    };

    enum class Start { refused, selected, selectedByUs };
    // Stays `refused` when the trip is not taken or a check returns early, so the result of
    // `onMain` needs no look.
    auto start = Start::refused;
    std::int64_t initialCaret = 0;
    pacing_.onMain(
        [&] {
            const auto target = targetProvider_.focusedTarget();
            if (!target || !(target->identity() == identity)) {
                return;
            }
            const auto selection = target->selection();
            if (!selection || selection->kind != Kind::ordinary) {
                return;
            }
            initialCaret = selection->range.location;
            const bool isSelected = selection->range == triggerRange;
            // For a trigger at 10 of length 5, this is an empty selection at 15.
            const bool caretAfter = selection->isEmpty() && selection->range.location == s + n;
            if (!isSelected && !caretAfter) {
                return;
            }
            // The range proves only the position; the text there may have changed since the
            // trigger was found.
            const auto typed = target->text({Kind::ordinary, triggerRange});
            if (!typed || !sameText(*typed, trigger)) {
                return;
            }
            if (isSelected) {
                start = Start::selected;
            } else if (target->select(triggerRange)) {
                // A successful `select` is not yet proof: the loop below waits until a reading
                // shows the selection.
                start = Start::selectedByUs;
            }
        },
        stop);
    if (start == Start::refused) {
        return Result::refused;
    }
    if (start == Start::selected) {
        return post();
    }

    bool unchangedToTheEnd = false;
    for (const auto delay : kSettleSchedule) {
        if (stop.stop_requested() || !pacing_.sleep(delay, stop)) {
            return Result::refused;
        }
        enum class Seen { unresolved, refused, selected, overlong, unchanged };
        // A reading that matches no case below ends the attempt, as does a trip not taken.
        auto seen = Seen::refused;
        pacing_.onMain(
            [&] {
                const auto target = targetProvider_.focusedTarget();
                if (!target) {
                    seen = Seen::unresolved;
                    return;
                }
                if (!(target->identity() == identity)) {
                    return;
                }
                const auto selection = target->selection();
                if (!selection) {
                    seen = Seen::unresolved;
                    return;
                }
                if (selection->kind != Kind::ordinary) {
                    return;
                }
                const auto typed = target->text({Kind::ordinary, triggerRange});
                if (!typed || !sameText(*typed, trigger)) {
                    return;
                }
                const auto [l, m] = selection->range;
                if (selection->range == triggerRange) {
                    seen = Seen::selected;
                } else if (l == s && m > n) {
                    // With the trigger at 10 of length 5, a selection at 10 of length 6 lands
                    // here; one of length 3 stays `refused`.
                    seen = Seen::overlong;
                } else if (m == 0 && l == initialCaret) {
                    // The caret is still where the first trip found it, right after the trigger:
                    // the selection may yet appear, so the next delay is tried.
                    seen = Seen::unchanged;
                }
            },
            stop);
        switch (seen) {
        case Seen::selected: return post();
        case Seen::overlong: return Result::overlong;
        case Seen::refused: return Result::refused;
        case Seen::unresolved:
        case Seen::unchanged: break;
        }
        // Overwritten each round, so only the last reading counts: a field that could not be read
        // at the end gives `refused`, not `unselected`.
        unchangedToTheEnd = seen == Seen::unchanged;
    }
    return unchangedToTheEnd && !stop.stop_requested() ? Result::unselected : Result::refused;
}

} // namespace tavlo
