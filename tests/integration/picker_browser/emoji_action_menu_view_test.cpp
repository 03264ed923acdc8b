/*
 * Drives the emoji action menu with synthetic mouse events and accessibility actions, then reads
 * the outcome from the picker state, the recorded requests and the customization fake. The
 * controller opens the menu in the state first, and only then is a view built on it, so a test
 * calls open() before it touches rows or highlights. Pointer tests depend on the order of their
 * moves: the first one only marks where the pointer rests, and a row lights up when the pointer
 * enters it later. Screenshots follow the checks and are saved on request only.
 */
#include "picker_ui/view/emoji_action_menu_view.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

#include "integration/picker_browser/picker_browser_fixture.h"

namespace tavlo {
namespace {

using Row = EmojiMenu::Row;
using test::applyScheme;

// The order of the members matters. The world comes first because its constructor creates the Qt
// application that the host widget needs, and it is destroyed last, after the host has deleted the
// views that were given its state and controller.
class EmojiActionMenuViewTest : public testing::Test {
protected:
    // A single emoji, the "grinning face" at the head of the smileys, is the whole catalogue, the
    // only suggestion and the focused cell, so the menu can open on nothing else.
    EmojiActionMenuViewTest() {
        auto sections = test::browserSections();
        world.catalogue = {sections[1].results[0].emoji};
        world.state.setSuggestionsList(test::resultsOf(world.catalogue));
        world.state.setFocusedCell(EmojiPickerState::Cell{std::nullopt, world.catalogue[0].id});
        host.resize(290, 250);
        applyScheme(host, false);
    }

    // The host owns each view made here, and `menu` points to the latest. Calling it twice in a
    // test leaves the first view in place under the second, while both report into the same list
    // of requests.
    EmojiActionMenuView &open(bool highlightFirstRow = false) {
        // This has to be EXPECT: the ASSERT macros return without a value and would not compile in
        // a function that returns a reference.
        EXPECT_TRUE(world.controller.openEmojiMenu(std::nullopt, highlightFirstRow));
        menu = new EmojiActionMenuView(
            world.state, world.controller,
            {world.glyphs, world.motion,
             [](const Emoji &emoji) { return std::optional(emoji.unicode); }},
            &host);
        menu->move(10, 10);
        menu->setOnMenuRequest([this](const EmojiPickerController::MenuRequest &request) {
            requests.push_back(request);
        });
        host.show();
        return *menu;
    }

    // Reads through the open menu, so it may be called only while one is showing. An empty result
    // means that no row is highlighted.
    [[nodiscard]] std::optional<Row> highlighted() const {
        return world.state.emojiMenu().value()->highlightedRow;
    }

    test::PickerWorld world;
    QWidget host;
    EmojiActionMenuView *menu = nullptr;
    std::vector<EmojiPickerController::MenuRequest> requests;
};

TEST_F(EmojiActionMenuViewTest, ActionsPageHasTheReservedHeightAndScreenshots) {
    auto &view = open();
    EXPECT_EQ(view.size(), QSize(270, 218));
    // The highlight is set in a copy of the menu value that is then stored whole, so this picture
    // needs no pointer moves and leaves the pointer rule untouched.
    auto menuValue = *world.state.emojiMenu().value();
    menuValue.highlightedRow = Row::copy;
    world.state.setEmojiMenu(menuValue);
    test::saveScreenshot(host, "action-menu-light");
    applyScheme(host, true);
    test::saveScreenshot(host, "action-menu-dark");
}

TEST_F(EmojiActionMenuViewTest, ConfirmingHideExplainsTheAliasesAndScreenshots) {
    // Set before the menu opens, so the count is in place whether opening or confirming reads it.
    world.customization.aliasCounts[world.catalogue[0].id] = 3;
    auto &view = open();
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.rowRect(Row::hide).center());
    const auto shown = *world.state.emojiMenu().value();
    ASSERT_EQ(shown.page, EmojiMenu::Page::confirming(Row::hide));
    // The question starts on cancel, not on the row that was clicked.
    EXPECT_EQ(shown.highlightedRow, Row::cancel);
    // The page with the question must be taller than 136 and shorter than 176, so it is also lower
    // than the 218 of the actions page.
    EXPECT_GT(view.height(), 130 + 6);
    EXPECT_LT(view.height(), 130 + 6 + 40);
    // Rows of the actions page have no rectangle on this one. A position has to be asked for after
    // the page changes, not kept from before.
    EXPECT_TRUE(view.rowRect(Row::favorite).isNull());
    QTest::qWait(300); // the page change settles
    test::saveScreenshot(host, "action-menu-confirm-hide-light");
    applyScheme(host, true);
    test::saveScreenshot(host, "action-menu-confirm-hide-dark");
}

TEST_F(EmojiActionMenuViewTest, FullFavoritesRowIgnoresClicksAndThePointer) {
    // Thirty favorites fill the row, and the menu's own emoji is not among them, so the favorite
    // row could only add one more and is disabled.
    for (int index = 0; index < 30; ++index) {
        world.customization.favoriteIDs.push_back("emoji_other" + std::to_string(index));
    }
    auto &view = open();
    const auto favorite = view.rowRect(Row::favorite).center();
    // Resting on copy first uses up the move that never highlights. Without it, an empty highlight
    // on the favorite row would prove nothing.
    QTest::mouseMove(&view, view.rowRect(Row::copy).center());
    QTest::mouseMove(&view, favorite);
    QTest::mouseMove(&view, favorite + QPoint(3, 0));
    EXPECT_EQ(highlighted(), std::nullopt);
    QTest::mouseClick(&view, Qt::LeftButton, {}, favorite);
    EXPECT_TRUE(world.customization.calls.empty());
    EXPECT_TRUE(world.state.emojiMenu().value()->page.isActions());
    test::saveScreenshot(host, "action-menu-favorites-full-light");
}

TEST_F(EmojiActionMenuViewTest, RestingPointerHighlightsOnlyTheNextRowItEnters) {
    auto &view = open();
    const auto alias = view.rowRect(Row::alias).center();
    QTest::mouseMove(&view, alias); // the first report only records where the pointer rests
    EXPECT_EQ(highlighted(), std::nullopt);
    QTest::mouseMove(&view, alias + QPoint(4, 0));
    EXPECT_TRUE(view.pointerRule().hasPointerMoved());
    EXPECT_EQ(highlighted(), std::nullopt); // still the row it rested on
    QTest::mouseMove(&view, view.rowRect(Row::hide).center());
    EXPECT_EQ(highlighted(), Row::hide);
    QTest::mouseMove(&view, QPoint(view.width() / 2, 12)); // header: leaving hide clears it
    EXPECT_EQ(highlighted(), std::nullopt);
}

TEST_F(EmojiActionMenuViewTest, LeavingARowThatIsNotHighlightedKeepsTheKeyboardHighlight) {
    auto &view = open(true);
    // Opened with its first row highlighted, as the keyboard does it.
    ASSERT_EQ(highlighted(), Row::favorite);
    QTest::mouseMove(&view, view.rowRect(Row::copy).center());
    QTest::mouseMove(&view, view.rowRect(Row::copy).center() + QPoint(2, 0));
    // The pointer leaves copy, which it rested on and never highlighted. Only leaving the
    // highlighted row clears the highlight, so favorite keeps it.
    QTest::mouseMove(&view, QPoint(view.width() / 2, 12));
    EXPECT_EQ(highlighted(), Row::favorite);
}

TEST_F(EmojiActionMenuViewTest, ClickedRowsAskThePickerToCopyOrCreateAnAlias) {
    auto &view = open();
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.rowRect(Row::copy).center());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], EmojiPickerController::MenuRequest::copy());
    EXPECT_FALSE(world.state.isShowingEmojiMenu());

    // The copy closed the menu in the state, so it can be opened again with a fresh view.
    auto &second = open();
    QTest::mouseClick(&second, Qt::LeftButton, {}, second.rowRect(Row::alias).center());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1], EmojiPickerController::MenuRequest::createAlias(world.catalogue[0]));
}

TEST_F(EmojiActionMenuViewTest, AssistiveTechnologiesSeeTheHeaderAndTheRows) {
    for (int index = 0; index < 30; ++index) {
        world.customization.favoriteIDs.push_back("emoji_other" + std::to_string(index));
    }
    auto &view = open();
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Actions for grinning face"));
    auto *card = QAccessible::queryAccessibleInterface(&view);
    // The header is child 0 and the four rows follow. Child 1 is the favorite row, disabled by the
    // thirty favorites above.
    ASSERT_EQ(card->childCount(), 5);
    EXPECT_EQ(card->child(0)->text(QAccessible::Name), QStringLiteral("grinning face"));
    EXPECT_TRUE(card->child(1)->state().disabled);
    EXPECT_EQ(card->child(4)->text(QAccessible::Name), QStringLiteral("Copy to clipboard"));
    // Pressing through accessibility must end in the same request as a click on the row.
    card->child(4)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], EmojiPickerController::MenuRequest::copy());
}

} // namespace
} // namespace tavlo
