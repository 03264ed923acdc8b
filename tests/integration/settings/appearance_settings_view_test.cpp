/*
 * Checks that the Appearance pane, the stored "theme" value and the window's look stay in step,
 * and that the floating preview appears at the right scroll position. The pane works on in-memory
 * defaults, so a choice can be read back from there and a stored value can be changed under the
 * open pane. A ThemeController takes part only in the test that needs the window to follow a
 * choice. The other tests look at the pane alone or apply a theme directly.
 */
#include "settings/view/appearance_settings_view.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "integration/settings/settings_test_support.h"
#include "picker_ui/motion_preference.h"
#include "picker_ui/view/emoji_glyph_cache.h"
#include "settings/settings_navigation.h"
#include "settings/view/settings_window.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "ui_kit/view/card_picker.h"

namespace tavlo {
namespace {

class AppearanceSettingsViewTest : public testing::Test {
protected:
    AppearanceSettingsViewTest() {
        window.setPaneFactory(SettingsDestination::appearance, [this](QWidget *parent) {
            return new AppearanceSettingsView(defaults, {queue, glyphs, motion}, parent);
        });
        navigation.requestedDestination.set(SettingsDestination::appearance);
        window.show();
    }
    // Hides the window while the defaults, the glyph cache and the motion preference used by the
    // pane still exist.
    ~AppearanceSettingsViewTest() override { window.hide(); }

    [[nodiscard]] AppearanceSettingsView &pane() const {
        return *qobject_cast<AppearanceSettingsView *>(window.currentPane());
    }

    // Comes first because the window below is a widget and needs the application object; the
    // window comes last because its pane refers to the members above it.
    QApplication &application = test::settingsApplication();
    ManualClock clock;
    ManualMainQueue queue{clock};
    InMemoryUserDefaults defaults;
    NotificationHub hub;
    SettingsNavigation navigation;
    EmojiGlyphCache glyphs{4u * 1024u * 1024u};
    FixedMotionPreference motion{true};
    SettingsWindow window{{navigation, hub, defaults}};
};

TEST_F(AppearanceSettingsViewTest, ChoosingAThemeStoresItAndTheWindowFollows) {
    // The controller asks this callback for the windows to theme, so it has to be started before
    // the choice is made below.
    ThemeController controller(defaults, [this] { return std::vector<ThemedWindow *>{&window}; });
    controller.start();
    EXPECT_EQ(pane().themePicker()->selection(), "system");
    // The picker's signal is emitted directly, which tests the storing and the following without
    // depending on where a card lies on screen.
    Q_EMIT pane().themePicker()->optionChosen(QStringLiteral("dark"));
    EXPECT_EQ(defaults.string("theme"), "dark");
    EXPECT_EQ(window.appearance(), WindowAppearance::dark);
    EXPECT_EQ(pane().themePicker()->selection(), "dark");
    Q_EMIT pane().themePicker()->optionChosen(QStringLiteral("system"));
    EXPECT_EQ(defaults.string("theme"), "system");
    // "system" removes the window's own appearance instead of fixing it to light or dark, hence no
    // value here.
    EXPECT_EQ(window.appearance(), std::nullopt);
}

TEST_F(AppearanceSettingsViewTest, AnUnknownStoredThemeShowsAsSystem) {
    // The pane is already open, so this also checks that it rereads the value when the stored text
    // changes.
    defaults.set("theme", std::string("sepia"));
    EXPECT_EQ(pane().themePicker()->selection(), "system");
}

TEST_F(AppearanceSettingsViewTest, ThePickerOptionsAreClosedAndStoreNothing) {
    EXPECT_FALSE(pane().pickerOptions()->isEnabled());
    // Comparing with the earlier value works whether or not the key is present at the start.
    const auto before = defaults.value("theme");
    QTest::mouseClick(pane().pickerOptions(), Qt::LeftButton);
    EXPECT_EQ(defaults.value("theme"), before);
}

TEST_F(AppearanceSettingsViewTest, TheFloatingPreviewShowsOnceThePreviewIsHalfGone) {
    auto *bar = pane().scrollArea()->verticalScrollBar();
    // Without room to scroll, setValue() would be clamped and the positions below could not be
    // reached.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(pane().floatingPreview(), nullptr);
    const int previewHeight = pane().preview()->height();
    // Measured with the bar at 0, so it is also the scroll value that brings the top of the
    // preview to the top edge of the viewport. With a top of 40 and a height of 200, a value of
    // 140 leaves half of the preview in view and 141 leaves less.
    const int previewTop = pane().preview()->mapTo(pane().scrollArea()->viewport(), QPoint()).y();
    bar->setValue(previewTop + previewHeight / 2);
    EXPECT_FALSE(pane().isPreviewScrolledPast()) << "exactly half is still in view";
    bar->setValue(previewTop + previewHeight / 2 + 1);
    EXPECT_TRUE(pane().isPreviewScrolledPast());
    ASSERT_NE(pane().floatingPreview(), nullptr);
    // Only the state is checked after scrolling back; the floating widget, absent before the first
    // crossing, may still exist.
    bar->setValue(0);
    EXPECT_FALSE(pane().isPreviewScrolledPast());
}

TEST_F(AppearanceSettingsViewTest, WritesScreenshots) {
    for (const bool dark : {false, true}) {
        ThemeController::apply(dark ? Theme::dark : Theme::light, {&window});
        test::saveSettingsScreenshot(window, "appearance", dark, 1000);
    }
    // The loop ended with the dark theme, while the picture below is saved as a light one.
    ThemeController::apply(Theme::light, {&window});
    auto *bar = pane().scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    test::saveSettingsScreenshot(window, "appearance-floating-preview", false, 540);
}

} // namespace
} // namespace tavlo
