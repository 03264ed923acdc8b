// Putting the trigger back after a keystroke route failed part-way, and the emoji in its place
// after a write that left both: an insertion leaves either the emoji or the user's text as typed,
// never a trigger deleted with nothing in its place, nor the trigger and the emoji together.
#include "debug_log/debug_log.h"
#include "foundation/text.h"
#include "insertion/insertion_pacing.h"
#include "insertion/keystroke_simulating.h"
#include "insertion/verified_text_replacer.h"

namespace tavlo {

using Kind = AccessibilityTextSelection::Kind;

namespace {

// The characters of `trigger` after its first `units` UTF-16 units; none when `units` does not end
// on a character.
std::optional<std::string> restAfterUnits(std::string_view trigger, std::int64_t units) {
    std::int64_t counted = 0;
    std::string rest;
    for (const auto &character : graphemeClusters(trigger)) {
        if (counted >= units) {
            rest += character;
        } else {
            counted += static_cast<std::int64_t>(utf16Length(character));
        }
    }
    if (counted != units) {
        return std::nullopt;
    }
    return rest;
}

} // namespace

bool VerifiedTextReplacer::putTriggerBack(std::string_view trigger,
                                          const FocusedElementIdentity &identity,
                                          TextRange triggerRange, Kind kind,
                                          const std::optional<FollowingText> &following) {
    // Also after a stop: the user's text must not stay cut. Keys go only to the same field.
    const std::stop_token always;
    const auto s = triggerRange.location;
    // A slow page may still be applying our keys: it is judged once its selection holds still.
    (void)waitForSelectionToSettle(identity, always);
    std::optional<std::string> rest;
    std::int64_t caret = 0;
    bool selected = false;
    withTarget(
        [&](AccessibilityTextEditingTarget *target) {
            if (!target || !(target->identity() == identity)) {
                return;
            }
            const auto selection = target->selection();
            if (!selection || selection->kind != kind) {
                return;
            }
            if (!selection->isEmpty()) {
                selected = true;
                return;
            }
            caret = selection->range.location;
            if (caret < s || caret >= s + triggerRange.length) {
                return; // the trigger is whole, or the caret is elsewhere: nothing of ours to mend
            }
            auto missing = restAfterUnits(trigger, caret - s);
            if (!missing) {
                return;
            }
            const auto before = caret > s ? target->text({kind, TextRange{s, caret - s}})
                                          : std::optional<std::string>("");
            const auto start = toUtf16(trigger).substr(0, static_cast<std::size_t>(caret - s));
            if (!before || !sameText(*before, fromUtf16(start))) {
                return;
            }
            if (following) {
                const auto length = static_cast<std::int64_t>(utf16Length(following->text));
                const auto after = target->text({kind, TextRange{caret, length}});
                if (!after || !sameText(*after, following->text) ||
                    (following->reachesEnd && target->text({kind, TextRange{caret + length, 1}}))) {
                    return;
                }
            }
            rest = std::move(missing);
        },
        always);
    if (selected) {
        deselectTrigger(trigger, triggerRange, identity, always);
        return false;
    }
    if (!rest || rest->empty()) {
        return false;
    }
    const UserKeyHold hold(simulator_);
    const TypingPlace place{kind, TextRange{caret, 0}, following, clock_.uptime()};
    const bool typed = typeChecked({}, *rest, identity, place, always);
    const auto state = typed ? readBackTyped({}, *rest, identity, place, always).state
                             : TypedText::changed;
    const bool whole = state == TypedText::seen || state == TypedText::unreadable;
    debugLog_.record("insert.triggerTypedBack", DebugEvent::Level::warning,
                     {{"characters", std::to_string(graphemeCount(*rest))},
                      {"trigger", whole ? "intact" : "changed"}});
    return whole;
}

std::optional<DirectReplacementResult> VerifiedTextReplacer::mendWriteBesideTrigger(
    std::string_view trigger, std::string_view replacement, const FocusedElementIdentity &identity,
    TextRange triggerRange, const FollowingText &following) {
    using Code = DiagnosticFieldCode;
    // Keys of the user's that can stand between the trigger and the new text: a quick typist's
    // letters right after Return, or another keyboard's.
    constexpr std::int64_t kMostKeysBetween = 32;
    const std::stop_token always;
    if (replacement.empty()) {
        return std::nullopt;
    }
    // Keys of the user's may also have landed in front of the trigger (a caret the application put
    // there): the trigger is looked for that far on.
    auto s = triggerRange.location;
    const auto n = triggerRange.length;
    const auto m = static_cast<std::int64_t>(utf16Length(replacement));
    const auto f = static_cast<std::int64_t>(utf16Length(following.text));
    // No text is checked after the trigger's replacement: the caret the application moved there
    // is then not set back before the user's keys.
    const FollowingText unchecked{"", false};

    enum class State { untouched, taken, replaced, deleteRefused, unclear };
    auto state = State::untouched;
    std::int64_t between = 0; // UTF-16 units of the user's keys between the trigger and ours
    std::string betweenText;
    bool inPlace = false;
    const auto mend = [&](AccessibilityTextEditingTarget &target) {
        using Kind = AccessibilityTextSelection::Kind;
        std::optional<std::string> typed;
        for (std::int64_t shift = 0; shift <= kMostKeysBetween && !typed; ++shift) {
            auto there = target.text({Kind::ordinary, TextRange{triggerRange.location + shift, n}});
            if (!there) {
                return;
            }
            if (sameText(*there, trigger)) {
                typed = std::move(there);
                s = triggerRange.location + shift;
            }
        }
        if (!typed) {
            return;
        }
        std::optional<std::int64_t> found;
        for (std::int64_t k = 0; k <= kMostKeysBetween && !found; ++k) {
            const auto at = s + n + k;
            const auto there = target.text({Kind::ordinary, TextRange{at, m}});
            if (!there) {
                break; // past the field's end
            }
            const auto after = target.text({Kind::ordinary, TextRange{at + m, f}});
            if (sameText(*there, replacement) && after && sameText(*after, following.text) &&
                (!following.reachesEnd ||
                 !target.text({Kind::ordinary, TextRange{at + m + f, 1}}))) {
                found = k;
            }
        }
        if (!found) {
            return;
        }
        between = *found;
        const auto keys = between > 0 ? target.text({Kind::ordinary, TextRange{s + n, between}})
                                      : std::optional<std::string>("");
        if (!keys) {
            return;
        }
        betweenText = *keys;
        // Ours out first: whatever fails after this, the field holds nothing of the insertion.
        const SelectedTextProof ours{TextRange{s + n + between, m}, std::string(replacement),
                                     following};
        switch (target.replaceSelectedText(ours, "")) {
        case SelectedTextWrite::written:
            break;
        case SelectedTextWrite::refused:
        case SelectedTextWrite::deleteRefused:
            state = State::deleteRefused;
            return;
        case SelectedTextWrite::pending:
        case SelectedTextWrite::changed:
            state = State::unclear;
            return;
        }
        state = State::taken;
        // The trigger replaced in front of the user's keys.
        const SelectedTextProof proof{TextRange{s, n}, *typed, unchecked};
        switch (target.replaceSelectedText(proof, replacement)) {
        case SelectedTextWrite::written:
            break;
        case SelectedTextWrite::refused:
            return;
        case SelectedTextWrite::deleteRefused: {
            // Ours stands after the trigger again: out once more.
            const SelectedTextProof again{TextRange{s + n, m}, std::string(replacement), unchecked};
            if (target.replaceSelectedText(again, "") != SelectedTextWrite::written) {
                state = State::unclear;
            }
            return;
        }
        case SelectedTextWrite::pending:
        case SelectedTextWrite::changed:
            state = State::unclear;
            return;
        }
        state = State::replaced;
        const TextRange caret{s + m + between, 0};
        const auto shown = target.text({Kind::ordinary, TextRange{s, m + between}});
        if (!shown || !sameText(*shown, std::string(replacement) + betweenText)) {
            return;
        }
        // The caret stays after the user's keys: an application that put it after our text, in
        // front of them, has it moved back there.
        if (auto selection = target.selection();
            selection && selection->range != caret && selection->kind == Kind::ordinary &&
            selection->range.location >= s &&
            selection->range.location + selection->range.length <= caret.location) {
            (void)target.select(caret);
        }
        const auto selection = target.selection();
        inPlace = selection && selection->kind == Kind::ordinary && selection->range == caret;
    };
    withTarget(
        [&](AccessibilityTextEditingTarget *target) {
            if (target && target->identity() == identity) {
                mend(*target);
            }
        },
        always);

    switch (state) {
    case State::untouched:
        return std::nullopt;
    case State::unclear:
        // Ours and the trigger both stand and the field changes under us: what it shows is an
        // insertion, if not the whole of it.
        logAttempt(Code::I1, Code::O1);
        return DirectReplacementResult::dispatched;
    case State::taken:
        logAttempt(Code::I1, Code::O4);
        return DirectReplacementResult::aborted;
    case State::replaced:
        logAttempt(Code::I1, Code::O1);
        return inPlace ? DirectReplacementResult::replaced : DirectReplacementResult::dispatched;
    case State::deleteRefused:
        break;
    }
    // The field takes no delete over the bus: BackSpaces take the trigger, right before ours.
    logAttempt(Code::I1, Code::O4);
    if (between > 0) {
        // Keys of the user's stand between: BackSpaces there would leave ours after them. The
        // field holds the emoji, which the user sees and can mend.
        return DirectReplacementResult::dispatched;
    }
    withTarget(
        [&](AccessibilityTextEditingTarget *target) {
            if (target && target->identity() == identity) {
                (void)target->select(TextRange{s + n, 0});
            }
        },
        always);
    const UserKeyHold hold(simulator_);
    const auto result = replaceByBackspaces(trigger, "", identity, always);
    logAttempt(Code::I4, result == DirectReplacementResult::aborted ? Code::O2 : Code::O1);
    withTarget(
        [&](AccessibilityTextEditingTarget *target) {
            if (!target || !(target->identity() == identity)) {
                return;
            }
            using Kind = AccessibilityTextSelection::Kind;
            const auto selection = target->selection();
            const auto shown = target->text({Kind::ordinary, TextRange{s, m}});
            if (selection && selection->range == TextRange{s, 0} && shown &&
                sameText(*shown, replacement)) {
                (void)target->select(TextRange{s + m, 0});
            }
        },
        always);
    // Ours is in the field whatever the BackSpaces did.
    return DirectReplacementResult::dispatched;
}

} // namespace tavlo
