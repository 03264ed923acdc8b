/*
 * Exercises the General pane in both directions: a control that is used must write its key to the
 * defaults, and a key or permission state changed from outside must show in the controls. The
 * window, the pane and the defaults are real objects, while the permission status and the login
 * service are fakes. Time for the tooltip comes from a manual queue, so its delay is tested to the
 * millisecond without waiting. Sections that depend on a choice are checked through their reveal
 * state.
 */
#include "settings/view/general_settings_view.h"

#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "integration/settings/fake_permission_status.h"
#include "integration/settings/settings_test_support.h"
#include "picker_ui/motion_preference.h"
#include "picker_ui/view/emoji_glyph_cache.h"
#include "settings/settings_navigation.h"
#include "settings/view/settings_window.h"
#include "settings/view/skin_tone_example_list_view.h"
#include "support/fake_launch_at_login_service.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "ui_kit/launch_at_login_controller.h"
#include "ui_kit/view/card_picker.h"
#include "ui_kit/view/reveal.h"
#include "ui_kit/view/settings_pane.h"
#include "ui_kit/view/settings_row.h"
#include "ui_kit/view/toggle_switch.h"
#include "ui_kit/view/trigger_character_picker.h"

#include <QLineEdit>

namespace tavlo {
namespace {

using namespace std::chrono_literals;

class GeneralSettingsViewTest : public testing::Test {
protected:
    // No destination is requested here, because the window shows the General pane by itself; the
    // factory therefore has to be in place before show().
    GeneralSettingsViewTest() {
        window.setPaneFactory(SettingsDestination::general, [this](QWidget *parent) {
            return new GeneralSettingsView(
                {defaults, queue, permission, glyphs, &motion, &launchAtLogin, {}}, parent);
        });
        window.show();
    }
    ~GeneralSettingsViewTest() override { window.hide(); }

    // Valid only while the General pane is the current one, as the cast result is dereferenced
    // directly.
    [[nodiscard]] GeneralSettingsView &pane() const {
        return *qobject_cast<GeneralSettingsView *>(window.currentPane());
    }

    // The order of the members carries dependencies: the application before the widgets, the clock
    // before the queue, the login service before its controller, and the window last so that its
    // pane goes first.
    QApplication &application = test::settingsApplication();
    ManualClock clock;
    ManualMainQueue queue{clock};
    InMemoryUserDefaults defaults;
    SettingsNavigation navigation;
    NotificationHub hub;
    test::FakePermissionStatus permission;
    EmojiGlyphCache glyphs{4u * 1024u * 1024u};
    FixedMotionPreference motion{true};
    FakeLaunchAtLoginService launchAtLoginService;
    LaunchAtLoginController launchAtLogin{launchAtLoginService};
    SettingsWindow window{{navigation, hub, defaults}};
};

TEST_F(GeneralSettingsViewTest, TheMenuBarSwitchStoresItsValue) {
    // Nothing is stored yet, so this is the default: the item counts as shown while the key is
    // absent.
    EXPECT_TRUE(pane().menuBarSwitch()->isChecked());
    QTest::mouseClick(pane().menuBarSwitch(), Qt::LeftButton);
    EXPECT_EQ(defaults.boolValue("showMenuBarItem"), false);
    // The opposite direction: a value written from elsewhere has to move the switch without a
    // click.
    defaults.set("showMenuBarItem", true);
    EXPECT_TRUE(pane().menuBarSwitch()->isChecked());
}

TEST_F(GeneralSettingsViewTest, TheTriggerCharacterCardsStoreTheChoice) {
    auto *picker = pane().triggerCharacterPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->cards()->selection(), QStringLiteral("colon"));
    // Cards are identified by words while the defaults hold the character itself, so "semicolon"
    // is stored as ";" and "backslash" as a single backslash.
    Q_EMIT picker->cards()->optionChosen(QStringLiteral("semicolon"));
    EXPECT_EQ(defaults.string("triggerCharacter"), ";");
    Q_EMIT picker->cards()->optionChosen(QStringLiteral("backslash"));
    EXPECT_EQ(defaults.string("triggerCharacter"), "\\");
}

TEST_F(GeneralSettingsViewTest, ACustomTriggerCharacterIsStoredOnlyWhenValid) {
    auto *picker = pane().triggerCharacterPicker();
    Q_EMIT picker->cards()->optionChosen(QStringLiteral("custom"));
    ASSERT_TRUE(picker->isCustomEditorPresented());
    QTest::keyClicks(picker->customField(), QStringLiteral("a"));
    EXPECT_FALSE(picker->useButton()->isEnabled());
    // The refused letter has to go first; otherwise the field would hold "a#" instead of one
    // character.
    picker->customField()->clear();
    QTest::keyClicks(picker->customField(), QStringLiteral("#"));
    ASSERT_TRUE(picker->useButton()->isEnabled());
    // Typing a valid character merely enables the button; this click is what stores it.
    QTest::mouseClick(picker->useButton(), Qt::LeftButton);
    EXPECT_EQ(defaults.string("triggerCharacter"), "#");
}

TEST_F(GeneralSettingsViewTest, TheEmptySearchChoiceSwapsTheFavoritesForItsDescription) {
    auto *menu = pane().emptySearchMenu();
    EXPECT_EQ(menu->currentText(), "Favorites");
    EXPECT_TRUE(pane().favoritesReveal()->isRevealed());
    EXPECT_FALSE(pane().descriptionReveal()->isRevealed());

    // QComboBox emits activated() for a user's choice and not for setCurrentIndex(), so the test
    // sends the signal itself after moving the index.
    menu->setCurrentIndex(2);
    Q_EMIT menu->activated(2);
    EXPECT_EQ(defaults.string("emptySearchBehavior"), "popular");
    EXPECT_FALSE(pane().favoritesReveal()->isRevealed());
    EXPECT_TRUE(pane().descriptionReveal()->isRevealed());
    EXPECT_EQ(pane().descriptionLabel()->text(), "Shows the most popular emojis.");

    // A stored text that is no choice shows no selection and the favorites, and stays stored.
    defaults.set("emptySearchBehavior", std::string("sometimes"));
    // An index of -1 is QComboBox's "no selection".
    EXPECT_EQ(menu->currentIndex(), -1);
    EXPECT_TRUE(pane().favoritesReveal()->isRevealed());
    EXPECT_FALSE(pane().descriptionReveal()->isRevealed());
    EXPECT_EQ(defaults.string("emptySearchBehavior"), "sometimes");
}

TEST_F(GeneralSettingsViewTest, TheCustomSkinToneSwitchAndCardsWriteBothKeys) {
    EXPECT_FALSE(pane().customToneSwitch()->isChecked());
    // With no tone remembered, switching on starts from "mediumDark" and writes it both as the
    // current tone and as the last custom one.
    QTest::mouseClick(pane().customToneSwitch(), Qt::LeftButton);
    EXPECT_EQ(defaults.string("skinTone"), "mediumDark");
    EXPECT_EQ(defaults.string("lastCustomSkinTone"), "mediumDark");
    EXPECT_TRUE(pane().customToneReveal()->isRevealed());
    EXPECT_EQ(pane().tonePicker()->selection(), "mediumDark");

    Q_EMIT pane().tonePicker()->optionChosen(QStringLiteral("light"));
    EXPECT_EQ(defaults.string("skinTone"), "light");
    EXPECT_EQ(defaults.string("lastCustomSkinTone"), "light");
    EXPECT_EQ(pane().customExamples()->displayed(),
              SkinToneExamples::exampleEmoji(SkinTonePreference::light));

    // Switching off sets the current tone to "none" but leaves the last custom one at "light", so
    // the user's choice is not lost.
    QTest::mouseClick(pane().customToneSwitch(), Qt::LeftButton);
    EXPECT_EQ(defaults.string("skinTone"), "none");
    EXPECT_EQ(defaults.string("lastCustomSkinTone"), "light");
    EXPECT_TRUE(pane().defaultToneReveal()->isRevealed());
}

TEST_F(GeneralSettingsViewTest, ThePermissionRowFollowsTheTrustStateAndAsksForAFreshReading) {
    // Showing the pane asks for one reading; the row then follows the property without a further
    // refresh.
    EXPECT_EQ(permission.refreshes, 1);
    EXPECT_EQ(pane().permissionStatus()->text(), "Granted");
    EXPECT_TRUE(pane().openSettingsButton()->isHidden());
    permission.trusted.set(false);
    EXPECT_EQ(pane().permissionStatus()->text(), "Required");
    EXPECT_FALSE(pane().openSettingsButton()->isHidden());
    QTest::mouseClick(pane().openSettingsButton(), Qt::LeftButton);
    EXPECT_EQ(permission.requests, 1);
}

TEST_F(GeneralSettingsViewTest, TheMenuBarTooltipShowsAfterATenthOfASecondAndGoesAtOnce) {
    // The info icon belongs to the row around the switch, so the row is reached through the
    // switch's parent.
    auto *row = qobject_cast<SettingsRow *>(pane().menuBarSwitch()->parentWidget());
    ASSERT_NE(row, nullptr);
    auto *icon = row->infoIcon();
    ASSERT_NE(icon, nullptr);
    auto *settingsPane = pane().findChild<SettingsPane *>();
    ASSERT_NE(settingsPane, nullptr);

    // The event carries the local, scene and global position. Sending it by hand keeps the test
    // independent of the real pointer.
    QEnterEvent enter(QPointF(8, 8), icon->mapToGlobal(QPointF(8, 8)), icon->mapToGlobal(QPointF(8, 8)));
    QApplication::sendEvent(icon, &enter);
    // The boundary lies at 100 ms: nothing at 99, the tooltip one millisecond later.
    queue.advance(99ms);
    EXPECT_EQ(settingsPane->tooltip(), nullptr);
    queue.advance(1ms);
    ASSERT_NE(settingsPane->tooltip(), nullptr);
    EXPECT_TRUE(settingsPane->tooltip()->text().startsWith("You can always show Settings"));
    // Above the icon, centred on it, inside the pane.
    const auto bubble = settingsPane->tooltip()->geometry();
    const QRect anchor(icon->mapTo(settingsPane, QPoint()), icon->size());
    // QRect::bottom() is one less than the lower edge, hence the + 1; the 8 is the gap to the
    // icon. With an icon top of 60 and a bubble 30 high, the lower edge is at 52. With an icon top
    // of 20 there is too little room, so max() gives 38 and the bubble sits at the pane's top, its
    // lower edge at 30.
    EXPECT_EQ(bubble.bottom() + 1 + 8, std::max(anchor.top(), bubble.height() + 8));
    EXPECT_GE(bubble.left(), 0);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(icon, &leave);
    QApplication::processEvents();
    // Either outcome counts as gone: the tooltip may be deleted or just hidden.
    EXPECT_TRUE(settingsPane->tooltip() == nullptr || settingsPane->tooltip()->isHidden());
}

TEST_F(GeneralSettingsViewTest, APointerThatOnlyCrossesTheIconShowsNoTooltip) {
    auto *row = qobject_cast<SettingsRow *>(pane().menuBarSwitch()->parentWidget());
    auto *icon = row->infoIcon();
    auto *settingsPane = pane().findChild<SettingsPane *>();
    QEnterEvent enter(QPointF(8, 8), icon->mapToGlobal(QPointF(8, 8)), icon->mapToGlobal(QPointF(8, 8)));
    QApplication::sendEvent(icon, &enter);
    queue.advance(50ms);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(icon, &leave);
    // Brings the time since the pointer entered to 250 ms, well past the delay, so a timer that
    // leaving had not cancelled would show the tooltip here.
    queue.advance(200ms);
    EXPECT_EQ(settingsPane->tooltip(), nullptr);
}

TEST_F(GeneralSettingsViewTest, WritesScreenshots) {
    defaults.set("skinTone", std::string("medium"));
    for (const bool dark : {false, true}) {
        // No ThemeController runs in this fixture, so the stored value does not restyle the
        // window; the theme is applied separately on the next line.
        defaults.set("theme", std::string(dark ? "dark" : "light"));
        ThemeController::apply(dark ? Theme::dark : Theme::light, {&window});
        // Waits in real time while Qt handles its pending events; the manual queue does not move
        // with it.
        QTest::qWait(50);
        test::saveSettingsScreenshot(window, "general", dark, 1420);
    }
}

} // namespace
} // namespace tavlo
