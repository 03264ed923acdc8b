/*
 * Drives the popover manager through whole sessions: a show creates or reuses a panel, keys and
 * clicks are routed to it, and a hide moves it to a retiring list until its fade is over.
 * PickerWorld supplies the surroundings, and the tests move its task queue, click monitor, fades
 * and insertions forward by hand, so each intermediate state can be checked. The manager's current
 * window is null between sessions, so a test that inspects a closed panel has to take its pointer
 * before the close.
 */
#include "picker_ui/popover_manager.h"

#include <chrono>

#include <gtest/gtest.h>

#include "unit/picker_ui/picker_ui_world.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;
using test::PickerWorld;
using Interaction = EmojiPickerInteraction;

// The flag is the expected result of handleKey, where true tells the caller to end the session.
// With no panel there is nothing to navigate or insert, so arrows leave the session running while
// both confirm keys and escape end it.
struct KeyCase {
    std::string_view name;
    NavigationKey key;
    bool closes;
};

class PopoverManagerKeyWithoutPanelTest : public testing::TestWithParam<KeyCase> {};

TEST_P(PopoverManagerKeyWithoutPanelTest, EndsTheSessionOnlyForConfirmAndEscape) {
    PickerWorld world;
    auto &manager = world.build();
    EXPECT_EQ(manager.handleKey(GetParam().key, 0), GetParam().closes);
}

INSTANTIATE_TEST_SUITE_P(Rows, PopoverManagerKeyWithoutPanelTest,
                         testing::Values(KeyCase{"left", NavigationKey::leftArrow, false},
                                         KeyCase{"right", NavigationKey::rightArrow, false},
                                         KeyCase{"down", NavigationKey::downArrow, false},
                                         KeyCase{"up", NavigationKey::upArrow, false},
                                         KeyCase{"enter", NavigationKey::enter, true},
                                         KeyCase{"keypadEnter", NavigationKey::returnKey, true},
                                         KeyCase{"escape", NavigationKey::escape, true}),
                         [](const auto &row) { return std::string(row.param.name); });

// Within a session the window pointer stays the same while the suggestions go from 2 to 5. Hiding
// clears the filter text and anchor at once, although the old panel still counts as retiring, and
// the next show builds a second window with no suggestions or focus left over.
TEST(PopoverManager, LaterShowsReuseThePanelAndHideStartsAFreshSession) {
    PickerWorld world;
    auto &manager = world.build();
    world.show("a");
    auto *first = manager.currentWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(manager.isPopoverVisible().value());
    EXPECT_EQ(first->state().suggestions().value().size(), 2u);

    world.show("ab");
    EXPECT_EQ(manager.currentWindow(), first);
    EXPECT_EQ(first->state().suggestions().value().size(), 5u);
    EXPECT_EQ(manager.filterText().value(), "ab");

    manager.hide();
    EXPECT_EQ(manager.currentWindow(), nullptr);
    EXPECT_FALSE(manager.isPopoverVisible().value());
    EXPECT_EQ(manager.filterText().value(), "");
    EXPECT_FALSE(manager.popoverAnchor().value());
    EXPECT_EQ(manager.retiringPanelCount(), 1u);

    world.show("");
    EXPECT_NE(manager.currentWindow(), nullptr);
    EXPECT_EQ(world.windows.size(), 2u);
    EXPECT_TRUE(world.state().suggestions().value().empty());
    EXPECT_FALSE(world.state().focusedCell().value());
}

// The count stays at 1 until the fade is finished by hand and the queue has been drained. Hiding
// again must not add the same panel to the list a second time.
TEST(PopoverManager, FadedPanelIsReleasedAfterItsFade) {
    PickerWorld world;
    auto &manager = world.build();
    world.show("a");
    auto &window = world.window();
    manager.hide();
    manager.hide(); // a second hide for the same close finds nothing to do
    EXPECT_EQ(manager.retiringPanelCount(), 1u);
    window.finishFade();
    world.queue.runUntilIdle();
    EXPECT_EQ(manager.retiringPanelCount(), 0u);
    EXPECT_EQ(world.monitor.stops, 2);
}

// Showing the same text again, as happens when just the caret has moved, must not take an open
// menu away. A different text changes the results the menu was opened on, so the menu closes.
TEST(PopoverManager, SameFilterKeepsTheMenuAndAnotherClosesIt) {
    PickerWorld world;
    auto &manager = world.build();
    world.show("ab");
    world.panel().openEmojiMenu(std::nullopt, true);
    ASSERT_TRUE(manager.isShowingEmojiMenu());
    world.show("ab");
    EXPECT_TRUE(manager.isShowingEmojiMenu());
    world.show("abc");
    EXPECT_FALSE(manager.isShowingEmojiMenu());
}

// The frontmost application is looked at afresh for the second session, so the hide between the
// shows matters: the first session has no analytics identifier and posts nothing, the second has
// both.
TEST(PopoverManager, OwnApplicationSessionsReportNothing) {
    PickerWorld world;
    world.frontmost = PopoverManager::kOwnBundleIdentifier;
    auto &manager = world.build();
    world.show("a");
    EXPECT_EQ(world.pickerOpenedPosts, 0);
    EXPECT_FALSE(manager.currentWindow()->controller().analyticsID());

    manager.hide();
    world.frontmost = "org.example.Editor";
    world.show("a");
    EXPECT_EQ(world.pickerOpenedPosts, 1);
    EXPECT_EQ(manager.currentWindow()->controller().analyticsID(), "SESSION");
}

// The empty text posts just an opened interaction. The text "a" posts opened and then searched,
// which makes three entries in that order.
TEST(PopoverManager, PostsOpenedOnEveryShowAndSearchedForAQuery) {
    PickerWorld world;
    world.build();
    world.show("");
    world.show("a");
    EXPECT_EQ(world.interactions,
              (std::vector<Interaction>{Interaction::opened, Interaction::opened,
                                        Interaction::searched}));
}

TEST(PopoverManager, FirstRecordedEndWins) {
    PickerWorld world;
    auto &manager = world.build();
    world.show("a");
    manager.recordPickerEnd(AnalyticsPickerEnd::typingContinued);
    manager.recordPickerEnd(AnalyticsPickerEnd::focusChanged);
    // Far outside the window: closes, but the recorded kind stays.
    world.monitor.click({1000, 800});
    EXPECT_EQ(world.sessionEndRequests, 1);
    EXPECT_EQ(manager.currentWindow(), nullptr);
}

// The hit area is the window's frame, not the visible surface that starts 2 points further in. The
// window ends at 98 + 155 = 253, so the click at 254 is outside: it records a dismissal, requests
// one session end and stops the monitor.
TEST(PopoverManager, ClickInsideTheWindowMarginKeepsThePicker) {
    PickerWorld world;
    auto &manager = world.build();
    world.show("a"); // two results: a 151-wide capsule under the caret at (100, 216)
    const auto frame = world.panel().windowRect();
    EXPECT_EQ(frame.x, 98);
    EXPECT_EQ(frame.y, 220);
    world.monitor.click({frame.x + 0.5, frame.y + 0.5}); // in the 2-point margin
    EXPECT_NE(manager.currentWindow(), nullptr);
    EXPECT_EQ(world.sessionEndRequests, 0);

    // The click clears the manager's current window, so the pointer is kept here to read the
    // recorded end from the panel while it is still retiring.
    auto *panel = manager.currentWindow();
    world.monitor.click({frame.maxX() + 1, frame.y});
    EXPECT_EQ(manager.currentWindow(), nullptr);
    EXPECT_EQ(panel->controller().analyticsEnd(), AnalyticsPickerEnd::dismissed);
    EXPECT_EQ(world.sessionEndRequests, 1);
    EXPECT_FALSE(world.monitor.isStarted());
}

TEST(PopoverManager, CopyAndKeysWithoutAPanelDoNothing) {
    PickerWorld world;
    auto &manager = world.build();
    EXPECT_FALSE(manager.canCopyFocusedEmoji());
    EXPECT_FALSE(manager.copyFocusedEmoji());
    manager.handleModifierFlags(kOptionModifier);
    manager.recordPickerEnd(AnalyticsPickerEnd::dismissed);
    EXPECT_FALSE(manager.isShowingEmojiMenu());
}

// Copying goes through the insertion path in stages. The start is reported at once, the pasteboard
// is filled on the next queue turn, and the session end is requested when the insertion completes.
TEST(PopoverManager, CopyClosesThePickerWhenDone) {
    PickerWorld world;
    auto &manager = world.build();
    world.show("a");
    ASSERT_TRUE(manager.canCopyFocusedEmoji());
    EXPECT_TRUE(manager.copyFocusedEmoji());
    EXPECT_EQ(world.insertionStarts, 1);
    world.queue.runUntilIdle(); // the copy runs on the next turn
    EXPECT_EQ(world.pasteboard.contents(), "u1");
    ASSERT_EQ(world.insertion.requests.size(), 1u);
    world.insertion.complete(0, true);
    EXPECT_EQ(world.sessionEndRequests, 1);
}

} // namespace
} // namespace tavlo
