/*
 * Checks when the pointer may take focus in the expanded browser. The interaction object decides
 * from pointer positions and scroll phases, while the picker state holds the focused cell, the
 * hovered cell and the cell under the pointer. Tests therefore feed two channels: a position or
 * phase goes to the interaction, a cell goes to the state, and applying pointer focus joins them.
 * Time for the hover reveal comes from a manual queue and passes when a test advances it.
 */
#include "picker_ui/expanded_emoji_interaction_state.h"

#include <gtest/gtest.h>

#include "picker/emoji_picker_state.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "unit/picker/picker_test_data.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;
using test::categoryID;
using test::emojiID;
using test::pickerSection;
using Point = ExpandedEmojiInteractionState::Point;

class ExpandedEmojiInteractionStateTest : public testing::Test {
protected:
    ExpandedEmojiInteractionStateTest() {
        state.expand({pickerSection(categoryID(EmojiCategory::smileysAndPeople), {1, 2, 3, 4, 5, 6,
                                                                                 7, 8}),
                      pickerSection(categoryID(EmojiCategory::flags), {20, 21})},
                     6);
    }

    EmojiPickerState::Cell cell(int number, EmojiCategory category) const {
        return {categoryID(category), emojiID(number)};
    }
    // The grid reports the pointer entering a cell.
    void enter(int number, EmojiCategory category) {
        // The cell is stored first because applying focus takes no cell of its own and works from
        // the state.
        state.setCellUnderPointer(emojiID(number), categoryID(category), true);
        interaction.applyPointerFocus(state);
    }

    ManualClock clock;
    // The queue takes the clock and the state takes the queue, so this declaration order has to
    // stay.
    ManualMainQueue queue{clock};
    EmojiPickerState state{queue};
    ExpandedEmojiInteractionState interaction;
};

TEST_F(ExpandedEmojiInteractionStateTest, RestingPointerFocusesNothingUntilItMovesOnePoint) {
    const auto keyboardFocus = state.focusedCell().value();
    interaction.trackPointer(Point{50, 50});
    enter(3, EmojiCategory::smileysAndPeople);
    EXPECT_EQ(state.focusedCell().value(), keyboardFocus);

    // Half a point is below the threshold, so the flag stays off even though a cell was entered.
    interaction.trackPointer(Point{50.5, 50});
    enter(3, EmojiCategory::smileysAndPeople);
    EXPECT_FALSE(interaction.isPointerFocusEnabled);

    // This is 1.5 points from the first position and 1 from the second, enough by either measure.
    interaction.trackPointer(Point{51.5, 50});
    EXPECT_TRUE(interaction.isPointerFocusEnabled);
    EXPECT_EQ(state.focusedCell().value(), keyboardFocus); // moving alone focuses nothing
    enter(4, EmojiCategory::smileysAndPeople);
    EXPECT_EQ(state.focusedCell().value(), cell(4, EmojiCategory::smileysAndPeople));
    EXPECT_EQ(state.hoveredCell(), cell(4, EmojiCategory::smileysAndPeople));
}

TEST_F(ExpandedEmojiInteractionStateTest, LeavingTheBrowserTurnsPointerFocusOn) {
    interaction.trackPointer(Point{50, 50});
    interaction.trackPointer(std::nullopt);
    EXPECT_TRUE(interaction.isPointerFocusEnabled);
    EXPECT_EQ(interaction.lastPointerLocation, std::nullopt);
    interaction.trackPointer(Point{10, 10}); // first location after leaving: only recorded
    EXPECT_EQ(interaction.lastPointerLocation, (Point{10, 10}));
}

TEST_F(ExpandedEmojiInteractionStateTest, UserScrollComingToRestFocusesTheCellUnderThePointer) {
    // Set on the state alone, so the focus change can come later from the end of the scroll.
    state.setCellUnderPointer(emojiID(20), categoryID(EmojiCategory::flags), true);
    interaction.scrollPhaseDidChange(ScrollPhase::interacting, state);
    interaction.applyPointerFocus(state); // cells passing under the pointer while it scrolls
    EXPECT_NE(state.focusedCell().value(), cell(20, EmojiCategory::flags));
    EXPECT_TRUE(interaction.resumesPointerFocusAfterScroll);

    // Going idle turns pointer focus on and applies it at once, without a fresh pointer move.
    interaction.scrollPhaseDidChange(ScrollPhase::idle, state);
    EXPECT_TRUE(interaction.isPointerFocusEnabled);
    EXPECT_FALSE(interaction.resumesPointerFocusAfterScroll);
    EXPECT_EQ(state.focusedCell().value(), cell(20, EmojiCategory::flags));
    queue.advance(700ms);
    EXPECT_TRUE(state.isNameRevealedByHover().value());
}

TEST_F(ExpandedEmojiInteractionStateTest, ProgrammaticScrollEndingLeavesPointerFocusOff) {
    state.setCellUnderPointer(emojiID(20), categoryID(EmojiCategory::flags), true);
    interaction.categoryJumpInProgress = EmojiCategory::flags;
    // Unlike interacting, an animating phase is not followed by pointer focus when it goes idle.
    interaction.scrollPhaseDidChange(ScrollPhase::animating, state);
    // The jump marker lasts through the animation and is cleared when the scroll comes to rest.
    EXPECT_EQ(interaction.categoryJumpInProgress, EmojiCategory::flags);
    interaction.scrollPhaseDidChange(ScrollPhase::idle, state);
    EXPECT_EQ(interaction.categoryJumpInProgress, std::nullopt);
    EXPECT_FALSE(interaction.isPointerFocusEnabled);
    EXPECT_NE(state.focusedCell().value(), cell(20, EmojiCategory::flags));
}

TEST_F(ExpandedEmojiInteractionStateTest, ScrollStartEndsAHoverReveal) {
    // Leaving the browser turns pointer focus on in one call, without a pair of positions.
    interaction.trackPointer(std::nullopt);
    enter(2, EmojiCategory::smileysAndPeople);
    queue.advance(700ms);
    ASSERT_TRUE(state.isNameRevealedByHover().value());
    interaction.scrollPhaseDidChange(ScrollPhase::interacting, state);
    EXPECT_FALSE(state.isNameRevealedByHover().value());
}

TEST_F(ExpandedEmojiInteractionStateTest, HoverNeverMovesFocusUnderAnOpenMenu) {
    interaction.trackPointer(std::nullopt);
    // A copy, so the later comparison is not made against a value that changed with the state.
    const auto focused = *state.focusedCell().value();
    state.showEmojiMenu(EmojiMenu{focused, test::pickerEmoji(1), {}, EmojiMenu::Page::actions(),
                                  std::nullopt});
    enter(5, EmojiCategory::smileysAndPeople);
    EXPECT_EQ(state.focusedCell().value(), focused);
}

TEST_F(ExpandedEmojiInteractionStateTest, SuspendingTurnsPointerFocusOffUntilTheNextMove) {
    interaction.trackPointer(std::nullopt);
    interaction.scrollPhaseDidChange(ScrollPhase::interacting, state);
    interaction.suspendPointerFocus();
    EXPECT_FALSE(interaction.isPointerFocusEnabled);
    // Clearing this flag too is what keeps the idle phase below from turning pointer focus back
    // on.
    EXPECT_FALSE(interaction.resumesPointerFocusAfterScroll);
    interaction.scrollPhaseDidChange(ScrollPhase::idle, state);
    EXPECT_FALSE(interaction.isPointerFocusEnabled);
}

} // namespace
} // namespace tavlo
