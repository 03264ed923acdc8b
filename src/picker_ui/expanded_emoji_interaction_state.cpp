/*
 * Decides from scroll phases and pointer positions when hovering may move the focus.
 * `trackPointer` and `suspendPointerFocus` only set state; the focus itself moves in
 * `applyPointerFocus`, which also runs when a user scroll comes to rest.
 */
#include "picker_ui/expanded_emoji_interaction_state.h"

#include "picker/emoji_picker_state.h"

namespace tavlo {

namespace {

// Sub-point jitter of a resting pointer must not count as a move.
constexpr double kMinimumPointerMoveSquared = 1.0;

} // namespace

void ExpandedEmojiInteractionState::scrollPhaseDidChange(ScrollPhase phase,
                                                         EmojiPickerState &state) {
    const auto previous = scrollPhase;
    scrollPhase = phase;
    // A jump's mark lives only while its own animated scroll runs.
    if (phase != ScrollPhase::animating) {
        categoryJumpInProgress.reset();
    }
    const bool userScroll =
        phase == ScrollPhase::interacting || phase == ScrollPhase::decelerating;
    if (userScroll) {
        resumesPointerFocusAfterScroll = true;
    }
    // Only a user scroll sets the resume flag, so an animated scroll alone ends with pointer focus
    // still suspended. `scrollPhase` is already idle here, which `applyPointerFocus` requires.
    if (phase == ScrollPhase::idle && resumesPointerFocusAfterScroll) {
        resumesPointerFocusAfterScroll = false;
        isPointerFocusEnabled = true;
        applyPointerFocus(state);
    }
    const bool wasAtRest = previous == ScrollPhase::idle || previous == ScrollPhase::tracking;
    // Runs once as motion starts, not again when interacting turns into decelerating.
    if ((userScroll || phase == ScrollPhase::animating) && wasAtRest) {
        state.endHoverReveal();
    }
}

void ExpandedEmojiInteractionState::applyPointerFocus(EmojiPickerState &state) {
    if (scrollPhase != ScrollPhase::idle && scrollPhase != ScrollPhase::tracking) {
        return;
    }
    if (!isPointerFocusEnabled || state.isShowingEmojiMenu()) {
        return;
    }
    const auto cell = state.cellUnderPointer();
    if (!cell) {
        return;
    }
    state.focus(cell->emojiID, cell->sectionID);
    // The pointer counts as entered only if the focus really landed on this cell.
    if (state.focusedCell().value() == cell) {
        state.pointerEntered(cell->emojiID, cell->sectionID);
    }
}

void ExpandedEmojiInteractionState::trackPointer(std::optional<Point> location) {
    if (!location) {
        lastPointerLocation.reset();
        isPointerFocusEnabled = true;
        return;
    }
    if (lastPointerLocation) {
        const auto dx = location->x - lastPointerLocation->x;
        const auto dy = location->y - lastPointerLocation->y;
        // Compares squares to avoid a root: a step of 0.6 both ways gives 0.72 and is ignored.
        if (dx * dx + dy * dy >= kMinimumPointerMoveSquared) {
            isPointerFocusEnabled = true;
        }
    }
    lastPointerLocation = location;
}

void ExpandedEmojiInteractionState::suspendPointerFocus() {
    // Clearing the resume flag as well keeps the next idle phase from turning pointer focus back
    // on.
    isPointerFocusEnabled = false;
    resumesPointerFocusAfterScroll = false;
}

} // namespace tavlo
