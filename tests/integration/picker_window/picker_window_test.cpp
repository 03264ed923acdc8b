/*
 * Drives the picker's popover window as a user would and checks its geometry, focus behaviour,
 * animations, menus and stacking. The fixture builds a PickerWorld with canned search answers and
 * a factory for real PopoverWindow objects; a test then calls world.show() with a query and
 * reaches the window and its strip through the fixture. Two clocks have to be driven: world.queue
 * moves by advance(), while widget animations need the Qt event loop to run, which settle() does.
 * Some tests also write screenshots, but only when a folder is named in the environment.
 */
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "integration/picker_window/picker_window_application.h"
#include "picker_ui/view/compact_emoji_suggestion_view.h"
#include "picker_ui/view/emoji_glyph_cache.h"
#include "picker_ui/view/emoji_picker_view.h"
#include "picker_ui/view/expanded_emoji_picker_view.h"
#include "picker_ui/view/popover_window.h"
#include "support/fake_window_stack_keeper.h"
#include "ui_kit/view/tooltip_view.h"
#include "unit/picker_ui/picker_ui_world.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;
using test::PickerWorld;

QApplication &application() { return test::pickerWindowApplication(); }

// Real emoji, so the screenshots show what users see.
Emoji realEmoji(int number) {
    // The two tables run in parallel: entry i of labels names entry i of table, so both must be
    // extended together.
    static const std::vector<std::pair<std::string, std::string>> table{
        {"1F600", "\U0001F600"}, {"1F602", "\U0001F602"}, {"1F970", "\U0001F970"},
        {"1F44D-1F3FD", "\U0001F44D\U0001F3FD"}, {"1F389", "\U0001F389"},
        {"2764-FE0F", "\u2764\uFE0F"}, {"1F525", "\U0001F525"}, {"1F431", "\U0001F431"},
        {"1F355", "\U0001F355"}, {"1F680", "\U0001F680"}, {"1F308", "\U0001F308"},
        {"1F1EB-1F1F7", "\U0001F1EB\U0001F1F7"}};
    static const std::vector<std::string> labels{
        "grinning face", "face with tears of joy", "smiling face with hearts",
        "thumbs up: medium skin tone", "party popper", "red heart", "fire", "cat face", "pizza",
        "rocket", "rainbow", "flag: France"};
    // Numbers start at 1 and wrap after the twelve entries: 1 gives index 0, 12 gives 11, and 13
    // gives index 0 again but keeps order 13.
    const auto index = static_cast<std::size_t>(number - 1) % table.size();
    Emoji emoji(table[index].first, table[index].second, labels[index]);
    emoji.group = static_cast<std::int64_t>(index % 8);
    emoji.order = number;
    return emoji;
}

// Does nothing unless TAVLO_SCREENSHOT_DIR is set, so an ordinary run writes no files.
void saveScreenshot(QWidget &window, const std::string &name, bool dark) {
    const char *folder = std::getenv("TAVLO_SCREENSHOT_DIR");
    if (folder == nullptr) {
        return;
    }
    QDir().mkpath(folder);
    // The window over a plain backdrop, at twice the size so details can be judged.
    const auto margin = 24;
    // For a 274 by 100 window this is (274 + 48) * 2 by (100 + 48) * 2, so 644 by 296 real pixels.
    // The device pixel ratio of 2 lets the painter keep working in window units.
    QPixmap shot((window.size() + QSize(2 * margin, 2 * margin)) * 2);
    shot.setDevicePixelRatio(2);
    shot.fill(dark ? QColor(30, 32, 36) : QColor(214, 219, 226));
    {
        // The inner block ends the painter before the pixmap is saved.
        QPainter painter(&shot);
        // DrawChildren without DrawWindowBackground leaves out the window's own background, so the
        // backdrop shows around the rounded shapes.
        window.render(&painter, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
    }
    shot.save(QString::fromStdString(std::string(folder) + "/" + name + (dark ? "-dark" : "-light") +
                                     ".png"));
}

class PickerWindowTest : public testing::Test {
protected:
    void SetUp() override {
        application();
        world.emojiFor = realEmoji;
        // Twelve results are more than the strip can show at once, which the scrolling and fading
        // tests rely on.
        world.answers["many"] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        world.answers[""] = {1, 2, 3, 4, 5};
        // The last callback answers whether a compositor is running. False makes the window cut
        // itself to shape with a mask; a later test swaps in a factory that answers true and
        // builds the world again.
        world.makeWindow = PopoverWindow::factory(
            {glyphs, world.motion, world.queue, world.defaults,
             [](const Emoji &emoji) { return std::optional<std::string>(emoji.unicode); },
             [] { return false; }});
        world.build();
    }

    // Needs a window on screen, so call it after world.show(). The result goes stale once the
    // picker hides, so tests ask again instead of keeping it across a hide.
    [[nodiscard]] PopoverWindow &window() {
        return *dynamic_cast<PopoverWindow *>(world.panel().window());
    }
    [[nodiscard]] CompactEmojiSuggestionView &strip() {
        return *window().rootView()->compactView();
    }
    void settle() {
        // Let entrance, fade and slide animations of the event loop finish.
        QTest::qWait(450);
    }

    // Declared before world and so destroyed after it, because the window factory stored in world
    // is handed this cache.
    EmojiGlyphCache glyphs;
    PickerWorld world;
};

TEST_F(PickerWindowTest, StripShowsTheRankedResultsBelowTheCaretWithoutTakingFocus) {
    world.show("ab");
    auto &win = window();
    EXPECT_TRUE(win.isVisible());
    // The width is the strip's 270 plus an edge of 2 on both sides, which is also why the surface
    // below starts at (2, 2).
    EXPECT_EQ(win.geometry(), QRect(98, 220, 274, 100));
    EXPECT_TRUE(win.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(win.windowFlags() & Qt::Tool);
    EXPECT_TRUE(win.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(win.focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(win.isActiveWindow());
    EXPECT_EQ(strip().cellCount(), 5);
    EXPECT_EQ(strip().stripWidth(), 270);
    EXPECT_EQ(strip().focusedPosition(), 0);
    EXPECT_FALSE(win.mask().isEmpty()); // shaped to the capsule without a compositor
    EXPECT_EQ(window().rootView()->surfaceRect(), QRectF(2, 2, 270, 60));
}

TEST_F(PickerWindowTest, FirstFiveCellsPlayTheirEntranceOnce) {
    world.show("many");
    // Read straight after showing, before the event loop can finish an entrance. Only five of the
    // twelve cells take part.
    EXPECT_EQ(strip().enteringCellCount(), 5);
    settle();
    EXPECT_EQ(strip().enteringCellCount(), 0);
    world.show("ab"); // the same emoji listed anew appear at once
    EXPECT_EQ(strip().enteringCellCount(), 0);
}

TEST_F(PickerWindowTest, ReducedMotionShowsCellsInPlace) {
    world.motion.setReducesMotion(true);
    world.show("many");
    EXPECT_EQ(strip().enteringCellCount(), 0);
    // Nothing moves, yet the first five still count as claimed, just as if they had played.
    EXPECT_EQ(strip().revealTracker().claimedEmojiIDs().size(), 5u);
}

TEST_F(PickerWindowTest, ClickingACellFocusesAndInsertsIt) {
    world.show("ab");
    settle();
    // Cell positions count from 0 while realEmoji counts from 1, so cell 2 holds emoji 3.
    const auto cell = strip().cellRect(2).center().toPoint();
    QTest::mouseClick(&strip(), Qt::LeftButton, Qt::NoModifier, cell);
    // An ASSERT, because the next line indexes the first request and must not run on an empty
    // list.
    ASSERT_EQ(world.insertion.requests.size(), 1u);
    EXPECT_EQ(world.insertion.requests[0].emojiID, realEmoji(3).id);
    EXPECT_EQ(world.insertionStarts, 1);
}

TEST_F(PickerWindowTest, ArrowsScrollTheFocusedCellIntoTheMiddle) {
    world.show("many");
    settle();
    // At the start of the row nothing is hidden on the left, but more cells follow on the right.
    EXPECT_FALSE(strip().fadesLeadingEdge());
    EXPECT_TRUE(strip().fadesTrailingEdge());
    for (int step = 0; step < 6; ++step) {
        // False is the answer for a key the picker acted on: six presses take the focus from
        // position 0 to 6.
        EXPECT_FALSE(world.manager->handleKey(NavigationKey::rightArrow, 0));
    }
    QTest::qWait(450);
    EXPECT_EQ(strip().focusedPosition(), 6);
    const auto cell = strip().cellRect(6);
    // The cells scroll in the strip's width less its trailing part, so their middle lies left of
    // the strip's own middle.
    const auto rowMiddle = (270 - CompactEmojiSuggestionView::kTrailingWidth) / 2.0;
    EXPECT_NEAR(cell.center().x(), rowMiddle, 1.0);
    // With cell 6 in the middle, cells of the twelve are hidden on both sides.
    EXPECT_TRUE(strip().fadesLeadingEdge());
    EXPECT_TRUE(strip().fadesTrailingEdge());
}

TEST_F(PickerWindowTest, HoverPassesNoRevealUntilThePointerMoves) {
    world.show("ab");
    settle();
    auto &view = strip();
    const auto first = view.cellRect(1).center().toPoint();
    QTest::mouseMove(&view, first);
    EXPECT_EQ(world.state().cellUnderPointer(), (EmojiPickerState::Cell{std::nullopt, realEmoji(2).id}));
    // The first event only tells the view where the pointer is. It takes a second one, a single
    // pixel further, to count as movement.
    EXPECT_FALSE(view.pointer().hasPointerMoved());
    QTest::mouseMove(&view, first + QPoint(1, 0));
    EXPECT_TRUE(view.pointer().hasPointerMoved());
    world.show("abc"); // another letter under a resting pointer
    EXPECT_FALSE(view.pointer().hasPointerMoved());
}

TEST_F(PickerWindowTest, RightClickOnACellOpensItsMenu) {
    world.show("ab");
    settle();
    auto &view = strip();
    const auto cell = view.cellRect(1).center().toPoint();
    // The move makes this cell the one under the pointer before the button goes down.
    QTest::mouseMove(&view, cell);
    QTest::mousePress(&view, Qt::RightButton, Qt::NoModifier, cell);
    QTest::mouseRelease(&view, Qt::RightButton, Qt::NoModifier, cell);
    ASSERT_TRUE(world.state().isShowingEmojiMenu());
    EXPECT_EQ(world.state().emojiMenu().value()->emoji.id, realEmoji(2).id);
    EXPECT_TRUE(world.panel().keepsMenuRoom());
    EXPECT_NE(window().rootView()->menuView(), nullptr);
    // The window grew to hold the menu below the capsule.
    EXPECT_EQ(window().geometry().height(), 2 + 60 + 8 + 218 + 2);
}

TEST_F(PickerWindowTest, ExpandButtonMorphsToTheBrowser) {
    world.show("ab");
    settle();
    QTest::mouseClick(&strip(), Qt::LeftButton, Qt::NoModifier,
                      strip().expandButtonRect().center().toPoint());
    EXPECT_TRUE(world.state().isExpanded().value());
    EXPECT_NE(window().rootView()->expandedView(), nullptr);
    // The morph depends on both clocks: advance() runs what the queue holds, and the wait between
    // the two calls lets the spring play.
    world.queue.advance(0ms);
    QTest::qWait(500); // the spring comes to rest
    world.queue.advance(200ms);
    // The window keeps the strip's top left corner and grows to the 308 by 350 surface plus an
    // edge of 2 all round.
    EXPECT_EQ(window().geometry(), QRect(98, 220, 312, 354));
    EXPECT_EQ(window().rootView()->surfaceRect(), QRectF(2, 2, 308, 350));
}

// One picture of the strip: the file name's stem, the query to show, and switches for the revealed
// name, the update offer and a caret low enough that the strip opens above it.
struct ShotCase {
    std::string name;
    std::string query;
    bool revealName = false;
    bool offerUpdate = false;
    bool above = false;
};

TEST_F(PickerWindowTest, WritesScreenshotsOfTheStrip) {
    const std::vector<ShotCase> cases{
        {"picker-strip-five", "ab"},
        {"picker-strip-two", "a"},
        {"picker-strip-scrolling", "many"},
        {"picker-strip-no-results", "zzz"},
        {"picker-strip-name", "ab", true},
        {"picker-strip-update", "ab", false, true},
        {"picker-strip-above-name", "ab", true, false, true},
    };
    // Seven cases in light and dark give fourteen pictures. Without a screenshot folder the loop
    // still runs each state through the window, but compares nothing.
    for (const auto &row : cases) {
        for (const auto dark : {false, true}) {
            // The world is shared by all rows, so a row without an offer has to set an empty
            // source to take back an earlier one.
            world.updateOffer.setAvailableVersion(
                row.offerUpdate ? PickerUpdateOffer::VersionSource([] { return std::string("2.4"); })
                                : PickerUpdateOffer::VersionSource());
            world.show(row.query, row.above ? PickerWorld::caret(100, 860) : PickerWorld::caret());
            // Set after show(), since the appearance belongs to the window that show() brings up.
            window().setAppearance(dark ? WindowAppearance::dark : WindowAppearance::light);
            if (row.revealName) {
                // Holding Option reveals the focused emoji's name after a delay, which the queue
                // has to be moved past.
                world.manager->handleModifierFlags(kOptionModifier);
                world.queue.advance(200ms);
            }
            settle();
            saveScreenshot(window(), row.name, dark);
            // Release the modifiers, hide, and let both clocks run out, so the next row starts
            // from a closed picker with no key held.
            world.manager->handleModifierFlags(0);
            world.manager->hide();
            world.queue.advance(200ms);
            QTest::qWait(150);
        }
    }
    SUCCEED();
}

} // namespace
} // namespace tavlo

namespace tavlo {
namespace {

TEST_F(PickerWindowTest, WritesScreenshotsOfTheWholeWindow) {
    for (const auto dark : {false, true}) {
        // The browser after the expand morph.
        world.show("");
        window().setAppearance(dark ? WindowAppearance::dark : WindowAppearance::light);
        settle();
        // The down arrow is what expands the strip to the browser here, instead of a click on the
        // expand button.
        EXPECT_FALSE(world.manager->handleKey(NavigationKey::downArrow, 0));
        world.queue.advance(0ms);
        QTest::qWait(500);
        world.queue.advance(200ms);
        settle();
        EXPECT_EQ(window().geometry().size(), QSize(312, 354));
        saveScreenshot(window(), "picker-window-expanded", dark);

        // The action menu over the blurred browser.
        world.manager->handleModifierFlags(kOptionModifier | kCommandModifier);
        settle();
        EXPECT_TRUE(world.state().isShowingEmojiMenu());
        saveScreenshot(window(), "picker-window-expanded-menu", dark);
        world.manager->handleModifierFlags(0);
        world.manager->hide();
        world.queue.advance(200ms);
        QTest::qWait(150);

        // The action menu below the strip.
        world.show("ab");
        // The picker was hidden in between, so the appearance has to be given again for this
        // showing.
        window().setAppearance(dark ? WindowAppearance::dark : WindowAppearance::light);
        settle();
        world.manager->handleModifierFlags(kOptionModifier | kCommandModifier);
        settle();
        EXPECT_TRUE(world.state().isShowingEmojiMenu());
        saveScreenshot(window(), "picker-window-compact-menu", dark);
        world.manager->handleModifierFlags(0);
        world.manager->hide();
        world.queue.advance(200ms);
        QTest::qWait(150);
    }
}

} // namespace
} // namespace tavlo

namespace tavlo {
namespace {

// A QWidget owns its graphics effect and deletes it when another is set. Opening the menu in the
// middle of the fade therefore destroys the effect that the fade is animating, and this order of
// calls provokes exactly that.
TEST_F(PickerWindowTest, MenuOpenedWhileTheBrowserFadesInReplacesItsFadeSafely) {
    world.show("");
    settle();
    EXPECT_FALSE(world.manager->handleKey(NavigationKey::downArrow, 0));
    // There is no settle() after this, so the fade has begun but cannot have finished when the
    // menu opens.
    world.queue.advance(0ms);
    // The browser's fade-in still runs when the blur takes its place.
    world.manager->handleModifierFlags(kOptionModifier | kCommandModifier);
    EXPECT_TRUE(world.state().isShowingEmojiMenu());
    settle();
    world.manager->handleModifierFlags(0);
    settle();
    EXPECT_FALSE(world.state().isShowingEmojiMenu());
    // Once the menu has closed, neither the fade nor the blur may leave an effect on the browser.
    EXPECT_EQ(window().rootView()->expandedView()->graphicsEffect(), nullptr);
}

} // namespace
} // namespace tavlo

namespace tavlo {
namespace {

TEST_F(PickerWindowTest, WithACompositorTheWindowIsTranslucentAndUnshaped) {
    // Replaces the factory from SetUp, and build() then makes the world anew with it. Only the
    // compositor answer differs.
    world.makeWindow = PopoverWindow::factory(
        {glyphs, world.motion, world.queue, world.defaults,
         [](const Emoji &emoji) { return std::optional<std::string>(emoji.unicode); },
         [] { return true; }});
    world.build();
    world.show("ab");
    EXPECT_TRUE(window().isTranslucent());
    EXPECT_TRUE(window().testAttribute(Qt::WA_TranslucentBackground));
    // With real transparency no mask is needed, the reverse of the strip test without a
    // compositor.
    EXPECT_TRUE(window().mask().isEmpty());
}

} // namespace
} // namespace tavlo

namespace tavlo {
namespace {

TEST_F(PickerWindowTest, StripRebuiltByItsHostKeepsTheHostsTracker) {
    world.show("ab");
    // Emoji 9 is initial too but is not among the five listed, so it cannot add an entering cell.
    auto tracker = std::make_shared<EmojiCellRevealTracker>(
        std::vector<std::string>{realEmoji(1).id, realEmoji(2).id, realEmoji(9).id});
    ASSERT_TRUE(tracker->claim(realEmoji(1).id, false)); // played in the host's earlier strip
    // This local strip hides the fixture's strip() for the rest of the test.
    CompactEmojiSuggestionView strip(
        world.state(),
        {glyphs, world.motion, [](const Emoji &emoji) { return std::optional<std::string>(emoji.unicode); }},
        nullptr, tracker);
    // Of the five cells only emoji 2 is initial and unclaimed.
    EXPECT_EQ(strip.enteringCellCount(), 1);
    // Compares addresses: the strip has to share the host's tracker, since a copy would lose
    // claims when the strip is rebuilt.
    EXPECT_EQ(&strip.revealTracker(), tracker.get());
    // Without a capsule width the strip follows its suggestions.
    EXPECT_EQ(strip.stripWidth(), 270);
}

} // namespace
} // namespace tavlo

namespace tavlo {
namespace {

TEST_F(PickerWindowTest, PlacesItselfAndKeepsItsPlaceOnTopWhileItShows) {
    // The factory gets a pointer to this local, which is destroyed before the fixture's world, so
    // the test hides the picker before it ends.
    FakeWindowStackKeeper stacking;
    world.makeWindow = PopoverWindow::factory(
        {glyphs, world.motion, world.queue, world.defaults,
         [](const Emoji &emoji) { return std::optional<std::string>(emoji.unicode); },
         [] { return false; }, &stacking});
    world.build();
    world.show("ab");
    auto &win = window();
    // No window manager stacks it under a fullscreen window or moves it off the caret.
    EXPECT_TRUE(win.windowFlags() & Qt::BypassWindowManagerHint);
    EXPECT_EQ(win.geometry(), QRect(98, 220, 274, 100));
    // The keeper is given the native window id, which ties its request to the window on screen.
    EXPECT_EQ(stacking.kept, win.windowHandle()->winId());
    // Every show of the session asks again, so a popup that raises itself on each key is answered.
    world.show("a");
    EXPECT_EQ(stacking.requests, 2);
    EXPECT_FALSE(win.isActiveWindow());

    world.manager->hide();
    settle();
    EXPECT_EQ(world.manager->currentWindow(), nullptr);
    // Hiding gives the place up exactly once, although it was asked for twice.
    EXPECT_EQ(stacking.kept, 0u);
    EXPECT_EQ(stacking.releases, 1);
}

} // namespace
} // namespace tavlo
