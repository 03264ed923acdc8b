/*
 * Follows the selected settings pane through opening, sidebar clicks, closing and outside
 * requests. The fixture records the two visible effects, the window titles passed to the callback
 * and the panes reported through the hub, so each test can compare their exact order. Requests
 * arrive through the shared navigation object, and the selection empties them once it has acted on
 * them while shown.
 */
#include "settings/settings_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "foundation/notification_hub.h"
#include "ports/usage_analytics_action.h"
#include "settings/settings_navigation.h"

namespace tavlo {
namespace {

class SettingsSelectionTest : public testing::Test {
protected:
    SettingsSelectionTest() {
        // The constructor body runs after all members are initialised, so the hub and the vector
        // that the callback fills already exist.
        analytics_ = hub.usageAnalyticsAction.connect([this](const UsageAnalyticsAction &action) {
            // The hub's signal can carry other kinds of action; get_if returns null for those and
            // they are not recorded.
            if (const auto *settings = std::get_if<UsageAnalyticsAction::Settings>(&action.value)) {
                reportedPanes.emplace_back(rawValue(settings->pane));
            }
        });
    }

    // The selection is built from the navigation, the hub and a callback that writes to titles, so
    // it has to be declared after all three.
    SettingsNavigation navigation;
    NotificationHub hub;
    std::vector<std::string> titles;
    std::vector<std::string> reportedPanes;
    SettingsSelection selection{navigation, hub,
                                [this](std::string_view title) { titles.emplace_back(title); }};

private:
    // Being the last member, it is destroyed first, while the hub and the recorded panes are still
    // alive.
    Connection analytics_;
};

TEST_F(SettingsSelectionTest, OpeningShowsGeneralAndReportsItOnce) {
    selection.appear();
    EXPECT_EQ(selection.selectedTab().value(), SettingsDestination::general);
    EXPECT_EQ(titles, std::vector<std::string>{"General"});
    EXPECT_EQ(reportedPanes, std::vector<std::string>{"general"});
}

TEST_F(SettingsSelectionTest, EverySidebarChangeUpdatesTheTitleAndReportsThePane) {
    selection.appear();
    selection.select(SettingsDestination::usage);
    selection.select(SettingsDestination::usage); // the sidebar echoing the same row
    selection.select(SettingsDestination::about);
    EXPECT_EQ(titles, (std::vector<std::string>{"General", "Usage", "About"}));
    EXPECT_EQ(reportedPanes, (std::vector<std::string>{"general", "usage", "about"}));
}

TEST_F(SettingsSelectionTest, ClosingReturnsToGeneralWithoutReporting) {
    selection.appear();
    selection.select(SettingsDestination::usage);
    selection.disappear();
    EXPECT_EQ(selection.selectedTab().value(), SettingsDestination::general);
    selection.appear();
    // The second "general" comes from opening again. The reset on closing changes the tab but must
    // not look like a visit.
    EXPECT_EQ(reportedPanes, (std::vector<std::string>{"general", "usage", "general"}));
}

TEST_F(SettingsSelectionTest, ARequestMadeWhileHiddenWaitsForTheNextOpening) {
    navigation.requestedDestination.set(SettingsDestination::search);
    // While hidden, the request is only kept: the tab stays on General and nothing is reported
    // until appear runs.
    EXPECT_EQ(selection.selectedTab().value(), SettingsDestination::general);
    EXPECT_TRUE(reportedPanes.empty());

    selection.appear();
    EXPECT_EQ(selection.selectedTab().value(), SettingsDestination::search);
    EXPECT_EQ(navigation.requestedDestination.value(), std::nullopt);
    EXPECT_EQ(reportedPanes, std::vector<std::string>{"search"});
    // General is never shown in between, so the title goes straight to Search.
    EXPECT_EQ(titles, std::vector<std::string>{"Search"});
}

TEST_F(SettingsSelectionTest, ARequestForGeneralWhileHiddenIsEmptiedOnOpening) {
    navigation.requestedDestination.set(SettingsDestination::general);
    selection.appear();
    EXPECT_EQ(selection.selectedTab().value(), SettingsDestination::general);
    // The request names the tab that is already selected, so no switch takes place, yet it must
    // still be emptied. If it stayed, a later request for General would equal it and notify
    // nobody.
    EXPECT_EQ(navigation.requestedDestination.value(), std::nullopt);
    EXPECT_EQ(reportedPanes, std::vector<std::string>{"general"});
}

TEST_F(SettingsSelectionTest, ARequestWhileShownSwitchesAtOnce) {
    selection.appear();
    selection.select(SettingsDestination::appearance);
    navigation.requestedDestination.set(SettingsDestination::search);
    EXPECT_EQ(selection.selectedTab().value(), SettingsDestination::search);
    // Emptying the request lets the same pane be requested again later.
    EXPECT_EQ(navigation.requestedDestination.value(), std::nullopt);
    EXPECT_EQ(reportedPanes, (std::vector<std::string>{"general", "appearance", "search"}));
}

} // namespace
} // namespace tavlo
