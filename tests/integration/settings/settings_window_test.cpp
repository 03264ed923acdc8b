/*
 * Drives a settings window by clicks, arrow keys, navigation requests, closing and theme changes,
 * and checks the pane shown and the panes reported to analytics. The fixture swaps the panes for
 * labels whose text is the destination's raw value, so a test reads the shown pane from its label.
 * A hub connection gathers the reports in order and a counter counts pane builds. Each test shows
 * the window first, then acts and compares.
 */
#include "settings/view/settings_window.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "integration/settings/settings_test_support.h"
#include "ports/usage_analytics_action.h"
#include "settings/settings_navigation.h"
#include "settings/view/settings_sidebar.h"

namespace tavlo {
namespace {

class SettingsWindowTest : public testing::Test {
protected:
    SettingsWindowTest() {
        analytics_ = hub.usageAnalyticsAction.connect([this](const UsageAnalyticsAction &action) {
            // The action holds a variant; anything but its settings alternative is ignored.
            if (const auto *settings = std::get_if<UsageAnalyticsAction::Settings>(&action.value)) {
                reported.emplace_back(rawValue(settings->pane));
            }
        });
        for (const auto destination : kAllSettingsDestinations) {
            window.setPaneFactory(destination, [destination, this](QWidget *parent) {
                ++built;
                auto *label = new QLabel(QString::fromUtf8(rawValue(destination).data()), parent);
                label->setObjectName(QStringLiteral("pane"));
                return label;
            });
        }
    }
    // Runs before any member is destroyed, so whatever hiding sets off still finds the hub, the
    // connection and the report list alive.
    ~SettingsWindowTest() override { window.hide(); }

    // A missing pane, or one that is not a label, reads as "?", so the comparison fails with a
    // readable value instead of a null dereference.
    [[nodiscard]] std::string paneShown() const {
        auto *label = qobject_cast<QLabel *>(window.currentPane());
        return label != nullptr ? label->text().toStdString() : std::string("?");
    }
    // Item views take mouse events on their viewport, so the click goes there and not to the
    // sidebar itself.
    void click(SettingsDestination destination) {
        auto *sidebar = window.sidebar();
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {},
                          sidebar->rowRect(destination).center());
    }

    // Made before any widget.
    QApplication &application = test::settingsApplication();
    SettingsNavigation navigation;
    NotificationHub hub;
    InMemoryUserDefaults defaults;
    SettingsWindow window{{navigation, hub, defaults}};
    std::vector<std::string> reported;
    int built = 0;

private:
    // Declared last and so destroyed first, before the list its callback writes to.
    Connection analytics_;
};

TEST_F(SettingsWindowTest, OpensOnGeneralAtItsSizeAndNamesThePane) {
    window.show();
    EXPECT_EQ(window.size(), QSize(740, 540));
    EXPECT_EQ(paneShown(), "general");
    EXPECT_EQ(window.accessibleName(), "General");
    EXPECT_EQ(window.sidebar()->objectName(), "SettingsSidebar");
    EXPECT_EQ(window.sidebar()->accessibleName(), "Settings");
    EXPECT_EQ(reported, std::vector<std::string>{"general"});
    EXPECT_EQ(window.sidebar()->model()->rowCount(), 6);
}

TEST_F(SettingsWindowTest, ClickingTheSidebarSwitchesThePaneAndReportsIt) {
    window.show();
    click(SettingsDestination::appearance);
    EXPECT_EQ(paneShown(), "appearance");
    EXPECT_EQ(window.accessibleName(), "Appearance");
    // Clicking the row already selected must add no report: three clicks after opening leave three
    // entries, the first of them from opening itself.
    click(SettingsDestination::appearance);
    click(SettingsDestination::about);
    EXPECT_EQ(paneShown(), "about");
    EXPECT_EQ(reported, (std::vector<std::string>{"general", "appearance", "about"}));
}

TEST_F(SettingsWindowTest, ArrowKeysMoveThroughThePanes) {
    window.show();
    window.sidebar()->setFocus();
    QTest::keyClick(window.sidebar(), Qt::Key_Down);
    EXPECT_EQ(paneShown(), "search");
    QTest::keyClick(window.sidebar(), Qt::Key_Down);
    EXPECT_EQ(paneShown(), "appearance");
    QTest::keyClick(window.sidebar(), Qt::Key_Up);
    EXPECT_EQ(paneShown(), "search");
    // Returning to a pane reports it again, so search appears twice.
    EXPECT_EQ(reported, (std::vector<std::string>{"general", "search", "appearance", "search"}));
}

TEST_F(SettingsWindowTest, ARequestWhileOpenSwitchesAtOnceAndIsEmptied) {
    window.show();
    navigation.requestedDestination.set(SettingsDestination::exclusions);
    EXPECT_EQ(paneShown(), "exclusions");
    EXPECT_EQ(window.sidebar()->selectedDestination(), SettingsDestination::exclusions);
    EXPECT_EQ(navigation.requestedDestination.value(), std::nullopt);
}

TEST_F(SettingsWindowTest, ClosingReturnsToGeneralAndARequestWhileClosedOpensItsPane) {
    window.show();
    click(SettingsDestination::usage);
    window.close();
    EXPECT_FALSE(window.isVisible());
    window.show();
    EXPECT_EQ(paneShown(), "general");
    window.close();

    // With the window closed the request stays pending; the next showing takes it and goes
    // straight to search, with no further general report before it.
    navigation.requestedDestination.set(SettingsDestination::search);
    EXPECT_EQ(navigation.requestedDestination.value(), SettingsDestination::search);
    window.show();
    EXPECT_EQ(paneShown(), "search");
    EXPECT_EQ(window.sidebar()->selectedDestination(), SettingsDestination::search);
    EXPECT_EQ(navigation.requestedDestination.value(), std::nullopt);
    EXPECT_EQ(reported,
              (std::vector<std::string>{"general", "usage", "general", "search"}));
}

TEST_F(SettingsWindowTest, EachShowingBuildsThePaneAnew) {
    window.show();
    // Read after the first showing, so that only the build of the second one is counted.
    const int first = built;
    window.close();
    window.show();
    EXPECT_EQ(built, first + 1);
}

TEST_F(SettingsWindowTest, FollowsTheThemeWhileOpen) {
    window.show();
    ThemeController controller(defaults, [this] {
        return std::vector<ThemedWindow *>{&window};
    });
    controller.start();
    defaults.set("theme", std::string("dark"));
    EXPECT_EQ(window.appearance(), WindowAppearance::dark);
    defaults.set("theme", std::string("light"));
    EXPECT_EQ(window.appearance(), WindowAppearance::light);
    EXPECT_TRUE(window.hasThemedMarker());
}

} // namespace
} // namespace tavlo
