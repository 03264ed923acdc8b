/*
 * Runs the favorites row with its stores, catalog and chooser, and reads most results from the
 * identifiers saved in in-memory defaults. FavoritesWorld prepares a catalog of forty smileys,
 * saves the wanted favorites, then creates the stores and the control in a window. Tests act on
 * the cells, the add button or the chooser. Hover delays run on the harness's main queue, so time
 * passes when a test calls advance(), not by waiting.
 */
#include "ui_kit/view/favorite_emoji_control.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAbstractButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "catalog/emoji_catalog.h"
#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "integration/ui_kit/ui_kit_fixture.h"
#include "personal/favorite_emoji_store.h"
#include "personal/hidden_emoji_store.h"
#include "picker/emoji_picker_state.h"
#include "picker_ui/motion_preference.h"
#include "picker_ui/view/emoji_glyph_cache.h"
#include "picker_ui/view/emoji_search_field.h"
#include "picker_ui/view/expanded_emoji_picker_view.h"
#include "ui_kit/view/emoji_chooser_view.h"
#include "ui_kit/view/favorite_emoji_cell.h"
#include "ui_kit/view/tooltip_view.h"
#include "unit/catalog/catalog_test_support.h"

namespace tavlo {
namespace {

// These code points need two UTF-16 units, which fromUcs4() produces; a single QChar could not
// hold them.
std::string utf8(char32_t codePoint) {
    return QString::fromUcs4(&codePoint, 1).toStdString();
}

// Forty smileys with real glyphs, in catalog order.
std::vector<Emoji> smileys() {
    std::vector<Emoji> emojis;
    for (int i = 0; i < 40; ++i) {
        // Runs from 0x1F600 to 0x1F627. The identifier is the same number in capital hex, such as
        // 1F60A for i = 10.
        const auto codePoint = static_cast<char32_t>(0x1F600 + i);
        Emoji emoji(QString::number(codePoint, 16).toUpper().toStdString(), utf8(codePoint),
                    "smiley " + std::to_string(i));
        emoji.group = 0;
        // The order equals the index, so the smiley at position i in the catalog is also the one
        // named "smiley i".
        emoji.order = i;
        emojis.push_back(emoji);
    }
    return emojis;
}

// Every text counts as drawable.
EmojiAvailabilityMeasuringStep allDrawable() {
    // Answers within the call and hands back the full set of texts it was given, so no smiley is
    // dropped for want of a glyph.
    return [](std::vector<std::string> texts, std::function<void(EmojiAvailability)> done) {
        done(EmojiAvailability{std::unordered_set<std::string>(texts.begin(), texts.end())});
    };
}

struct FavoritesWorld {
    // First: widgets below need the application.
    bool applicationReady = (test::kitApplication(), true);
    // Members are destroyed from the bottom up. The window, and the control in it, must stay below
    // the stores, catalog, glyph cache and motion preference that the control is given.
    testing_catalog::VocabularyHarness harness;
    std::unique_ptr<SearchVocabulary> vocabulary;
    std::unique_ptr<EmojiCatalog> catalog;
    InMemoryUserDefaults defaults;
    NotificationHub hub;
    std::unique_ptr<FavoriteEmojiStore> store;
    std::unique_ptr<HiddenEmojiStore> hidden;
    FixedMotionPreference motion{true};
    EmojiGlyphCache glyphs;
    QWidget window;
    FavoriteEmojiControl *control = nullptr;

    // favoriteCount may be at most 40, the size of the catalog, as the identifiers are taken by
    // unchecked index.
    FavoritesWorld(int favoriteCount, FavoriteEmojiPresentation presentation, bool dark = false) {
        test::kitApplication();
        SearchVocabulary::Sources sources;
        sources.emojis = smileys();
        vocabulary = harness.make(std::move(sources));
        // Work queued by each step has to run before the next step reads its result: once for the
        // vocabulary, and again below for the availability of the glyphs.
        harness.settle();
        catalog = std::make_unique<EmojiCatalog>(*vocabulary, harness.log, allDrawable());
        catalog->prepareAvailability();
        harness.settle();
        const auto &all = catalog->allEmojis().value();
        std::vector<std::string> ids;
        for (int i = 0; i < favoriteCount; ++i) {
            ids.push_back(all[static_cast<std::size_t>(i)].id);
        }
        // Saved before the stores are created, so they start with these favorites. stored() reads
        // the same key.
        defaults.set("favoriteEmojiIDs", ids);
        store = std::make_unique<FavoriteEmojiStore>(defaults, hub, all);
        hidden = std::make_unique<HiddenEmojiStore>(defaults, hub, all);
        test::applyKitScheme(window, dark);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(20, 50, 20, 20);
        // The last item is a search that finds nothing, so what the chooser offers in these tests
        // comes from its sections and not from a query.
        control = new FavoriteEmojiControl(
            {*store, *catalog, defaults, *hidden, glyphs, motion, harness.mainQueue,
             [](std::string_view, std::size_t) { return std::vector<SearchResult>{}; }},
            presentation);
        // The layout makes the window the owner of the control; the member is a borrowed pointer.
        layout->addWidget(control);
        window.resize(420, 140);
        window.show();
    }
    // The body runs before any member is destroyed, so the cache is still whole during the wait,
    // which gives up after 5 seconds.
    ~FavoritesWorld() {
        // The glyph cache draws ahead in the background; it must be idle before it goes.
        (void)QTest::qWaitFor([this] { return glyphs.pendingPrewarmCount() == 0; }, 5000);
    }
    // A list that was never saved reads as empty.
    [[nodiscard]] std::vector<std::string> stored() const {
        return defaults.stringList("favoriteEmojiIDs").value_or(std::vector<std::string>{});
    }
    // The index is the position in the catalog. It keeps meaning the same emoji however the
    // favorites are reordered.
    [[nodiscard]] std::string idAt(int index) const {
        return catalog->allEmojis().value()[static_cast<std::size_t>(index)].id;
    }
};

TEST(FavoriteEmojiControl, DraggingTheFirstOneAndAHalfStepsMakesItTheThird) {
    FavoritesWorld w(5, FavoriteEmojiPresentation::settings);
    const auto cells = w.control->cells();
    ASSERT_EQ(cells.size(), 5U);
    // Read before the drag, because the neighbours move as soon as it starts.
    const auto secondX = cells[1]->x();
    const auto thirdX = cells[2]->x();
    // One step is 48, so 72 is one and a half steps, and the halfway point already counts for the
    // third place.
    cells[0]->actions().onDragChanged(72);
    // The second and third slide one step left while the first is dragged.
    EXPECT_EQ(cells[1]->x(), secondX - 48);
    EXPECT_EQ(cells[2]->x(), thirdX - 48);
    EXPECT_TRUE(cells[0]->isDragging());
    cells[0]->actions().onDragEnded();
    // The new order is 1, 2, 0, 3, 4: the dragged emoji is taken out and put in at the third
    // place, and the rest keep their order.
    EXPECT_EQ(w.stored(), (std::vector<std::string>{w.idAt(1), w.idAt(2), w.idAt(0), w.idAt(3),
                                                    w.idAt(4)}));
    EXPECT_FALSE(w.control->dragState().has_value());
}

TEST(FavoriteEmojiControl, RealPointerDragReordersToo) {
    FavoritesWorld w(3, FavoriteEmojiPresentation::settings);
    auto *first = w.control->cells()[0];
    const QPoint start = first->rect().center();
    // The pointer's screen position, fixed at the press: the tile moves under it.
    const QPointF startGlobal = first->mapToGlobal(QPointF(start));
    QTest::mousePress(first, Qt::LeftButton, {}, start);
    // Eight moves, from 4 to 60 in steps of 8. The last is 60 / 48 = 1.25 steps, which ends one
    // place to the right.
    for (int dx = 4; dx <= 60; dx += 8) {
        // Built by hand so that the screen position can be set apart from the local one. A move
        // made during a drag names no button as its cause but lists the left one as held.
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(dx, 0)),
                         startGlobal + QPointF(dx, 0), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(first, &move);
    }
    QTest::mouseRelease(first, Qt::LeftButton, {}, start + QPoint(60, 0));
    EXPECT_EQ(w.stored(), (std::vector<std::string>{w.idAt(1), w.idAt(0), w.idAt(2)}));
}

TEST(FavoriteEmojiControl, AccessibilityActionsMoveAndRemoveAndStopAtTheEnds) {
    FavoritesWorld w(3, FavoriteEmojiPresentation::onboarding);
    auto *first = QAccessible::queryAccessibleInterface(w.control->cells()[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(QAccessible::Name), "smiley 0");
    auto *actions = first->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(),
              QStringList({"Remove from favorites", "Move left", "Move right"}));
    // The first cell is already at the left end, so the order stays as it was.
    actions->doAction("Move left");
    EXPECT_EQ(w.stored(), (std::vector<std::string>{w.idAt(0), w.idAt(1), w.idAt(2)}));
    actions->doAction("Move right");
    EXPECT_EQ(w.stored(), (std::vector<std::string>{w.idAt(1), w.idAt(0), w.idAt(2)}));
    // Fetched after the reordering, so the cell at index 2 is the current last one.
    auto *last = QAccessible::queryAccessibleInterface(w.control->cells()[2]);
    last->actionInterface()->doAction("Move right");
    EXPECT_EQ(w.stored(), (std::vector<std::string>{w.idAt(1), w.idAt(0), w.idAt(2)}));
    last->actionInterface()->doAction("Remove from favorites");
    EXPECT_EQ(w.stored(), (std::vector<std::string>{w.idAt(1), w.idAt(0)}));
    EXPECT_EQ(w.control->cells().size(), 2U);
}

TEST(FavoriteEmojiControl, ThirtyFavoritesDisableAddAndRestingShowsTheMaximumTooltip) {
    FavoritesWorld w(30, FavoriteEmojiPresentation::settings);
    auto *add = w.control->addButton();
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(add->accessibleName(), "Add favorite emoji, unavailable");
    EXPECT_EQ(add->accessibleDescription(), "Maximum of 30 favorites.");
    QEvent enter(QEvent::Enter);
    // Hovering is sent to the button's parent, which is what brings up the tooltip; the button
    // itself is disabled.
    QApplication::sendEvent(add->parentWidget(), &enter);
    // Together the two steps place the delay above 50 and at most 110 milliseconds.
    w.harness.mainQueue.advance(std::chrono::milliseconds{50});
    EXPECT_FALSE(w.control->isMaximumTooltipPresented());
    w.harness.mainQueue.advance(std::chrono::milliseconds{60});
    EXPECT_TRUE(w.control->isMaximumTooltipPresented());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(add->parentWidget(), &leave);
    // Leaving hides the tooltip at once, with no time moved on.
    EXPECT_FALSE(w.control->isMaximumTooltipPresented());
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_FALSE(w.control->isPickerPresented());
}

TEST(FavoriteEmojiControl, ChooserNeverOffersAFavoriteAndAddsWithTheSource) {
    FavoritesWorld w(2, FavoriteEmojiPresentation::onboarding);
    QTest::mouseClick(w.control->addButton(), Qt::LeftButton);
    // Fatal, since the chooser is used through its pointer from here on.
    ASSERT_TRUE(w.control->isPickerPresented());
    auto &state = w.control->chooser()->pickerState();
    ASSERT_TRUE(state.isExpanded().value());
    const auto &sections = state.expandedSections().value();
    // front() needs a first section.
    ASSERT_FALSE(sections.empty());
    // Catalog entries 0 and 1 are favorites already, so the first one offered is entry 2.
    EXPECT_EQ(sections.front().results.front().emoji.id, w.idAt(2));
    auto *field = w.control->chooser()->browser()->searchField();
    ASSERT_NE(field, nullptr);
    // Return without a query takes the first emoji offered, adds it at the end of the favorites
    // and closes the chooser.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(w.stored(), (std::vector<std::string>{w.idAt(0), w.idAt(1), w.idAt(2)}));
    EXPECT_FALSE(w.control->isPickerPresented());
}

TEST(FavoriteEmojiCell, RemoveButtonShowsOnlyAfterRestingAndHidesOnLeaving) {
    FavoritesWorld w(2, FavoriteEmojiPresentation::settings);
    auto *cell = w.control->cells()[0];
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(cell, &enter);
    // Still hidden at 150 milliseconds and visible at 210, so the delay lies between the two.
    w.harness.mainQueue.advance(std::chrono::milliseconds{150});
    EXPECT_FALSE(cell->isRemoveButtonVisible());
    w.harness.mainQueue.advance(std::chrono::milliseconds{60});
    EXPECT_TRUE(cell->isRemoveButtonVisible());
    // A click on it (no drag) removes the favorite.
    QTest::mouseClick(cell->removeButton(), Qt::LeftButton);
    EXPECT_EQ(w.stored(), std::vector<std::string>{w.idAt(1)});
}

TEST(FavoriteEmojiControl, Screenshots) {
    for (const bool dark : {false, true}) {
        FavoritesWorld w(6, FavoriteEmojiPresentation::settings, dark);
        auto *cell = w.control->cells()[1];
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(cell, &enter);
        // Past the 210 milliseconds at which the remove button is known to show, so the picture
        // includes it.
        w.harness.mainQueue.advance(std::chrono::milliseconds{250});
        // Less than one step of 48, to catch a cell in the middle of a drag.
        w.control->cells()[3]->actions().onDragChanged(30);
        test::saveKitScreenshot(w.window, dark ? "favorite_emoji_control_dark"
                                               : "favorite_emoji_control_light");
        // The drag is ended after the capture and before the world is torn down.
        w.control->cells()[3]->actions().onDragEnded();
    }
    for (const bool dark : {false, true}) {
        FavoritesWorld w(30, FavoriteEmojiPresentation::onboarding, dark);
        QTest::mouseClick(w.control->addButton(), Qt::LeftButton);
        FavoritesWorld open(3, FavoriteEmojiPresentation::settings, dark);
        QTest::mouseClick(open.control->addButton(), Qt::LeftButton);
        // The chooser is captured by itself, so it is given the scheme directly.
        test::applyKitScheme(*open.control->chooser(), dark);
        test::saveKitScreenshot(*open.control->chooser(),
                                dark ? "emoji_chooser_dark" : "emoji_chooser_light");
    }
}

} // namespace
} // namespace tavlo
