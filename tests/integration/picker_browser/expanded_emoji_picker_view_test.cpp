/*
 * Exercises the expanded emoji browser: its grid, category bar and search field, against a real
 * controller and state. Input goes in as mouse, wheel and key events or direct calls, and results
 * come out as the focused cell, the highlighted category, the scroll offset and the list of
 * selected emoji. Two kinds of time are at work: delayed steps wait in the manual queue until a
 * test advances it, while animations run in real time and need qWait or a QTRY macro. Motion is
 * reduced by default, so most scrolls have landed by the next line.
 */
#include "picker_ui/view/expanded_emoji_picker_view.h"

#include <QAccessible>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "integration/picker_browser/picker_browser_fixture.h"
#include "picker_ui/view/emoji_search_field.h"
#include "picker_ui/view/expanded_emoji_category_bar.h"
#include "ui_kit/view/tooltip_view.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;
using test::applyScheme;
using ID = ExpandedEmojiSection::ID;

// The world is declared before the host because it creates the Qt application the host needs. It
// is also destroyed after the host, and so after the browser the host owns.
class ExpandedEmojiPickerViewTest : public testing::Test {
protected:
    ExpandedEmojiPickerViewTest() {
        world.state.expand(test::browserSections(), 6);
        host.resize(308, 350);
        applyScheme(host, false);
    }

    // Builds the browser over the state that the constructor has already expanded. The motion
    // preference is set first, so the browser starts out with it. Tests that watch an animation
    // pass false.
    ExpandedEmojiPickerView &makeBrowser(bool reduceMotion = true) {
        world.motion.setReducesMotion(reduceMotion);
        browser = new ExpandedEmojiPickerView(
            world.state, world.controller,
            {world.glyphs, world.motion, world.queue,
             [](const Emoji &emoji) { return std::optional(emoji.unicode); }},
            &host);
        // The browser fills the host. Without a search field the grid has the full height of 350,
        // whose half, 175, is the middle that the scroll tests expect.
        browser->setGeometry(0, 0, 308, 350);
        browser->setOnSelect([this](const Emoji &emoji) { selected.push_back(emoji.id); });
        host.show();
        return *browser;
    }

    // The centre of a cell in the grid's viewport.
    QPoint centreOf(const EmojiPickerState::Cell &cell) const {
        // The rectangle is in content coordinates and does not change with scrolling. Adding 22
        // reaches the centre, and taking off the offset turns y into a viewport position, which
        // holds until the next scroll.
        const auto rect = browser->grid()->cellRect(cell);
        EXPECT_TRUE(rect.has_value());
        return QPoint(static_cast<int>(rect->x + 22),
                      static_cast<int>(rect->y + 22) - browser->grid()->scrollOffset());
    }

    // Cell of the smiley at an index from 0 to 47. Index 3 gives 0x1F603 and the text "1f603", in
    // lower case, while the fixture writes its hexcodes in upper case, so both spellings must lead
    // to one id. The section is part of the cell because smileys 2 and 13 also stand among the
    // favorites.
    static EmojiPickerState::Cell smiley(int index) {
        return {ID::category(EmojiCategory::smileysAndPeople),
                Emoji::idForHexcode(QString::number(0x1F600 + index, 16).toStdString())};
    }

    test::PickerWorld world;
    QWidget host;
    ExpandedEmojiPickerView *browser = nullptr;
    std::vector<std::string> selected;
};

TEST_F(ExpandedEmojiPickerViewTest, ScreenshotsLightAndDark) {
    auto &view = makeBrowser();
    // Drawing its own background also gives the browser its search field, so these pictures show
    // both.
    view.setDrawsBackground(true);
    world.state.focus(smiley(8).emojiID, smiley(8).sectionID);
    world.queue.runUntilIdle();
    test::saveScreenshot(host, "browser-light");
    applyScheme(host, true);
    test::saveScreenshot(host, "browser-dark");

    // Scrolled into the middle, a name revealed in the bar's caption.
    view.grid()->setScrollOffset(700);
    world.state.setOptionPressed(true);
    // The queue brings the delayed caption forward, and the wait after it lets Qt's own timers run
    // before the picture is taken.
    world.queue.advance(150ms);
    QTest::qWait(250);
    EXPECT_FALSE(view.categoryBar()->captionText().isEmpty());
    test::saveScreenshot(host, "browser-scrolled-dark");
    applyScheme(host, false);
    test::saveScreenshot(host, "browser-scrolled-light");

    // The text and the empty list are both put straight into the state, since no search runs
    // behind this test.
    world.state.setFilterText("zzz");
    world.state.setExpandedSectionsList({});
    applyScheme(host, false);
    test::saveScreenshot(host, "browser-empty-light");
    applyScheme(host, true);
    test::saveScreenshot(host, "browser-empty-dark");
}

TEST_F(ExpandedEmojiPickerViewTest, ClickFocusesAndSelectsEvenWithPointerFocusOff) {
    auto &view = makeBrowser();
    ASSERT_FALSE(view.interaction().isPointerFocusEnabled);
    // No pointer move comes before the click, so the focus can only come from the click itself.
    QTest::mouseClick(view.grid()->viewport(), Qt::LeftButton, {}, centreOf(smiley(3)));
    EXPECT_EQ(world.state.focusedCell().value(), smiley(3));
    EXPECT_EQ(selected, std::vector<std::string>{smiley(3).emojiID});
}

TEST_F(ExpandedEmojiPickerViewTest, RestingPointerTakesFocusOnlyAfterMovingOnePoint) {
    auto &view = makeBrowser();
    const auto keyboardFocus = world.state.focusedCell().value();
    auto *viewport = view.grid()->viewport();
    const auto centre = centreOf(smiley(4));
    // The first report of the pointer only marks its resting place, even over a cell. The next is
    // 2 points away, enough to count as movement, so the third gives smiley 5 the focus.
    QTest::mouseMove(viewport, centre);
    EXPECT_EQ(world.state.focusedCell().value(), keyboardFocus);
    QTest::mouseMove(viewport, centre + QPoint(2, 0));
    QTest::mouseMove(viewport, centreOf(smiley(5)));
    EXPECT_EQ(world.state.focusedCell().value(), smiley(5));
}

TEST_F(ExpandedEmojiPickerViewTest, KeyboardFocusScrollsIntoTheMiddleAndSuspendsPointerFocus) {
    auto &view = makeBrowser();
    QTest::mouseMove(view.grid()->viewport(), QPoint(30, 60));
    // Ten points from the resting place switch pointer focus on. The ASSERT below makes sure of
    // it, as the last check of this test would otherwise pass without the keys having done
    // anything.
    QTest::mouseMove(view.grid()->viewport(), QPoint(40, 60));
    ASSERT_TRUE(view.interaction().isPointerFocusEnabled);
    for (int row = 0; row < 12; ++row) {
        EXPECT_TRUE(view.handleNavigationKey(NavigationKey::downArrow));
    }
    const auto focused = *world.state.focusedCell().value();
    const auto rect = *view.grid()->cellRect(focused);
    // With reduced motion the scroll is already complete, and the focused cell's middle lies
    // within 1 of half the height, 350 / 2 = 175.
    EXPECT_NEAR(rect.midY() - view.grid()->scrollOffset(), 175, 1);
    EXPECT_FALSE(view.interaction().isPointerFocusEnabled);
}

TEST_F(ExpandedEmojiPickerViewTest, AnimatedFocusScrollEndsAtTheTarget) {
    auto &view = makeBrowser(false);
    for (int row = 0; row < 12; ++row) {
        view.handleNavigationKey(NavigationKey::downArrow);
    }
    EXPECT_EQ(view.scrollPhase(), ScrollPhase::animating);
    // The rectangle can be taken while the scroll is still running, because it is measured in the
    // content and not in the viewport.
    const auto rect = *view.grid()->cellRect(*world.state.focusedCell().value());
    // Polls while the event loop runs, which is what lets the animation go on. The offset is final
    // only once the phase is idle.
    QTRY_COMPARE(view.scrollPhase(), ScrollPhase::idle);
    EXPECT_NEAR(rect.midY() - view.grid()->scrollOffset(), 175, 1);
}

TEST_F(ExpandedEmojiPickerViewTest, ReturnSelectsTheFocusedEmojiAndEscapeIsNotHandled) {
    auto &view = makeBrowser();
    world.state.focus(smiley(1).emojiID, smiley(1).sectionID);
    EXPECT_TRUE(view.handleNavigationKey(NavigationKey::returnKey));
    // False hands the key back to the caller, so closing on Escape is not the browser's business
    // here.
    EXPECT_FALSE(view.handleNavigationKey(NavigationKey::escape));
    EXPECT_EQ(selected, std::vector<std::string>{smiley(1).emojiID});
}

TEST_F(ExpandedEmojiPickerViewTest, WheelInteractsThenRestsAndFocusesTheCellUnderThePointer) {
    auto &view = makeBrowser();
    auto *viewport = view.grid()->viewport();
    const QPoint point(34, 220);
    // Only marks where the pointer rests. The focus at the end comes from the content that moved
    // under it.
    QTest::mouseMove(viewport, point);
    // A plain mouse wheel: one notch of 120 towards the user, with no pixel delta and no scroll
    // phase, so nothing in the event tells that scrolling has ended.
    QWheelEvent wheel(point, viewport->mapToGlobal(point), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_EQ(view.scrollPhase(), ScrollPhase::interacting);
    EXPECT_GT(view.grid()->scrollOffset(), 0);
    // Looked up after the wheel event, since the same point covered another cell before it.
    const auto underPointer = view.grid()->cellAt(point);
    ASSERT_TRUE(underPointer.has_value());
    EXPECT_NE(world.state.focusedCell().value(), underPointer);
    // The end of scrolling is a delay in the queue. Until it has passed, the focus stays where it
    // was, so cells sweeping under the pointer do not take it.
    world.queue.advance(150ms);
    EXPECT_EQ(view.scrollPhase(), ScrollPhase::idle);
    EXPECT_EQ(world.state.focusedCell().value(), underPointer);
}

TEST_F(ExpandedEmojiPickerViewTest, ScrollingHighlightsTheCategoryInView) {
    auto &view = makeBrowser();
    EXPECT_EQ(world.state.highlightedCategory().value(), std::nullopt); // favorites on top
    const auto &layout = view.grid()->gridLayout();
    // Section 2 is animals, after favorites and smileys. Scrolling to 5 short of its header leaves
    // the header 5 below the top, which is the offset recorded for it, and that is near enough to
    // make it the category in view.
    view.grid()->setScrollOffset(layout.sections()[2].header.y - 5);
    EXPECT_EQ(world.state.highlightedCategory().value(), EmojiCategory::animalsAndNature);
    EXPECT_EQ(view.interaction().offsets.at(EmojiCategory::animalsAndNature), 5);
}

TEST_F(ExpandedEmojiPickerViewTest, CategoryJumpFocusesTheFirstEmojiNearTheTop) {
    auto &view = makeBrowser();
    view.jumpToCategory(EmojiCategory::travelAndPlaces);
    const auto focused = *world.state.focusedCell().value();
    EXPECT_EQ(focused.sectionID, ID::category(EmojiCategory::travelAndPlaces));
    EXPECT_EQ(world.state.highlightedCategory().value(), EmojiCategory::travelAndPlaces);
    const auto rect = *view.grid()->cellRect(focused);
    // The cell's top edge plus 4.4 comes to rest about 35 below the top of the view.
    EXPECT_NEAR(rect.y + 4.4 - view.grid()->scrollOffset(), 35, 1);
    // The jump leaves a mark that outlasts the call and is cleared from the queue. The highlight
    // has to be the same before and after that.
    EXPECT_EQ(view.interaction().categoryJumpInProgress, EmojiCategory::travelAndPlaces);
    world.queue.advance(1ms); // under reduced motion the mark is checked at once
    EXPECT_EQ(view.interaction().categoryJumpInProgress, std::nullopt);
    EXPECT_EQ(world.state.highlightedCategory().value(), EmojiCategory::travelAndPlaces);
}

TEST_F(ExpandedEmojiPickerViewTest, QueryChangeJumpsBackToTheTop) {
    auto &view = makeBrowser();
    view.grid()->setScrollOffset(600);
    // The new text alone resets the scroll, at once and with no turn of the queue.
    world.state.setFilterText("cat");
    EXPECT_EQ(view.grid()->scrollOffset(), 0);
}

TEST_F(ExpandedEmojiPickerViewTest, CategoryBarPreviewsAHoveredCategoryAndJumpsOnClick) {
    auto &view = makeBrowser(false);
    auto *bar = view.categoryBar();
    // The fixture has no symbols section, so that button has nowhere to jump to.
    EXPECT_FALSE(bar->isAvailable(EmojiCategory::symbols));
    const auto animals = bar->buttonRect(EmojiCategory::animalsAndNature).center();
    QTest::mouseMove(bar, animals);
    EXPECT_EQ(bar->preview().hoveredCategory, EmojiCategory::animalsAndNature);
    // Hovering is noted at once, but the caption gets its text only after a delay in the queue and
    // then appears in real time, hence the polling below.
    world.queue.advance(125ms);
    EXPECT_EQ(bar->captionText(), QStringLiteral("Animals & Nature"));
    QTRY_VERIFY(bar->caption()->isVisible());
    // The animals run ends at U+1F41D, so U+1F426 cannot have been taken from the emoji in the
    // section.
    EXPECT_EQ(bar->preview().icon(EmojiCategory::animalsAndNature), "\U0001F426");
    QTest::qWait(200); // the grow spring and the caption settle
    test::saveScreenshot(host, "browser-category-preview-light");
    applyScheme(host, true);
    test::saveScreenshot(host, "browser-category-preview-dark");

    QTest::mouseClick(bar, Qt::LeftButton, {}, animals);
    EXPECT_EQ(world.state.highlightedCategory().value(), EmojiCategory::animalsAndNature);
    // The pointer still rests on the button after the click, so its category is marked as
    // suppressed.
    EXPECT_EQ(bar->preview().suppressedCategory, EmojiCategory::animalsAndNature);
    QTRY_COMPARE(view.scrollPhase(), ScrollPhase::idle);

    const auto symbols = bar->buttonRect(EmojiCategory::symbols).center();
    QTest::mouseMove(bar, symbols);
    // Moving onto an unavailable button brings the preview back to its default value, which clears
    // the suppressed category as well as the hovered one.
    EXPECT_EQ(bar->preview(), CategoryHoverPreviewState{});
}

TEST_F(ExpandedEmojiPickerViewTest, SecondaryClickOpensTheActionMenuForTheCell) {
    auto &view = makeBrowser();
    QTest::mouseClick(view.grid()->viewport(), Qt::RightButton, {}, centreOf(smiley(6)));
    ASSERT_TRUE(world.state.isShowingEmojiMenu());
    EXPECT_EQ(world.state.emojiMenu().value()->cell, smiley(6));
    // A secondary click opens the menu without also selecting the emoji.
    EXPECT_TRUE(selected.empty());
}

TEST_F(ExpandedEmojiPickerViewTest, SearchFieldStandsAboveTheGridAndStartsEmptyOnEveryShowing) {
    auto &view = makeBrowser();
    EXPECT_EQ(view.searchField(), nullptr); // the picker's own browser has none
    std::vector<std::string> queries;
    int dismissals = 0;
    view.setOnSearchQueryChange([&](const std::string &query) { queries.push_back(query); });
    view.setOnSearchDismiss([&] { ++dismissals; });
    view.setDrawsBackground(true);
    ASSERT_NE(view.searchField(), nullptr);
    // The field spans 308 - 2 × 12 = 284, and the grid starts 8 below its lower edge: 12 + 28 + 8
    // = 48.
    EXPECT_EQ(view.searchField()->geometry(), QRect(12, 12, 284, 28));
    EXPECT_EQ(view.grid()->geometry().top(), 48);

    host.hide();
    view.hide();
    // A child becomes visible only together with its parent, so this takes effect at host.show().
    // One showing therefore reports one empty query, and creating the field reported none.
    view.show();
    host.show();
    EXPECT_EQ(queries, std::vector<std::string>{""});
    view.searchField()->setFocus();
    QTest::keyClicks(view.searchField(), "ca");
    EXPECT_EQ(queries, (std::vector<std::string>{"", "c", "ca"}));
    const auto before = world.state.focusedCell().value();
    // Right moves the focus in the grid even though the search field has the keyboard.
    QTest::keyClick(view.searchField(), Qt::Key_Right);
    EXPECT_NE(world.state.focusedCell().value(), before);
    test::saveScreenshot(host, "browser-search-light");
    applyScheme(host, true);
    test::saveScreenshot(host, "browser-search-dark");
    QTest::keyClick(view.searchField(), Qt::Key_Escape); // clears the text
    QTest::keyClick(view.searchField(), Qt::Key_Escape); // then dismisses
    EXPECT_EQ(dismissals, 1);
}

TEST_F(ExpandedEmojiPickerViewTest, AssistiveTechnologiesSeeTheCellsAndTheCategoryButtons) {
    auto &view = makeBrowser();
    auto *grid = QAccessible::queryAccessibleInterface(view.grid());
    ASSERT_NE(grid, nullptr);
    ASSERT_GT(grid->childCount(), 6);
    // Fewer than the 150 cells of the sections: children come and go with scrolling, so an index
    // is good only for the current offset.
    EXPECT_LE(grid->childCount(), 6 * 8); // only the cells in view
    // The favorites come first, and the red heart is third among them.
    auto *third = grid->child(2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->text(QAccessible::Name), QStringLiteral("red heart"));
    EXPECT_EQ(grid->indexOfChild(third), 2);
    third->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Pressing selects the emoji and moves the focus to it, as a click does, and the focused cell
    // is the one reported as selected.
    EXPECT_EQ(selected.size(), 1u);
    EXPECT_TRUE(third->state().selected);

    auto *bar = QAccessible::queryAccessibleInterface(view.categoryBar());
    // The bar has eight buttons although only six categories have a section here. A category
    // without emoji keeps its place and is disabled, so the indices stay put.
    ASSERT_EQ(bar->childCount(), 8);
    EXPECT_EQ(bar->child(1)->text(QAccessible::Name), QStringLiteral("Animals & Nature"));
    EXPECT_TRUE(bar->child(6)->state().disabled); // no symbols in these sections
    bar->child(7)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(world.state.highlightedCategory().value(), EmojiCategory::flags);
}

} // namespace
} // namespace tavlo
