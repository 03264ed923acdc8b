/*
 * Checks how pointer events over the compact strip reach the picker state. The cell under the
 * pointer is reported at once, but hover, which later reveals the name, is held back until the
 * pointer has really moved. Leaving sets that moved flag and a changed filter text resets it.
 */
#include "picker_ui/compact_strip_pointer.h"

#include <chrono>

#include <gtest/gtest.h>

#include "picker/emoji_picker_state.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "unit/picker/picker_test_data.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;
using test::emojiID;
using Cell = EmojiPickerState::Cell;

class CompactStripPointerTest : public testing::Test {
protected:
    CompactStripPointerTest() {
        state.setSuggestions(test::pickerResults({1, 2, 3}), "ab");
    }
    ManualClock clock;
    ManualMainQueue queue{clock};
    EmojiPickerState state{queue};
    CompactStripPointer pointer{state};
};

TEST_F(CompactStripPointerTest, RestingPointerReportsTheCellButTakesNoHover) {
    pointer.moved({60, 20}, emojiID(2));
    EXPECT_EQ(state.cellUnderPointer(), (Cell{std::nullopt, emojiID(2)}));
    EXPECT_FALSE(state.hoveredCell());
    // One second exceeds the 700 ms reveal used below, so the name stays hidden for lack of a
    // hover, not of time.
    queue.advance(1s);
    EXPECT_FALSE(state.isNameRevealedByHover().value());

    pointer.moved({61, 20}, emojiID(2)); // a real move, same cell: still no entry
    EXPECT_TRUE(pointer.hasPointerMoved());
    // Entering a new cell after the move is what starts the hover.
    pointer.moved({110, 20}, emojiID(3));
    EXPECT_EQ(state.hoveredCell(), (Cell{std::nullopt, emojiID(3)}));
    queue.advance(700ms);
    EXPECT_TRUE(state.isNameRevealedByHover().value());
}

TEST_F(CompactStripPointerTest, LeavingCountsAsMovedAndAlwaysReportsTheExit) {
    pointer.moved({60, 20}, emojiID(2));
    pointer.left();
    EXPECT_FALSE(state.cellUnderPointer());
    EXPECT_TRUE(pointer.hasPointerMoved());
    pointer.moved({60, 20}, emojiID(2)); // re-entering counts at once
    EXPECT_EQ(state.hoveredCell(), (Cell{std::nullopt, emojiID(2)}));
}

TEST_F(CompactStripPointerTest, AnotherLetterResetsTheMovedFlag) {
    pointer.moved({60, 20}, emojiID(2));
    pointer.moved({61, 20}, emojiID(2));
    ASSERT_TRUE(pointer.hasPointerMoved());
    pointer.filterTextChanged();
    EXPECT_FALSE(pointer.hasPointerMoved());
    // Same point as before the reset, so a new cell arriving under it is reported but not hovered.
    pointer.moved({61, 20}, emojiID(1)); // the new cell under the resting pointer
    EXPECT_EQ(state.cellUnderPointer(), (Cell{std::nullopt, emojiID(1)}));
    EXPECT_FALSE(state.hoveredCell());
}

} // namespace
} // namespace tavlo
