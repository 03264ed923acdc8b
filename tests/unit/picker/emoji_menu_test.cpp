/*
 * Checks the action menu as a plain value, without a picker around it: which rows a page offers,
 * how the highlight moves through them, and what makes two menus equal. The facts and the page
 * decide the rows, and the highlight moves within those rows, so the movement cases depend on the
 * same lists that the row cases pin.
 */
#include "picker/emoji_menu.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

using Row = EmojiMenu::Row;

// Leaves emoji and cell at their defaults, since rows and highlight are tested without them.
EmojiMenu menuWith(EmojiCustomization::Facts facts,
                   EmojiMenu::Page page = EmojiMenu::Page::actions(),
                   std::optional<Row> highlighted = std::nullopt) {
    EmojiMenu menu;
    menu.facts = facts;
    menu.page = page;
    menu.highlightedRow = highlighted;
    return menu;
}

// The first flag marks a favorite, the second says that one more may be added. The favorite row is
// offered when either is true, to remove or to add, and is left out when both are false.
const EmojiCustomization::Facts kPlain{false, true, 0};
const EmojiCustomization::Facts kFavorite{true, false, 0};
const EmojiCustomization::Facts kFavoritesFull{false, false, 0};

struct RowsCase {
    std::string name;
    EmojiMenu menu;
    std::vector<Row> expected;
};

class EmojiMenuRowsTest : public testing::TestWithParam<RowsCase> {};

TEST_P(EmojiMenuRowsTest, ListsRowsOfThePage) {
    EXPECT_EQ(GetParam().menu.rows(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EmojiMenuRowsTest,
    testing::Values(
        RowsCase{"canAdd", menuWith(kPlain), {Row::favorite, Row::alias, Row::hide, Row::copy}},
        RowsCase{"isFavoriteWhileFull",
                 menuWith(kFavorite),
                 {Row::favorite, Row::alias, Row::hide, Row::copy}},
        RowsCase{"favoritesFull", menuWith(kFavoritesFull), {Row::alias, Row::hide, Row::copy}},
        RowsCase{"confirming",
                 menuWith(kPlain, EmojiMenu::Page::confirming(Row::hide)),
                 {Row::cancel, Row::confirm}}),
    [](const auto &row) { return row.param.name; });

struct MoveCase {
    std::string name;
    EmojiMenu menu;
    int by;
    std::optional<Row> expected;
};

class EmojiMenuMoveTest : public testing::TestWithParam<MoveCase> {};

// Works on a copy, because test parameters are const.
TEST_P(EmojiMenuMoveTest, MovesHighlightWithWrapAround) {
    auto menu = GetParam().menu;
    menu.moveHighlight(GetParam().by);
    EXPECT_EQ(menu.highlightedRow, GetParam().expected);
}

// Traced on the four rows of a plain emoji: alias has index 1, a step of 7 gives 8, and 8 modulo 4
// is 0, the favorite row. With favorites full there are three rows, so going up from alias at
// index 0 lands on copy at index 2. A highlighted row that the page doesn't have counts as no
// highlight, so going up gives the last row.
INSTANTIATE_TEST_SUITE_P(
    Rows, EmojiMenuMoveTest,
    testing::Values(
        MoveCase{"downFromNoneGoesFirst", menuWith(kPlain), 1, Row::favorite},
        MoveCase{"upFromNoneGoesLast", menuWith(kPlain), -1, Row::copy},
        MoveCase{"downFromLastWraps", menuWith(kPlain, EmojiMenu::Page::actions(), Row::copy), 1,
                 Row::favorite},
        MoveCase{"upFromFirstWraps",
                 menuWith(kFavoritesFull, EmojiMenu::Page::actions(), Row::alias), -1, Row::copy},
        MoveCase{"zeroStepKeeps", menuWith(kPlain, EmojiMenu::Page::actions(), Row::hide), 0,
                 Row::hide},
        MoveCase{"bigStepWraps", menuWith(kPlain, EmojiMenu::Page::actions(), Row::alias), 7,
                 Row::favorite},
        MoveCase{"confirmPageDown",
                 menuWith(kPlain, EmojiMenu::Page::confirming(Row::hide), Row::cancel), 1,
                 Row::confirm},
        MoveCase{"confirmPageDownWraps",
                 menuWith(kPlain, EmojiMenu::Page::confirming(Row::hide), Row::confirm), 1,
                 Row::cancel},
        MoveCase{"rowOfOtherPageCountsAsNone",
                 menuWith(kPlain, EmojiMenu::Page::confirming(Row::hide), Row::hide), -1,
                 Row::confirm}),
    [](const auto &row) { return row.param.name; });

TEST(EmojiMenu, EqualityComparesEmojiByIdAndEveryOtherField) {
    auto a = menuWith(kPlain);
    a.emoji = Emoji("1F600", "x", "one label");
    auto b = a;
    b.emoji = Emoji("1F600", "x", "another label");
    EXPECT_EQ(a, b);
    b.facts.aliasCount = 1;
    EXPECT_NE(a, b);
    // Resets the alias count, so that the page is the only difference left.
    b = a;
    b.page = EmojiMenu::Page::confirming(Row::favorite);
    EXPECT_NE(a, b);
    EXPECT_NE(EmojiMenu::Page::confirming(Row::favorite), EmojiMenu::Page::confirming(Row::hide));
}

} // namespace
} // namespace tavlo
