/*
 * Checks when the menu bar item is shown, given two stored values. Each row writes its values into
 * fresh in-memory defaults and asks isMenuBarItemInserted. The preference can hide the item only
 * once onboarding is complete.
 */
#include "app/menu_bar_item.h"

#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/user_defaults.h"

namespace tavlo {

struct MenuBarItemCase {
    std::string_view name;
    std::optional<DefaultsValue> completedVersion;
    std::optional<DefaultsValue> showMenuBarItem;
    bool inserted;
};
void PrintTo(const MenuBarItemCase &row, std::ostream *out) { *out << row.name; }

class MenuBarItemTest : public testing::TestWithParam<MenuBarItemCase> {};
TEST_P(MenuBarItemTest, FollowsOnboardingThenThePreference) {
    InMemoryUserDefaults defaults;
    // Without a value the key is not written at all, which is a different case from storing 0 or
    // false.
    if (GetParam().completedVersion) {
        defaults.set(kOnboardingCompletedVersionKey, *GetParam().completedVersion);
    }
    if (GetParam().showMenuBarItem) {
        defaults.set(kShowMenuBarItemKey, *GetParam().showMenuBarItem);
    }
    EXPECT_EQ(isMenuBarItemInserted(defaults), GetParam().inserted);
}
// A completed version of 0 counts as not done, so a stored false is ignored; with 1 the same false
// hides the item. The text "no" is not a Boolean and acts like an absent preference.
INSTANTIATE_TEST_SUITE_P(
    Rows, MenuBarItemTest,
    testing::Values(
        MenuBarItemCase{"freshInstall", std::nullopt, std::nullopt, true},
        MenuBarItemCase{"hiddenButOnboardingNeverDone", std::nullopt, false, true},
        MenuBarItemCase{"hiddenDuringOnboarding", std::int64_t{0}, false, true},
        MenuBarItemCase{"hiddenAfterOnboarding", std::int64_t{1}, false, false},
        MenuBarItemCase{"absentAfterOnboardingShows", std::int64_t{3}, std::nullopt, true},
        MenuBarItemCase{"unreadablePreferenceShows", std::int64_t{1}, std::string("no"), true}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace tavlo
