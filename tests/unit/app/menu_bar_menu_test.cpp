/*
 * Checks which items the menu bar menu lists, in what order and which are enabled, and how the
 * monitor tracks the frontmost application. menuBarMenuItems builds the list from a state, two
 * flags for update checks and feedback, and the program's name. The table compares titles only,
 * starting from readyState() with one aspect changed per row, while the single tests look at
 * actions and flags. The monitor test drives a signal by hand and changes the application that the
 * monitor reads.
 */
#include "app/menu_bar_menu.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

// The second member is the name shown in the toggle, as in "Disable in Mail"; the first is the
// identifier without which the toggle is left out.
MenuBarApplication mail() { return {"org.gnome.Evolution", "Mail", false, std::nullopt}; }

MenuBarMenuState readyState() {
    MenuBarMenuState state;
    state.phase = AppPhase::ready;
    state.isAccessibilityTrusted = true;
    state.currentApplication = mail();
    return state;
}

// Flattens a menu for comparison. An item without an action is a separator and becomes "---"; the
// session notice does carry an action, so its title is kept even though it can't be chosen.
std::vector<std::string> titles(const std::vector<MenuBarMenuItem> &items) {
    std::vector<std::string> result;
    for (const auto &item : items) {
        result.push_back(item.action ? item.title : "---");
    }
    return result;
}

struct MenuCase {
    std::string_view name;
    MenuBarMenuState state;
    bool canCheck;
    std::vector<std::string> titles;
};

class MenuBarMenuItemsTest : public testing::TestWithParam<MenuCase> {};

TEST_P(MenuBarMenuItemsTest, ListsItemsInOrder) {
    // The flags for checking and for a feedback client are false in these rows, yet both items are
    // still expected: the flags decide whether an item is enabled, not whether it is listed.
    EXPECT_EQ(titles(menuBarMenuItems(GetParam().state, GetParam().canCheck, false, "Tavlo")),
              GetParam().titles);
}

// Takes the state by value, so an edit changes only the copy that belongs to its row.
MenuBarMenuState with(MenuBarMenuState state, const std::function<void(MenuBarMenuState &)> &edit) {
    edit(state);
    return state;
}

// The toggle needs a trusted, ready program and a frontmost application that has an identifier and
// isn't this process. If one of these fails, it disappears and the separators close up, so no two
// stand side by side. A known update replaces the title of the check item in the same position.
INSTANTIATE_TEST_SUITE_P(
    Rows, MenuBarMenuItemsTest,
    testing::Values(
        MenuCase{"settingUp",
                 with(readyState(), [](auto &s) { s.phase = AppPhase::settingUp; }),
                 false,
                 {"Continue Setup…", "---", "Send Feedback…", "Check for Updates…", "Quit Tavlo"}},
        MenuCase{"ready",
                 readyState(),
                 false,
                 {"Settings…", "Disable in Mail", "---", "Send Feedback…", "Check for Updates…",
                  "Quit Tavlo"}},
        MenuCase{"excludedApplication",
                 with(readyState(), [](auto &s) { s.isCurrentApplicationDisabled = true; }),
                 false,
                 {"Settings…", "Enable in Mail", "---", "Send Feedback…", "Check for Updates…",
                  "Quit Tavlo"}},
        MenuCase{"untrustedHidesTheToggle",
                 with(readyState(), [](auto &s) { s.isAccessibilityTrusted = false; }),
                 false,
                 {"Enable Accessibility…", "---", "Settings…", "---", "Send Feedback…",
                  "Check for Updates…", "Quit Tavlo"}},
        MenuCase{"ownProcessFrontmost",
                 with(readyState(), [](auto &s) { s.currentApplication->isCurrentProcess = true; }),
                 false,
                 {"Settings…", "---", "Send Feedback…", "Check for Updates…", "Quit Tavlo"}},
        MenuCase{
            "noBundleIdentifier",
            with(readyState(), [](auto &s) { s.currentApplication->bundleIdentifier.reset(); }),
            false,
            {"Settings…", "---", "Send Feedback…", "Check for Updates…", "Quit Tavlo"}},
        MenuCase{"waylandNoticeComesFirst",
                 with(readyState(), [](auto &s) { s.sessionNotice = "Wayland session"; }),
                 false,
                 {"Wayland session", "---", "Settings…", "Disable in Mail", "---", "Send Feedback…",
                  "Check for Updates…", "Quit Tavlo"}},
        MenuCase{"waylandNoticeWhileSettingUp",
                 with(readyState(),
                      [](auto &s) {
                          // Setup replaces Settings and the toggle with one item, but the notice
                          // still comes first with a separator of its own.
                          s.phase = AppPhase::settingUp;
                          s.sessionNotice = "Wayland session";
                      }),
                 false,
                 {"Wayland session", "---", "Continue Setup…", "---", "Send Feedback…",
                  "Check for Updates…", "Quit Tavlo"}},
        MenuCase{"updateFound",
                 with(readyState(), [](auto &s) { s.availableUpdateVersion = "2.1"; }),
                 false,
                 {"Settings…", "Disable in Mail", "---", "Send Feedback…", "Update to 2.1…",
                  "Quit Tavlo"}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(MenuBarMenuItems, UpdateItemIsEnabledWhenACheckCanStartOrAReleaseIsKnown) {
    auto state = readyState();
    // Captures state by reference, so calls made after the version is set below see it.
    const auto updateItem = [&](bool canCheck) {
        for (const auto &item : menuBarMenuItems(state, canCheck, false, "Tavlo")) {
            if (item.action == MenuBarAction::updates) {
                return item;
            }
        }
        // Reached only when the menu has no update item.
        return MenuBarMenuItem{};
    };
    EXPECT_FALSE(updateItem(false).isEnabled);
    EXPECT_TRUE(updateItem(true).isEnabled);
    state.availableUpdateVersion = "2.1";
    // No check can start here; the known release alone enables the item.
    EXPECT_TRUE(updateItem(false).isEnabled);
    EXPECT_TRUE(updateItem(false).hasUpdateDot);
}

TEST(MenuBarMenuItems, SessionNoticeIsAStatusLineThatChoosesNothing) {
    auto state = readyState();
    state.sessionNotice = "Wayland session";
    const auto items = menuBarMenuItems(state, true, true, "Tavlo");
    ASSERT_FALSE(items.empty());
    // The notice has an action of its own, which tells it apart from a separator, but it is
    // disabled.
    EXPECT_EQ(items.front().action, MenuBarAction::sessionNotice);
    EXPECT_FALSE(items.front().isEnabled);
}

TEST(MenuBarMenuItems, FeedbackNeedsAFeedbackClient) {
    const auto feedback = [](bool hasClient) {
        // Index 3 fits readyState() only: Settings, the toggle and a separator come first. A
        // notice or an accessibility item would shift it.
        return menuBarMenuItems(readyState(), false, hasClient, "Tavlo")[3];
    };
    EXPECT_EQ(feedback(false).action, MenuBarAction::sendFeedback);
    EXPECT_FALSE(feedback(false).isEnabled);
    EXPECT_TRUE(feedback(true).isEnabled);
}

TEST(MenuBarApplicationMonitor, FollowsActivationsAndLeavesOutThisProgram) {
    // The signal and the application are declared before the monitor because its callbacks hold
    // references to them; locals are destroyed in reverse order, so both outlive it.
    Signal<> activated;
    std::optional<MenuBarApplication> frontmost = mail();
    MenuBarApplicationMonitor monitor(
        [&](std::function<void()> handler) { return activated.connect(std::move(handler)); },
        [&] { return frontmost; });
    // The monitor has a value straight after construction, before any activation.
    EXPECT_EQ(monitor.currentApplication().value(), mail());
    int notifications = 0;
    const auto observer =
        monitor.currentApplication().observe([&](const auto &) { ++notifications; });
    // Changing the source is not enough by itself; the monitor reads it again when the signal
    // fires.
    frontmost->isCurrentProcess = true;
    activated.notify();
    EXPECT_FALSE(monitor.currentApplication().value().has_value());
    // The value stays empty this time, but the observer is called again. The count of 2 comes from
    // the two activations, so observe() itself made no call.
    activated.notify();
    EXPECT_EQ(notifications, 2) << "every refresh notifies";
}

} // namespace
} // namespace tavlo
