/*
 * Exercises the state behind a picker that shows either a flat strip of suggestions or a grid of
 * sections, with one focused cell serving both modes. Suggestions and sections are put in, then
 * keyboard moves, hovering, category jumps and the action menu change the focus, and the results
 * are read back through observable properties. Delayed name reveals sit on a manual queue, so time
 * passes only when a test advances it. Two plain callbacks are recorded in one list, which lets
 * tests check the order in which a name reveal and a menu change are reported.
 */
#include "picker/emoji_picker_state.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "unit/picker/picker_test_data.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;
using test::categoryID;
using test::emojiID;
using test::favoritesID;
using test::pickerResults;
using test::pickerSection;
using Cell = EmojiPickerState::Cell;

const auto kSmileysInState = categoryID(EmojiCategory::smileysAndPeople);
const auto kAnimalsInState = categoryID(EmojiCategory::animalsAndNature);
const auto kFood = categoryID(EmojiCategory::foodAndDrink);

// A strip cell carries no section. Cells compare by section and emoji, so expecting one of these
// also checks that the focus is in the strip and not on the same emoji in the grid.
Cell stripCellInState(int number) { return Cell{std::nullopt, emojiID(number)}; }
Cell gridCellInState(ExpandedEmojiSection::ID section, int number) {
    return Cell{section, emojiID(number)};
}

// Both ends are included, so range(1, 8) gives eight numbers; a last below first gives an empty
// list.
std::vector<int> range(int first, int last) {
    std::vector<int> numbers;
    for (int number = first; number <= last; ++number) {
        numbers.push_back(number);
    }
    return numbers;
}

class EmojiPickerStateTest : public testing::Test {
protected:
    // The queue is built on the clock and the state on the queue, so this order must stay.
    // Destruction runs in reverse, which lets the state go while its queue is still alive.
    ManualClock clock;
    ManualMainQueue queue{clock};
    EmojiPickerState state{queue};
    std::vector<std::string> callbacks;

    void recordCallbacks() {
        state.setOnNameRevealChange([this] { callbacks.push_back("nameReveal"); });
        state.setOnEmojiMenuChange([this] { callbacks.push_back("emojiMenu"); });
    }

    // Favorites [2, 7] first, then smileys 1..8 and animals 11..22: rows of 6 are
    // [2 7] [1..6] [7 8] [11..16] [17..22].
    void expandBrowser() {
        // Emoji 2 and 7 sit in both favorites and smileys, which lets tests tell a lookup by
        // section from a lookup by emoji alone.
        state.expand({pickerSection(favoritesID(), {2, 7}),
                      pickerSection(kSmileysInState, range(1, 8)),
                      pickerSection(kAnimalsInState, range(11, 22))},
                     6);
    }

    // The menu's emoji is 1 whatever cell is passed, so a test that checks the focus after opening
    // a menu is checking that it follows the menu's cell.
    EmojiMenu menuFor(const Cell &cell) {
        EmojiMenu menu;
        menu.cell = cell;
        menu.emoji = test::pickerEmoji(1);
        menu.facts = EmojiCustomization::Facts{false, true, 0};
        return menu;
    }
};

// ---- Filling the strip ------------------------------------------------------------------------

TEST_F(EmojiPickerStateTest, NewQueryFocusesFirstSuggestionEvenWhenOldFocusSurvives) {
    state.setSuggestions(pickerResults({1, 2, 3}), "a");
    state.moveFocus(2);
    // Emoji 3 was focused and is still listed, but the query text changed, so the focus goes to
    // the new first entry, 4.
    state.setSuggestions(pickerResults({4, 3}), "ab");
    EXPECT_EQ(state.focusedCell().value(), stripCellInState(4));
}

TEST_F(EmojiPickerStateTest, SameQueryKeepsFocusOnSameEmojiOrFallsBackToFirst) {
    state.setSuggestions(pickerResults({1, 2, 3}), "a");
    state.moveFocus(2);
    // With the query unchanged the focus follows the emoji, not the index: 3 moves from index 2 to
    // index 0 and stays focused. The next list lacks 3, so the first entry takes over.
    state.setSuggestions(pickerResults({3, 1}), "a");
    EXPECT_EQ(state.focusedCell().value(), stripCellInState(3));

    state.setSuggestions(pickerResults({5, 6}), "a");
    EXPECT_EQ(state.focusedCell().value(), stripCellInState(5));
}

TEST_F(EmojiPickerStateTest, EmptyStripLeavesFocusAbsent) {
    state.setSuggestions(pickerResults({1}), "a");
    // The focus has to go with the list, or it would name an emoji the strip no longer shows.
    state.setSuggestions({}, "ab");
    EXPECT_FALSE(state.focusedCell().value());
    EXPECT_FALSE(state.focusedEmoji());
}

TEST_F(EmojiPickerStateTest, ListsNotifyOnEveryAssignmentOtherPropertiesOnlyOnChange) {
    int suggestionNotices = 0;
    int filterNotices = 0;
    int focusNotices = 0;
    const auto a = state.suggestions().observe([&](const auto &) { ++suggestionNotices; });
    const auto b = state.filterText().observe([&](const auto &) { ++filterNotices; });
    const auto c = state.focusedCell().observe([&](const auto &) { ++focusNotices; });

    const auto results = pickerResults({1, 2});
    state.setSuggestions(results, "a");
    state.setSuggestions(results, "a");

    // Two equal assignments give two list notices, because lists are not compared with their old
    // value. The filter text and the focus are the same the second time and stay at one. The
    // counts also show that subscribing delivers no notice by itself.
    EXPECT_EQ(suggestionNotices, 2);
    EXPECT_EQ(filterNotices, 1);
    EXPECT_EQ(focusNotices, 1);
}

// ---- Browser and modes ------------------------------------------------------------------------

TEST_F(EmojiPickerStateTest, ExpandWithOneColumnOrFewerChangesNothing) {
    state.setSuggestions(pickerResults({1}), "a");
    int sectionNotices = 0;
    const auto connection =
        state.expandedSections().observe([&](const auto &) { ++sectionNotices; });
    // A grid needs at least two columns. The call must be refused before the sections are stored,
    // otherwise the section observer would fire.
    for (const int columns : {1, 0}) {
        state.expand({pickerSection(kSmileysInState, {1})}, columns);
    }
    EXPECT_EQ(sectionNotices, 0);
    EXPECT_TRUE(state.expandedSections().value().empty());
    EXPECT_FALSE(state.isExpanded().value());
    EXPECT_EQ(state.gridColumns().value(), 1);
}

TEST_F(EmojiPickerStateTest, ExpandFindsFocusedFavoriteInFavoritesSectionAndAsksToScroll) {
    state.setSuggestions(pickerResults({3, 7}), "a");
    state.moveFocus(1);
    expandBrowser();

    EXPECT_TRUE(state.isExpanded().value());
    EXPECT_EQ(state.gridColumns().value(), 6);
    // Emoji 7 is in favorites and in smileys; favorites comes first and wins. Its index 1 in the
    // row [2 7] becomes the preferred column.
    EXPECT_EQ(state.focusedCell().value(), gridCellInState(favoritesID(), 7));
    EXPECT_EQ(state.preferredGridColumn().value(), 1);
    EXPECT_EQ(state.focusScrollRequest().value(), gridCellInState(favoritesID(), 7));
    EXPECT_EQ(state.focusedEmoji()->id, emojiID(7));
}

TEST_F(EmojiPickerStateTest, CollapseFallsBackToFirstSuggestionWhenFocusWasOnlyInBrowser) {
    state.setSuggestions(pickerResults({1, 2}), "a");
    expandBrowser();
    // Emoji 15 exists only in the grid, so collapsing finds no match in the strip [1 2] and falls
    // back to 1.
    state.focus(emojiID(15), kAnimalsInState);
    state.collapse();

    EXPECT_FALSE(state.isExpanded().value());
    EXPECT_EQ(state.gridColumns().value(), 1);
    EXPECT_EQ(state.focusedCell().value(), stripCellInState(1));
    EXPECT_EQ(state.expandedSections().value().size(), 3U)
        << "sections are kept for the next expansion";
}

TEST_F(EmojiPickerStateTest, CollapseKeepsFocusedEmojiWhenStripListsIt) {
    state.setSuggestions(pickerResults({1, 2}), "a");
    expandBrowser();
    // The match on collapse goes by emoji and ignores the section, so smileys 2 becomes strip 2.
    state.focus(emojiID(2), kSmileysInState);
    state.collapse();
    EXPECT_EQ(state.focusedCell().value(), stripCellInState(2));
}

TEST_F(EmojiPickerStateTest, SectionsSetWhileCompactKeepStripFocusUnlessReset) {
    state.setSuggestions(pickerResults({1, 2}), "a");
    state.moveFocus(1);

    // The last argument asks for a focus reset. In compact mode the visible cells are the strip's,
    // so new sections leave the focus on 2, and a reset goes to the strip's first cell rather than
    // to grid emoji 5.
    state.setExpandedSections({pickerSection(kSmileysInState, {5})}, false);
    EXPECT_EQ(state.focusedCell().value(), stripCellInState(2));

    state.setExpandedSections({pickerSection(kSmileysInState, {5})}, true);
    EXPECT_EQ(state.focusedCell().value(), stripCellInState(1));
    EXPECT_EQ(state.visibleCells(), (std::vector<Cell>{stripCellInState(1), stripCellInState(2)}));
}

TEST_F(EmojiPickerStateTest, NewSectionsClearHighlightAndScrollRequest) {
    expandBrowser();
    state.jumpToCategory(EmojiCategory::animalsAndNature);
    // The jump focuses 11 and this move goes on to 12 and requests a scroll. The new sections
    // still hold 12, so the focus survives while the highlight and the request are cleared.
    state.moveFocus(1);
    state.setExpandedSections({pickerSection(kAnimalsInState, {11, 12})}, false);
    EXPECT_FALSE(state.highlightedCategory().value());
    EXPECT_FALSE(state.focusScrollRequest().value());
    EXPECT_EQ(state.focusedCell().value(), gridCellInState(kAnimalsInState, 12));
}

TEST_F(EmojiPickerStateTest, FocusedEmojiIsAbsentWhenItsSectionIsGone) {
    expandBrowser();
    // setFocusedCell takes a cell that is not on show. The lookup of the emoji is what comes back
    // empty, so callers must handle a focused cell without an emoji.
    state.setFocusedCell(gridCellInState(kFood, 1));
    EXPECT_FALSE(state.focusedEmoji());
    state.setFocusedCell(Cell{std::nullopt, emojiID(1)});
    EXPECT_FALSE(state.focusedEmoji()) << "a browser cell needs its section";
}

TEST_F(EmojiPickerStateTest, DisplayedResultsAndVisibleCellsFollowTheMode) {
    state.setSuggestions(pickerResults({9}), "a");
    state.expand({pickerSection(favoritesID(), {2}), pickerSection(kSmileysInState, {1, 2})}, 6);
    const auto results = state.displayedResults();
    // Emoji 2 counts twice because each section contributes its own entries, and the strip's 9 is
    // absent while the grid is open.
    ASSERT_EQ(results.size(), 3U);
    EXPECT_EQ(results[2].emoji.id, emojiID(2));
    EXPECT_EQ(state.visibleCells(), (std::vector<Cell>{gridCellInState(favoritesID(), 2),
                                                       gridCellInState(kSmileysInState, 1),
                                                       gridCellInState(kSmileysInState, 2)}));
}

TEST_F(EmojiPickerStateTest, ResetClearsSessionButKeepsSectionsAndClosesMenu) {
    recordCallbacks();
    state.setSuggestions(pickerResults({1, 2}), "a");
    expandBrowser();
    state.setPlacementSide(PickerPlacementSide::above);
    state.setShiftPressed(true);
    state.showEmojiMenu(menuFor(gridCellInState(kSmileysInState, 1)));
    // Opening the menu has already recorded a callback, so the list is emptied to leave only what
    // reset causes. No name was showing, so closing the menu reports the menu change alone.
    callbacks.clear();

    state.reset();

    EXPECT_EQ(callbacks, std::vector<std::string>{"emojiMenu"});
    EXPECT_FALSE(state.isShowingEmojiMenu());
    EXPECT_TRUE(state.suggestions().value().empty());
    EXPECT_EQ(state.filterText().value(), "");
    EXPECT_FALSE(state.focusedCell().value());
    EXPECT_FALSE(state.isExpanded().value());
    EXPECT_EQ(state.gridColumns().value(), 1);
    EXPECT_FALSE(state.isShiftPressed().value());
    EXPECT_EQ(state.expandedSections().value().size(), 3U);
    EXPECT_EQ(state.placementSide().value(), PickerPlacementSide::above);
}

// One row of the neighbor table: the strip's emoji numbers, the emoji to start from, and the
// neighbor expected, empty when there is none.
struct NeighborCase {
    std::string name;
    std::vector<int> strip;
    int of;
    std::optional<int> expected;
};

class EmojiPickerStateNeighborTest : public EmojiPickerStateTest,
                                     public testing::WithParamInterface<NeighborCase> {};

TEST_P(EmojiPickerStateNeighborTest, FindsNextOtherEmojiElsePrevious) {
    state.setSuggestions(pickerResults(GetParam().strip), "a");
    const auto neighbor = state.neighborCell(stripCellInState(GetParam().of));
    if (GetParam().expected) {
        EXPECT_EQ(neighbor, stripCellInState(*GetParam().expected));
    } else {
        EXPECT_FALSE(neighbor);
    }
}

// The search runs forward first and then backward, passing over cells with the starting emoji. In
// {1, 2, 2} the cell after the first 2 is another 2, so nothing remains ahead and the answer is 1.
// A start cell that is not visible has no neighbor.
INSTANTIATE_TEST_SUITE_P(Rows, EmojiPickerStateNeighborTest,
                         testing::Values(NeighborCase{"middle", {1, 2, 3}, 2, 3},
                                         NeighborCase{"last", {1, 2, 3}, 3, 2},
                                         NeighborCase{"only", {1}, 1, std::nullopt},
                                         NeighborCase{"notVisible", {1, 2}, 9, std::nullopt},
                                         NeighborCase{"skipsSameEmoji", {1, 2, 2}, 2, 1}),
                         [](const auto &row) { return row.param.name; });

TEST_F(EmojiPickerStateTest, NeighborSkipsSameEmojiInAnotherSection) {
    // The cell after favorites 2 is smileys 2, the same emoji, so the search goes on to 3.
    state.expand({pickerSection(favoritesID(), {2}), pickerSection(kSmileysInState, {2, 3})}, 6);
    EXPECT_EQ(state.neighborCell(gridCellInState(favoritesID(), 2)),
              gridCellInState(kSmileysInState, 3));
    // Emoji 2 is visible, but not in a food section, so this start cell is not found and there is
    // no neighbor.
    EXPECT_FALSE(state.neighborCell(gridCellInState(kFood, 2)));
}

// ---- Navigation -------------------------------------------------------------------------------

TEST_F(EmojiPickerStateTest, MovesInEmptyStripDoNothing) {
    state.moveFocus(1);
    state.moveFocusVertically(1);
    EXPECT_FALSE(state.focusedCell().value());
    EXPECT_FALSE(state.focusScrollRequest().value());
}

TEST_F(EmojiPickerStateTest, HorizontalMovesClampAtBothEndsAndRequestScroll) {
    state.setSuggestions(pickerResults({1, 2, 3}), "a");
    // The index is already 0 and stays there, yet a scroll to the focused cell is still requested.
    // The later move by 5 clamps to the last index, 2.
    state.moveFocus(-1);
    EXPECT_EQ(state.focusedCell().value(), stripCellInState(1));
    EXPECT_EQ(state.focusScrollRequest().value(), stripCellInState(1));
    state.moveFocus(5);
    EXPECT_EQ(state.focusedCell().value(), stripCellInState(3));
    state.moveFocus(1);
    EXPECT_EQ(state.focusedCell().value(), stripCellInState(3));
    EXPECT_EQ(state.focusScrollRequest().value(), stripCellInState(3));
}

TEST_F(EmojiPickerStateTest, RightWithNothingFocusedFocusesSecondCell) {
    state.setSuggestions(pickerResults({1, 2, 3}), "a");
    // Without a focus the move starts as if from index 0, so one step right lands on index 1,
    // emoji 2, not on the first cell.
    state.setFocusedCell(std::nullopt);
    state.moveFocus(1);
    EXPECT_EQ(state.focusedCell().value(), stripCellInState(2));
}

TEST_F(EmojiPickerStateTest, RightFromRowEndContinuesOnNextRowAndSetsPreferredColumn) {
    expandBrowser();
    // Horizontal moves walk the cells as one flat list. From 6, the end of its row, one step
    // reaches 7 in column 0; two steps back reach 5 in column 4. Each move also replaces the
    // preferred column.
    state.focus(emojiID(6), kSmileysInState);
    state.moveFocus(1);
    EXPECT_EQ(state.focusedCell().value(), gridCellInState(kSmileysInState, 7));
    EXPECT_EQ(state.preferredGridColumn().value(), 0);
    state.moveFocus(-2);
    EXPECT_EQ(state.focusedCell().value(), gridCellInState(kSmileysInState, 5));
    EXPECT_EQ(state.preferredGridColumn().value(), 4);
}

TEST_F(EmojiPickerStateTest, VerticalMovesKeepPreferredColumnThroughShortRows) {
    expandBrowser();
    state.focus(emojiID(5), kSmileysInState); // column 4 of the row [1..6]
    // The next row is [7 8], so column 4 clamps to its last cell, 8. The preferred column stays 4,
    // so the following move lands on 15, index 4 of [11..16].
    state.moveFocusVertically(1);
    EXPECT_EQ(state.focusedCell().value(), gridCellInState(kSmileysInState, 8))
        << "clamped to the short row";
    EXPECT_EQ(state.focusScrollRequest().value(), gridCellInState(kSmileysInState, 8));
    state.moveFocusVertically(1);
    EXPECT_EQ(state.focusedCell().value(), gridCellInState(kAnimalsInState, 15));
    EXPECT_EQ(state.preferredGridColumn().value(), 4);
}

TEST_F(EmojiPickerStateTest, VerticalMovesStopAtGridEdgesAndInStrip) {
    expandBrowser();
    state.focus(emojiID(7), favoritesID());
    // Cleared so that a request made by the blocked move would show. Unlike a clamped horizontal
    // move, a vertical move at the edge asks for no scroll.
    state.setFocusScrollRequest(std::nullopt);
    state.moveFocusVertically(-1);
    EXPECT_EQ(state.focusedCell().value(), gridCellInState(favoritesID(), 7));
    EXPECT_FALSE(state.focusScrollRequest().value());

    // Emoji 20 is in the last row, [17..22], so there is no row to move down to.
    state.focus(emojiID(20), kAnimalsInState);
    state.moveFocusVertically(1);
    EXPECT_EQ(state.focusedCell().value(), gridCellInState(kAnimalsInState, 20));

    state.collapse();
    state.setSuggestions(pickerResults({1, 2}), "a");
    state.moveFocusVertically(-1);
    EXPECT_EQ(state.focusedCell().value(), stripCellInState(1));
}

TEST_F(EmojiPickerStateTest, GridRowsNeverSpanTwoSections) {
    expandBrowser();
    const auto rows = state.gridRows();
    std::vector<std::size_t> lengths;
    for (const auto &row : rows) {
        lengths.push_back(row.size());
    }
    // Each section starts a new row: the eight smileys make rows of 6 and 2, and the twelve
    // animals fill two rows of 6. Positions are row then column, counted from zero, so 8 is at {2,
    // 1}.
    EXPECT_EQ(lengths, (std::vector<std::size_t>{2, 6, 2, 6, 6}));
    state.focus(emojiID(8), kSmileysInState);
    EXPECT_EQ(state.focusedGridPosition(), (EmojiPickerState::GridPosition{2, 1}));
}

TEST_F(EmojiPickerStateTest, FocusFindsCellBySectionOrFirstOccurrence) {
    state.setSuggestions(pickerResults({1, 2}), "a");
    // A failed lookup returns false and must leave the focus where it was.
    EXPECT_FALSE(state.focus(emojiID(2), kSmileysInState)) << "the strip has no sections";
    EXPECT_EQ(state.focusedCell().value(), stripCellInState(1));
    EXPECT_TRUE(state.focus(emojiID(2), std::nullopt));
    EXPECT_EQ(state.focusedCell().value(), stripCellInState(2));

    expandBrowser();
    // This move leaves a scroll request behind, so the check below shows that focusing by emoji
    // clears it.
    state.moveFocus(3);
    // Without a section the first occurrence in display order is taken, which is 7 in favorites
    // rather than in smileys.
    EXPECT_TRUE(state.focus(emojiID(7), std::nullopt));
    EXPECT_EQ(state.focusedCell().value(), gridCellInState(favoritesID(), 7));
    EXPECT_FALSE(state.focusScrollRequest().value());
    EXPECT_TRUE(state.focus(emojiID(7), kSmileysInState));
    EXPECT_EQ(state.preferredGridColumn().value(), 0) << "index 6 of its section is column 0";
    EXPECT_FALSE(state.focus(emojiID(99), std::nullopt));
}

TEST_F(EmojiPickerStateTest, JumpToCategoryFocusesItsFirstEmojiOrChangesNothing) {
    expandBrowser();
    state.focus(emojiID(3), kSmileysInState);
    state.setHighlightedCategory(EmojiCategory::smileysAndPeople);

    // There is no flags section, so neither the focus nor the highlight may change; moving only
    // one of them would leave the two out of step.
    state.jumpToCategory(EmojiCategory::flags);
    EXPECT_EQ(state.focusedCell().value(), gridCellInState(kSmileysInState, 3));
    EXPECT_EQ(state.highlightedCategory().value(), EmojiCategory::smileysAndPeople);

    state.jumpToCategory(EmojiCategory::animalsAndNature);
    EXPECT_EQ(state.focusedCell().value(), gridCellInState(kAnimalsInState, 11));
    EXPECT_EQ(state.highlightedCategory().value(), EmojiCategory::animalsAndNature);
    EXPECT_EQ(state.preferredGridColumn().value(), 0);
}

// One row of the highlight table: the top position reported for each section, and the category
// that should be highlighted afterwards, empty for none. Smaller tops are further up; in these
// rows 12 counts as reached and 30 does not.
struct HighlightCase {
    std::string name;
    std::map<EmojiCategory, double> tops;
    std::optional<EmojiCategory> expected;
};

class EmojiPickerStateHighlightTest : public EmojiPickerStateTest,
                                      public testing::WithParamInterface<HighlightCase> {};

TEST_P(EmojiPickerStateHighlightTest, PicksTheSectionBeingRead) {
    // The order here, favorites, smileys, animals, food, decides the rows about ties and about the
    // section above.
    state.expand({pickerSection(favoritesID(), {2}), pickerSection(kSmileysInState, {1}),
                  pickerSection(kAnimalsInState, {11}), pickerSection(kFood, {21})},
                 6);
    // Flags has no section here, so an untouched highlight can be told apart from a cleared or a
    // newly chosen one.
    state.setHighlightedCategory(EmojiCategory::flags);
    state.updateHighlightedCategory(GetParam().tops);
    EXPECT_EQ(state.highlightedCategory().value(), GetParam().expected);
}

// Among reached sections the one with the largest top wins: 5 beats -300, and 200 is not reached.
// If none is reached, the choice is the section before the nearest one: food at 30 is nearest, so
// animals is taken even though its top is 80. Smileys at 40 has only favorites before it, so the
// highlight clears. Equal tops go by section order, not by the order in the map.
INSTANTIATE_TEST_SUITE_P(
    Rows, EmojiPickerStateHighlightTest,
    testing::Values(
        HighlightCase{"emptyMapKeepsHighlight", {}, EmojiCategory::flags},
        HighlightCase{"firstSectionBelowThresholdClears",
                      {{EmojiCategory::smileysAndPeople, 40}},
                      std::nullopt},
        HighlightCase{"firstSectionAtThreshold",
                      {{EmojiCategory::smileysAndPeople, 12}},
                      EmojiCategory::smileysAndPeople},
        HighlightCase{"lowestReachedWins",
                      {{EmojiCategory::smileysAndPeople, -300},
                       {EmojiCategory::animalsAndNature, 5},
                       {EmojiCategory::foodAndDrink, 200}},
                      EmojiCategory::animalsAndNature},
        HighlightCase{"noneReachedTakesSectionAboveNearest",
                      {{EmojiCategory::foodAndDrink, 30}, {EmojiCategory::animalsAndNature, 80}},
                      EmojiCategory::animalsAndNature},
        HighlightCase{"tieGoesToEarlierSection",
                      {{EmojiCategory::foodAndDrink, 0}, {EmojiCategory::animalsAndNature, 0}},
                      EmojiCategory::animalsAndNature},
        HighlightCase{"unknownCategoryGivesNone", {{EmojiCategory::flags, 50}}, std::nullopt}),
    [](const auto &row) { return row.param.name; });

// ---- Name reveal ------------------------------------------------------------------------------

TEST_F(EmojiPickerStateTest, OptionReleasedBeforeDelayNeverReveals) {
    recordCallbacks();
    state.setOptionPressed(true);
    // One millisecond short of the 150 ms delay. The release must cancel the pending reveal, or
    // the later one-second advance would still run it.
    queue.advance(149ms);
    state.setOptionPressed(false);
    queue.advance(1s);
    EXPECT_FALSE(state.isNameRevealedByOption().value());
    EXPECT_TRUE(callbacks.empty());
}

TEST_F(EmojiPickerStateTest, OptionHeldRevealsAfterDelayAndReleaseHidesAtOnce) {
    recordCallbacks();
    state.setOptionPressed(true);
    queue.advance(150ms);
    EXPECT_TRUE(state.isNameRevealed());
    EXPECT_EQ(callbacks, std::vector<std::string>{"nameReveal"});
    // Hiding needs no advance of the queue, and it reports a second name reveal callback.
    state.setOptionPressed(false);
    EXPECT_FALSE(state.isNameRevealed());
    EXPECT_EQ(callbacks.size(), 2U);
}

TEST_F(EmojiPickerStateTest, ZeroOptionDelayRevealsAtOnce) {
    // The delays are given in the order option, hover, grace. With an option delay of zero the
    // reveal happens inside setOptionPressed, without the queue being advanced.
    EmojiPickerState instant(queue, {std::chrono::milliseconds{0}, 700ms, 100ms});
    instant.setOptionPressed(true);
    EXPECT_TRUE(instant.isNameRevealedByOption().value());
}

TEST_F(EmojiPickerStateTest, HoverShorterThanDelayRevealsNothing) {
    state.setSuggestions(pickerResults({1, 2}), "a");
    state.pointerEntered(emojiID(2), std::nullopt);
    // The hover delay is 700 ms, so the exit comes before the reveal and cancels it. Hovering
    // moves the focus only once a name is revealed, hence it is still on 1.
    queue.advance(690ms);
    state.pointerExited(emojiID(2), std::nullopt);
    queue.advance(1s);
    EXPECT_FALSE(state.isNameRevealed());
    EXPECT_EQ(state.focusedCell().value(), stripCellInState(1));
}

TEST_F(EmojiPickerStateTest, HoverRevealFocusesCellFollowsPointerAndEndsAfterGrace) {
    recordCallbacks();
    state.setSuggestions(pickerResults({1, 2, 3}), "a");
    state.pointerEntered(emojiID(2), std::nullopt);
    queue.advance(700ms);
    EXPECT_TRUE(state.isNameRevealed());
    EXPECT_EQ(state.focusedCell().value(), stripCellInState(2));
    EXPECT_FALSE(state.focusScrollRequest().value()) << "hover never scrolls";

    state.pointerExited(emojiID(2), std::nullopt);
    // Half of the 100 ms grace has passed when the pointer enters 3, so the reveal carries over
    // without a new 700 ms wait.
    queue.advance(50ms);
    state.pointerEntered(emojiID(3), std::nullopt);
    EXPECT_EQ(state.focusedCell().value(), stripCellInState(3))
        << "within the grace the focus moves at once";
    // This runs well past the end of the grace, so the name stays only if entering 3 cancelled the
    // hide that the exit had scheduled.
    queue.advance(1s);
    EXPECT_TRUE(state.isNameRevealed());

    state.pointerExited(emojiID(3), std::nullopt);
    queue.advance(100ms);
    EXPECT_FALSE(state.isNameRevealed());
    // One callback for showing and one for hiding; passing from cell to cell within a reveal adds
    // none.
    EXPECT_EQ(callbacks, (std::vector<std::string>{"nameReveal", "nameReveal"}));
}

TEST_F(EmojiPickerStateTest, ExitFromAnotherCellIsIgnored) {
    state.setSuggestions(pickerResults({1, 2}), "a");
    state.pointerEntered(emojiID(2), std::nullopt);
    // An exit counts only for the cell being hovered, so a late exit from a cell already left
    // cannot cancel the reveal pending for the current one.
    state.pointerExited(emojiID(1), std::nullopt);
    queue.advance(700ms);
    EXPECT_TRUE(state.isNameRevealedByHover().value());
}

TEST_F(EmojiPickerStateTest, CellUnderPointerClearsOnlyForSameCell) {
    state.setCellUnderPointer(emojiID(1), kSmileysInState, true);
    // The same emoji without its section is a different cell, so this clear must not take effect.
    state.setCellUnderPointer(emojiID(1), std::nullopt, false);
    EXPECT_EQ(state.cellUnderPointer(), gridCellInState(kSmileysInState, 1));
    state.setCellUnderPointer(emojiID(1), kSmileysInState, false);
    EXPECT_FALSE(state.cellUnderPointer());
}

// ---- Action menu hand-off ---------------------------------------------------------------------

TEST_F(EmojiPickerStateTest, MenuHidesRevealedNameAndShowsItAgainWhenClosedWithOptionHeld) {
    recordCallbacks();
    state.setSuggestions(pickerResults({1, 2}), "a");
    state.setOptionPressed(true);
    queue.advance(150ms);
    callbacks.clear();

    // The name is hidden and reported before the menu is, and the focus moves to the menu's cell.
    state.showEmojiMenu(menuFor(stripCellInState(2)));
    EXPECT_FALSE(state.isNameRevealed());
    EXPECT_EQ(state.focusedCell().value(), stripCellInState(2));
    EXPECT_EQ(callbacks, (std::vector<std::string>{"nameReveal", "emojiMenu"}));

    callbacks.clear();
    // Option is still held, so the name returns at once, with no second 150 ms wait, and again it
    // is reported before the menu change.
    state.setEmojiMenu(std::nullopt);
    EXPECT_TRUE(state.isNameRevealed());
    EXPECT_EQ(callbacks, (std::vector<std::string>{"nameReveal", "emojiMenu"}));
}

TEST_F(EmojiPickerStateTest, MenuPageChangeNotifiesObserversButCallsNoCallback) {
    recordCallbacks();
    state.setSuggestions(pickerResults({1}), "a");
    state.showEmojiMenu(menuFor(stripCellInState(1)));
    callbacks.clear();
    int notices = 0;
    const auto connection = state.emojiMenu().observe([&](const auto &) { ++notices; });

    // A copy with only its page changed stands for moving around inside an open menu. Observers
    // see the first assignment, while the second is equal and silent. The callback is not made
    // here because the menu was open before and after.
    auto menu = *state.emojiMenu().value();
    menu.page = EmojiMenu::Page::confirming(EmojiMenu::Row::hide);
    state.setEmojiMenu(menu);
    state.setEmojiMenu(menu);

    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(callbacks.empty());
}

TEST_F(EmojiPickerStateTest, PointerEntriesWhileMenuOpenAreIgnored) {
    state.setSuggestions(pickerResults({1, 2}), "a");
    // Starts a hover wait that opening the menu has to drop along with the hovered cell.
    state.pointerEntered(emojiID(1), std::nullopt);
    state.showEmojiMenu(menuFor(stripCellInState(1)));
    EXPECT_FALSE(state.hoveredCell());
    // Entries are discarded while the menu is open, not saved up, so closing the menu starts no
    // reveal for 2.
    state.pointerEntered(emojiID(2), std::nullopt);
    queue.advance(1s);
    state.setEmojiMenu(std::nullopt);
    EXPECT_FALSE(state.isNameRevealedByHover().value());
    EXPECT_EQ(queue.delayedCount(), 0U) << "no reveal is pending after the menu closes";
}

TEST_F(EmojiPickerStateTest, MenuOnVisibleBrowserCellTakesItsColumn) {
    expandBrowser();
    // Leaves a scroll request behind, which opening the menu must clear. Emoji 4 is at index 3 of
    // [1..6], so the preferred column becomes 3.
    state.moveFocus(1);
    state.showEmojiMenu(menuFor(gridCellInState(kSmileysInState, 4)));
    EXPECT_EQ(state.focusedCell().value(), gridCellInState(kSmileysInState, 4));
    EXPECT_EQ(state.preferredGridColumn().value(), 3);
    EXPECT_FALSE(state.focusScrollRequest().value());
}

TEST(EmojiPickerState, PendingRevealDiesWithTheState) {
    ManualClock clock;
    ManualMainQueue queue(clock);
    {
        // The inner scope destroys the state while the option and hover reveals are both still
        // queued. They must leave the queue with it, because the advance at the end would
        // otherwise run work for an object that is gone.
        EmojiPickerState state(queue);
        state.setOptionPressed(true);
        state.pointerEntered(emojiID(1), std::nullopt);
        EXPECT_EQ(queue.delayedCount(), 2U);
    }
    EXPECT_EQ(queue.delayedCount(), 0U);
    queue.advance(1s);
}

} // namespace
} // namespace tavlo
