/*
 * Pins down what the emoji menu shows and how the pointer moves its highlight. Menus built by a
 * small helper go through the presentation functions, whose labels, rows, explanations and heights
 * are compared with literal values. Highlighting takes two steps, tested apart: the pointer rule
 * decides from earlier pointer positions whether a hover counts, and the presentation applies a
 * row to the picker state if the menu shows it enabled.
 */
#include "picker_ui/emoji_menu_presentation.h"

#include <gtest/gtest.h>

#include "picker/emoji_picker_state.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "unit/picker/picker_test_data.h"

namespace tavlo {
namespace {

using Row = EmojiMenu::Row;
using EmojiMenuPresentation::RowLabel;

// Fixes the emoji and its cell so that tests vary just the facts, page and highlight. The cell has
// no category, written as an empty first member.
EmojiMenu menuWith(EmojiCustomization::Facts facts, EmojiMenu::Page page = EmojiMenu::Page::actions(),
                   std::optional<Row> highlighted = std::nullopt) {
    return EmojiMenu{{std::nullopt, test::emojiID(1)}, test::pickerEmoji(1), facts, page,
                     highlighted};
}

TEST(EmojiMenuPresentation, FullFavoritesDisableTheAddRowWithItsDetail) {
    // These facts describe an emoji that is not a favorite and cannot be added, which is why the
    // row carries the detail Full.
    const auto menu = menuWith({false, false, 0});
    EXPECT_EQ(EmojiMenuPresentation::rowLabel(menu, Row::favorite),
              (RowLabel{"Add to Favorites", "MenuStar", "Full"}));
    EXPECT_TRUE(EmojiMenuPresentation::isRowDisabled(menu, Row::favorite));
    EXPECT_FALSE(EmojiMenuPresentation::isRowDisabled(menu, Row::hide));
    EXPECT_EQ(EmojiMenuPresentation::displayedRows(menu.page),
              (std::vector{Row::favorite, Row::alias, Row::hide, Row::copy}));
}

TEST(EmojiMenuPresentation, FavoriteConfirmationReadsRemove) {
    const auto actions = menuWith({true, true, 0});
    EXPECT_EQ(EmojiMenuPresentation::rowLabel(actions, Row::favorite),
              (RowLabel{"Remove from Favorites", "MenuStarFilled", std::nullopt}));
    const auto confirming = menuWith({true, true, 0}, EmojiMenu::Page::confirming(Row::favorite));
    EXPECT_EQ(EmojiMenuPresentation::displayedRows(confirming.page),
              (std::vector{Row::cancel, Row::confirm}));
    EXPECT_EQ(EmojiMenuPresentation::rowLabel(confirming, Row::confirm),
              (RowLabel{"Remove", "MenuStar", std::nullopt}));
    EXPECT_EQ(EmojiMenuPresentation::explanation(confirming),
              "It will no longer be one of your Favorites.");
    EXPECT_EQ(EmojiMenuPresentation::rowLabel(confirming, Row::cancel),
              (RowLabel{"Cancel", "MenuBack", std::nullopt}));
}

TEST(EmojiMenuPresentation, CopyShowsTheDesktopShortcut) {
    EXPECT_EQ(EmojiMenuPresentation::rowLabel(menuWith({}), Row::copy),
              (RowLabel{"Copy to clipboard", "MenuCopy", "Ctrl+C"}));
}

struct HideCase {
    const char *name;
    bool isFavorite;
    // Zero leaves aliases out of the sentence, one is worded without a number, and larger counts
    // are printed as plain digits, as in 1000.
    int aliasCount;
    // Empty when hiding removes nothing besides the emoji itself.
    std::optional<std::string> expected;
};

class HideExplanationTest : public testing::TestWithParam<HideCase> {};

TEST_P(HideExplanationTest, NamesWhatHidingAlsoRemoves) {
    EXPECT_EQ(EmojiMenuPresentation::hideExplanation(GetParam().isFavorite, GetParam().aliasCount),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HideExplanationTest,
    testing::Values(
        HideCase{"plain", false, 0, std::nullopt},
        HideCase{"oneAlias", false, 1, "Hiding it also deletes its alias."},
        HideCase{"threeAliases", false, 3, "Hiding it also deletes its 3 aliases."},
        HideCase{"thousandAliasesWithoutGrouping", false, 1000,
                 "Hiding it also deletes its 1000 aliases."},
        HideCase{"favorite", true, 0, "Hiding it also removes it from Favorites."},
        HideCase{"favoriteOneAlias", true, 1,
                 "Hiding it also removes it from Favorites and deletes its alias."},
        HideCase{"favoriteTwoAliases", true, 2,
                 "Hiding it also removes it from Favorites and deletes its 2 aliases."}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(EmojiMenuPresentation, CardHeightsMatchTheReservedRoom) {
    EXPECT_DOUBLE_EQ(EmojiMenuPresentation::cardHeight(menuWith({}), 40), 218);
    EXPECT_DOUBLE_EQ(
        EmojiMenuPresentation::cardHeight(menuWith({}, EmojiMenu::Page::confirming(Row::hide)), 40),
        130);
    EXPECT_DOUBLE_EQ(EmojiMenuPresentation::cardHeight(
                         menuWith({true, true, 0}, EmojiMenu::Page::confirming(Row::hide)), 20),
                     156);
}

TEST(EmojiMenuPresentation, PointerHighlightSkipsDisabledAndForeignRows) {
    ManualClock clock;
    ManualMainQueue queue{clock};
    EmojiPickerState state{queue};
    EmojiMenuPresentation::applyPointerHighlight(state, Row::alias); // no menu: nothing
    EXPECT_FALSE(state.isShowingEmojiMenu());

    // Starting on hide makes an ignored call visible: it must leave hide highlighted, neither
    // moving nor clearing it.
    state.setEmojiMenu(menuWith({false, false, 0}, EmojiMenu::Page::actions(), Row::hide));
    EmojiMenuPresentation::applyPointerHighlight(state, Row::favorite);
    EXPECT_EQ(state.emojiMenu().value()->highlightedRow, Row::hide);
    // Confirm belongs to the confirming page, so it is ignored while the actions page is shown.
    EmojiMenuPresentation::applyPointerHighlight(state, Row::confirm);
    EXPECT_EQ(state.emojiMenu().value()->highlightedRow, Row::hide);
    EmojiMenuPresentation::applyPointerHighlight(state, Row::copy);
    EXPECT_EQ(state.emojiMenu().value()->highlightedRow, Row::copy);
    // An empty row is not ignored like a disabled one: it clears the highlight.
    EmojiMenuPresentation::applyPointerHighlight(state, std::nullopt);
    EXPECT_EQ(state.emojiMenu().value()->highlightedRow, std::nullopt);
}

TEST(EmojiMenuPointerRule, RestingPointerHighlightsNothingUntilItMoves) {
    const auto menu = menuWith({true, true, 0}, EmojiMenu::Page::actions(), Row::hide);
    EmojiMenuPointerRule rule;
    // The first position has nothing to be compared with, so it does not count as movement.
    rule.trackPointer(EmojiMenuPointerRule::Point{20, 80});
    EXPECT_EQ(rule.rowHoverChanged(true, Row::alias, menu), std::nullopt);
    rule.trackPointer(EmojiMenuPointerRule::Point{20, 80});
    EXPECT_FALSE(rule.hasPointerMoved());
    rule.trackPointer(EmojiMenuPointerRule::Point{21, 80});
    // The outer optional says whether the highlight changes at all, the inner one which row it
    // becomes. The assertion guards the dereference that follows.
    ASSERT_TRUE(rule.rowHoverChanged(true, Row::alias, menu));
    EXPECT_EQ(rule.rowHoverChanged(true, Row::alias, menu)->row, Row::alias);
    // Leaving a row that is not highlighted keeps the highlight; leaving the highlighted one
    // clears it.
    EXPECT_EQ(rule.rowHoverChanged(false, Row::alias, menu), std::nullopt);
    // Hide is the menu's highlighted row, so the result is present but holds no row, which means
    // clear the highlight.
    ASSERT_TRUE(rule.rowHoverChanged(false, Row::hide, menu));
    EXPECT_EQ(rule.rowHoverChanged(false, Row::hide, menu)->row, std::nullopt);
}

TEST(EmojiMenuPointerRule, LeavingTheCardArmsTheRule) {
    EmojiMenuPointerRule rule;
    rule.trackPointer(EmojiMenuPointerRule::Point{20, 80});
    // An empty position means the pointer left the card; no second position is needed for it to
    // count as moved.
    rule.trackPointer(std::nullopt);
    EXPECT_TRUE(rule.hasPointerMoved());
}

} // namespace
} // namespace tavlo
