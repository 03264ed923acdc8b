// Putting the trigger back after a keystroke route failed part-way: an insertion leaves either the
// emoji or the user's text as typed, never a trigger deleted with nothing in its place.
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

} // namespace tavlo
