/*
 * Tests the usage settings pane: its figures, chart, lists and reset button, against a small world
 * that supplies the history, the memory and a queue. A record made in the world reaches an open
 * pane only when that queue is run, while layout and deletion need turns of Qt's own event loop,
 * which settle() gives. Some tests build the pane alone; those about the alert and the screenshots
 * place it in a settings window.
 */
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "../settings/settings_test_support.h"
#include "foundation/notification_hub.h"
#include "settings/settings_navigation.h"
#include "settings/usage/view/usage_chart_view.h"
#include "settings/view/settings_window.h"
#include "support/usage_pane_world.h"
#include "ui_kit/view/segmented_tabs.h"

namespace tavlo {
namespace {

class UsagePaneTest : public testing::Test {
protected:
    // Layout requests travel up one parent per turn of the event loop.
    static void settle() {
        // Eight turns let a request climb eight levels of parents. The world's queue is not run
        // here; a test that needs it runs it itself.
        for (int turn = 0; turn < 8; ++turn) {
            QApplication::processEvents();
        }
    }

    QApplication &application = test::settingsApplication();
};

TEST_F(UsagePaneTest, OpensOnAllTimeWithTheMemorysFiguresAndSwitchesPeriods) {
    test::UsagePaneWorld world(2000, 365);
    UsageSettingsView pane(world.dependencies());
    EXPECT_EQ(pane.period(), UsagePeriod::allTime);
    EXPECT_EQ(pane.insertedValue()->text(), "2,000");
    EXPECT_EQ(pane.differentValue()->text(), "30");
    // The pane is never shown in this test, so isVisible() would be false for everything;
    // isVisibleTo() asks whether the label would appear if the pane did.
    EXPECT_FALSE(pane.comparisonLabel()->isVisibleTo(&pane));
    EXPECT_EQ(pane.chart()->data().bars.size(), 12U);
    ASSERT_NE(pane.mostUsedList(), nullptr);
    EXPECT_EQ(pane.mostUsedList()->shownRowCount(), 5U);
    EXPECT_EQ(pane.mostUsedItems().size(), 20U);
    EXPECT_TRUE(pane.resetButton()->isEnabled());

    // Opens the list to ten rows first, so that the return to five after the period changes can be
    // seen.
    pane.mostUsedList()->showMore();
    EXPECT_EQ(pane.mostUsedList()->shownRowCount(), 10U);
    // A click on a segment, as the user chooses: the lists start again with five rows.
    QTest::mouseClick(pane.periodTabs()->segments()[0], Qt::LeftButton);
    EXPECT_EQ(pane.period(), UsagePeriod::week);
    EXPECT_EQ(pane.chart()->data().bars.size(), 7U);
    EXPECT_TRUE(pane.comparisonLabel()->isVisibleTo(&pane));
    // A week may hold no usage, and then there is no list; with few emojis it may also have fewer
    // than five rows.
    if (pane.mostUsedList() != nullptr) {
        EXPECT_LE(pane.mostUsedList()->shownRowCount(), 5U);
    }
    QTest::mouseClick(pane.periodTabs()->segments()[1], Qt::LeftButton);
    EXPECT_EQ(pane.chart()->data().bars.size(), 31U);
    EXPECT_EQ(pane.chart()->caption(), "March");
}

TEST_F(UsagePaneTest, AnInsertionWhileOpenShowsOnTheNextTurn) {
    test::UsagePaneWorld world;
    UsageSettingsView pane(world.dependencies());
    EXPECT_EQ(pane.insertedValue()->text(), "0");
    EXPECT_EQ(pane.mostUsedEmptyLabel()->text(), "Emojis you insert will show up here.");
    EXPECT_EQ(pane.appsEmptyLabel()->text(), "The apps you insert emojis in will show up here.");
    EXPECT_FALSE(pane.resetButton()->isEnabled());
    EXPECT_EQ(pane.chart()->accessibleDescription(), "No emojis inserted");

    world.history->record(world.emojis[1], "org.mozilla.firefox");
    // An insertion is recorded in two stores, the history and the memory, and the pane draws on
    // both.
    world.memory->record(world.emojis[1].id, std::nullopt);
    EXPECT_EQ(world.queue.runUntilIdle(), 1U); // both changes, one refresh
    EXPECT_EQ(pane.insertedValue()->text(), "1");
    // With a count of one the label uses the singular.
    EXPECT_EQ(pane.differentLabel()->text(), "different emoji");
    ASSERT_NE(pane.appsList(), nullptr);
    EXPECT_EQ(pane.appItems().items, (std::vector<UsageAppCount>{{"org.mozilla.firefox", 1}}));
    // One emoji fits without expanding, so the list makes no button for more rows.
    EXPECT_EQ(pane.mostUsedList()->showMoreButton(), nullptr);
}

TEST_F(UsagePaneTest, ResettingEmptiesThePaneAndTheStoresAfterConfirmation) {
    test::UsagePaneWorld world(500, 60);
    UsageSettingsView pane(world.dependencies());
    // Declined first: the click alone must leave the usage in place.
    world.confirmAnswer = false;
    pane.resetButton()->click();
    EXPECT_FALSE(world.memory->isEmpty());

    world.confirmAnswer = true;
    pane.resetButton()->click();
    // The pane refreshes through the queue, so its labels are right only after this runs.
    world.queue.runUntilIdle();
    EXPECT_TRUE(world.memory->isEmpty());
    EXPECT_TRUE(world.history->days().value().empty());
    // The stored keys have no value left at all, so nothing comes back at the next load.
    EXPECT_FALSE(world.defaults.value(EmojiUsageMemory::kStorageKey));
    EXPECT_FALSE(world.defaults.value(InsertionHistory::kStorageKey));
    EXPECT_EQ(pane.insertedValue()->text(), "0");
    EXPECT_EQ(pane.differentValue()->text(), "0");
    EXPECT_EQ(pane.mostUsedList(), nullptr);
    EXPECT_EQ(pane.mostUsedEmptyLabel()->text(), "Emojis you insert will show up here.");
    EXPECT_EQ(pane.appsEmptyLabel()->text(), "The apps you insert emojis in will show up here.");
    EXPECT_FALSE(pane.resetButton()->isEnabled());
}

TEST_F(UsagePaneTest, TheResetAlertAsksWithoutBlockingAndSurvivesAPaneSwitch) {
    test::UsagePaneWorld world(500, 60);
    SettingsNavigation navigation;
    NotificationHub hub;
    InMemoryUserDefaults defaults;
    SettingsWindow window({navigation, hub, defaults});
    window.setPaneFactory(SettingsDestination::usage, [&world](QWidget *parent) -> QWidget * {
        auto dependencies = world.dependencies();
        // Without a callback the pane asks through its own message box, which resetAlert()
        // returns.
        dependencies.confirmReset = nullptr;
        return new UsageSettingsView(std::move(dependencies), parent);
    });
    window.show();
    navigation.requestedDestination.set(SettingsDestination::usage);
    QPointer pane = qobject_cast<UsageSettingsView *>(window.currentPane());
    ASSERT_NE(pane, nullptr);

    // Cancel leaves the usage alone.
    pane->resetButton()->click();
    ASSERT_NE(pane->resetAlert(), nullptr);
    EXPECT_EQ(pane->resetAlert()->windowModality(), Qt::WindowModal);
    pane->resetAlert()->button(QMessageBox::Cancel)->click();
    settle();
    // Once answered the alert is no longer held, so the next click can open a new one.
    EXPECT_EQ(pane->resetAlert(), nullptr);
    EXPECT_FALSE(world.memory->isEmpty());

    // The window swaps panes while the alert is up, as a request from the picker does.
    QTimer::singleShot(0, &window, [&navigation] {
        navigation.requestedDestination.set(SettingsDestination::search);
    });
    pane->resetButton()->click();
    // The click has already returned with the alert visible, which shows that it does not block.
    // The timer set above fires only in the settle() that follows and replaces the pane under the
    // open alert.
    QPointer<QMessageBox> alert = pane->resetAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    settle();
    // Carries out the pending deleteLater() deletions, which processEvents() leaves alone when no
    // event loop is running.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pane.isNull());
    EXPECT_TRUE(alert.isNull());
    // An alert that vanishes with its pane is no consent, so the usage stays.
    EXPECT_FALSE(world.memory->isEmpty());
}

TEST_F(UsagePaneTest, AMostUsedEmojiIsDrawnInColour) {
    test::UsagePaneWorld world;
    const auto &tears = world.emojis[0];
    ASSERT_EQ(tears.unicode, "\U0001F602");
    world.history->record(tears, std::nullopt);
    world.memory->record(tears.id, std::nullopt);
    UsageSettingsView pane(world.dependencies());
    pane.resize(560, 700);
    pane.show();
    settle();
    // The glyph is the label whose whole text is the emoji itself.
    QLabel *glyph = nullptr;
    for (auto *label : pane.findChildren<QLabel *>()) {
        if (label->text() == QString::fromStdString(tears.unicode)) {
            glyph = label;
        }
    }
    ASSERT_NE(glyph, nullptr);
    const auto image = glyph->grab().toImage();
    // A monochrome outline font draws grey text only; the colour face is yellow.
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Counts pixels that are fairly opaque, strongly coloured and bright. Grey has a
            // saturation of 0 and never counts, while a yellow such as 255, 204, 0 has saturation
            // 255 and value 255 and does.
            if (pixel.alpha() > 128 && pixel.hsvSaturation() > 120 && pixel.value() > 120) {
                ++coloured;
            }
        }
    }
    // More than 40 pixels are required, so a few tinted ones at the edges do not pass for a colour
    // glyph.
    EXPECT_GT(coloured, 40);
}

TEST_F(UsagePaneTest, ChartBarsAnswerWithTheirDayAndCount) {
    test::UsagePaneWorld world;
    world.history->record(world.emojis[0], std::nullopt);
    UsageSettingsView pane(world.dependencies());
    pane.resize(560, 700);
    pane.setPeriod(UsagePeriod::week);
    const auto &data = pane.chart()->data();
    ASSERT_EQ(data.bars.size(), 7U);
    // Sunday 8 to Saturday 14 March in the United States; Wednesday the 11th is today.
    EXPECT_EQ(data.tooltip(data.bars[3], *world.history, world.formats), "Wednesday, March 11: 1");
    // Thursday the 12th is still to come and has nothing to tell, so its tooltip is empty.
    EXPECT_EQ(data.tooltip(data.bars[4], *world.history, world.formats), "");
    EXPECT_EQ(pane.chart()->accessibleDescription(),
              "1 inserted, most in Wednesday, March 11 with 1");
}

TEST_F(UsagePaneTest, ScreenshotsWithAYearOfHistory) {
    for (const bool dark : {false, true}) {
        // A new world, window and defaults for each theme, so the first pass leaves nothing behind
        // for the second.
        test::UsagePaneWorld world(20000, 365);
        SettingsNavigation navigation;
        NotificationHub hub;
        InMemoryUserDefaults defaults;
        defaults.set("theme", std::string(dark ? "dark" : "light"));
        SettingsWindow window({navigation, hub, defaults});
        window.setPaneFactory(SettingsDestination::usage, [&world](QWidget *parent) -> QWidget * {
            return new UsageSettingsView(world.dependencies(), parent);
        });
        window.resize(760, 900);
        window.show();
        navigation.requestedDestination.set(SettingsDestination::usage);
        auto *pane = qobject_cast<UsageSettingsView *>(window.currentPane());
        ASSERT_NE(pane, nullptr);
        pane->mostUsedList()->showMore();
        settle();
        test::saveSettingsScreenshot(window, "usage", dark);
        // The same pane goes on to the week view, giving two pictures per theme.
        pane->setPeriod(UsagePeriod::week);
        settle();
        test::saveSettingsScreenshot(window, "usage-week", dark);
    }
}

} // namespace
} // namespace tavlo
