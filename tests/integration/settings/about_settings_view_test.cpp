/*
 * Drives the About pane inside a settings window against a fake update service. The fake stores a
 * new state or download setting first and then fires its signal, which is how a pane that
 * registered through observe() learns that it must read again. The fixture registers a factory for
 * the pane, requests the About destination and shows the window. The tests then change the fake or
 * click a control, and compare labels, enabled states and visibility with what the fake reported.
 */
#include "settings/view/about_settings_view.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "integration/settings/settings_test_support.h"
#include "settings/settings_navigation.h"
#include "settings/settings_services.h"
#include "settings/view/settings_window.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "ui_kit/view/settings_row.h"
#include "ui_kit/view/toggle_switch.h"

namespace tavlo {
namespace {

// Tests set the state; the driver's answer to a download wish is `driverAnswer`.
class FakeUpdateStatus final : public UpdateStatusProviding {
public:
    [[nodiscard]] AboutUpdateRows::State state() const override { return current; }
    [[nodiscard]] bool automaticallyDownloadsUpdates() const override { return downloads; }
    [[nodiscard]] Connection observe(std::function<void()> observer) override {
        return changed.connect(std::move(observer));
    }
    void checkForUpdates() override { ++checks; }
    // The requested value is ignored and the prepared answer stored. Observers are notified even
    // when the answer equals the old value, so a switch that has already flipped can fall back to
    // the reported state.
    void setAutomaticallyDownloadsUpdates(bool) override {
        downloads = driverAnswer;
        changed.notify();
    }
    // The state is replaced before the signal fires, so an observer that calls state() from its
    // callback reads the new one.
    void set(AboutUpdateRows::State state) {
        current = std::move(state);
        changed.notify();
    }

    // Starts as a default-constructed state, which is what the test of a build without a feed
    // relies on.
    AboutUpdateRows::State current;
    bool downloads = false;
    bool driverAnswer = false;
    int checks = 0;
    Signal<> changed;
};

class AboutSettingsViewTest : public testing::Test {
protected:
    // The factory captures the fixture and hands its members to the pane, so it has to be
    // registered before the window is asked to show this destination.
    AboutSettingsViewTest() {
        window.setPaneFactory(SettingsDestination::about, [this](QWidget *parent) {
            return new AboutSettingsView(
                {queue, "2.1", 57, updates, nullptr, nullptr, nullptr, QString(), {}}, parent);
        });
        navigation.requestedDestination.set(SettingsDestination::about);
        window.show();
    }
    ~AboutSettingsViewTest() override { window.hide(); }

    // Looks the pane up on each call instead of keeping a pointer. It may be used only while the
    // window shows the About pane, because the cast gives null for another type.
    [[nodiscard]] AboutSettingsView &pane() const {
        return *qobject_cast<AboutSettingsView *>(window.currentPane());
    }

    // Widgets need an existing QApplication, so this stays the first member. The window stays the
    // last, so that it is destroyed before the services its pane was given.
    QApplication &application = test::settingsApplication();
    ManualClock clock;
    ManualMainQueue queue{clock};
    InMemoryUserDefaults defaults;
    NotificationHub hub;
    SettingsNavigation navigation;
    FakeUpdateStatus updates;
    SettingsWindow window{{navigation, hub, defaults}};
};

TEST_F(AboutSettingsViewTest, ABuildWithoutFeedShowsUpdatesAsUnavailable) {
    EXPECT_EQ(pane().releaseLine()->text(), "2.1 (Build 57)");
    EXPECT_EQ(pane().updateRow()->titleLabel()->text(), "Software updates");
    EXPECT_EQ(pane().updateRow()->subtitleLabel()->text(),
              "Updates are unavailable for this build right now.");
    EXPECT_EQ(pane().updateButton()->text(), "Check for Updates\u2026");
    EXPECT_FALSE(pane().updateButton()->isEnabled());
    EXPECT_TRUE(pane().automaticInstallBlock()->isHidden());
}

TEST_F(AboutSettingsViewTest, AWaitingUpdateCanBeInstalledEvenWhenNoCheckCanStart) {
    updates.set({false, true, false, "2.2"});
    EXPECT_EQ(pane().updateRow()->titleLabel()->text(), "Update available");
    EXPECT_EQ(pane().updateRow()->subtitleLabel()->text(), "Tavlo 2.2 is ready to install.");
    EXPECT_EQ(pane().updateButton()->text(), "Update Now\u2026");
    ASSERT_TRUE(pane().updateButton()->isEnabled());
    // Installing takes the same route as checking: the click ends in checkForUpdates(), which the
    // fake counts.
    QTest::mouseClick(pane().updateButton(), Qt::LeftButton);
    EXPECT_EQ(updates.checks, 1);
}

TEST_F(AboutSettingsViewTest, TheAutomaticInstallSwitchShowsWhatTheDriverReportsBack) {
    updates.set({true, true, true, std::nullopt});
    ASSERT_FALSE(pane().automaticInstallBlock()->isHidden());
    updates.driverAnswer = false;
    // The download setting starts false and the driver answers false, so the switch has to end up
    // off although the user clicked it.
    QTest::mouseClick(pane().automaticInstallSwitch(), Qt::LeftButton);
    EXPECT_FALSE(pane().automaticInstallSwitch()->isChecked());
    updates.driverAnswer = true;
    // The same click with the answer true leaves the switch on, which shows that the reported
    // value decides and not the click itself.
    QTest::mouseClick(pane().automaticInstallSwitch(), Qt::LeftButton);
    EXPECT_TRUE(pane().automaticInstallSwitch()->isChecked());
}

TEST_F(AboutSettingsViewTest, WritesScreenshots) {
    updates.set({true, true, true, std::nullopt});
    for (const bool dark : {false, true}) {
        ThemeController::apply(dark ? Theme::dark : Theme::light, {&window});
        test::saveSettingsScreenshot(window, "about", dark, 700);
    }
}

} // namespace
} // namespace tavlo
