/*
 * Follows one popover panel from its first placement to its fade, through keys, modifier chords,
 * mouse events, width changes and the morph between strip and browser. The logical state changes
 * as soon as input arrives, while the presentation and the window frame catch up in steps on a
 * queue that the tests advance by hand. Many checks therefore come in pairs, one before the queue
 * moves and one after. Window frames here have a top-left origin and include a 2-point margin
 * around the surface. A true result from handleKey means that the caller should end the session.
 */
#include "picker_ui/popover_panel.h"

#include <chrono>

#include <gtest/gtest.h>

#include "unit/picker_ui/picker_ui_printers.h"
#include "unit/picker_ui/picker_ui_world.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;
using test::emojiID;
using test::field;
using test::PickerWorld;
using Cell = EmojiPickerState::Cell;
using Interaction = EmojiPickerInteraction;
using Type = PanelMouseEvent::Type;

// Both modifiers must be down together to open the menu by keyboard, and it stays open while they
// are held.
constexpr ModifierFlags kChord = kOptionModifier | kCommandModifier;

struct WidthCase {
    std::string_view name;
    std::size_t suggestions;
    double width;
};

class PopoverPanelCapsuleWidthTest : public testing::TestWithParam<WidthCase> {};

TEST_P(PopoverPanelCapsuleWidthTest, GrowsWithTheSuggestionsUpTo270) {
    EXPECT_EQ(PopoverPanel::capsuleWidth(GetParam().suggestions), GetParam().width);
}

// From one suggestion on, the width is 51 + 50 per suggestion, up to 270: two give 151, four give
// 251, and five would give 301 but are cut to 270. No suggestions is a case of its own at 161,
// wider than one or two suggestions need.
INSTANTIATE_TEST_SUITE_P(Rows, PopoverPanelCapsuleWidthTest,
                         testing::Values(WidthCase{"none", 0, 161}, WidthCase{"one", 1, 101},
                                         WidthCase{"two", 2, 151}, WidthCase{"three", 3, 201},
                                         WidthCase{"four", 4, 251}, WidthCase{"five", 5, 270},
                                         WidthCase{"thirtyOne", 31, 270}),
                         [](const auto &row) { return std::string(row.param.name); });

class PopoverPanelTest : public testing::Test {
protected:
    // The world has to be declared before the manager reference, because members are initialised
    // in declaration order and the reference comes from calling build on it.
    PickerWorld world;
    PopoverManager &manager = world.build();
};

// The surface's top is 200 + 16 + 6 = 222, so the window with its margin starts at 220. The
// placement is logged when it differs from the last one, so new text of equal width adds no event,
// while a caret at 400 adds a second one at 422.
TEST_F(PopoverPanelTest, ShowsBelowTheCaretAndLogsThePlacementOnce) {
    world.show("a");
    auto &window = world.window();
    EXPECT_TRUE(window.onScreen);
    EXPECT_EQ(window.calls.front(), "animateIn");
    // 151 wide below the caret at top-left (100, 200, 2, 16); 2 points of margin.
    EXPECT_EQ(window.frame, (ScreenRect{98, 220, 155, 100}));
    EXPECT_EQ(world.state().placementSide().value(), PickerPlacementSide::below);

    world.show("b"); // another query of the same width: the same placement
    world.show("b", PickerWorld::caret(100, 200));
    auto events = world.events("popover.place");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(field(events[0], "side"), "below");
    EXPECT_EQ(field(events[0], "frame"), "100,222 151\u00D796");
    EXPECT_EQ(field(events[0], "display"), "0");
    EXPECT_EQ(field(events[0], "requested"), "151\u00D796");

    world.show("b", PickerWorld::caret(100, 400)); // the caret moved to another line
    events = world.events("popover.place");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(field(events[1], "frame"), "100,422 151\u00D796");
}

// Below this caret the surface would have to reach 850 + 16 + 6 + 96 = 968. It goes above instead,
// ending at 844, and the window's margin takes its bottom edge to 846.
TEST_F(PopoverPanelTest, ShowsAboveTheCaretNearTheBottomEdge) {
    world.show("a", PickerWorld::caret(100, 850));
    EXPECT_EQ(world.state().placementSide().value(), PickerPlacementSide::above);
    EXPECT_EQ(field(world.events("popover.place").at(0), "side"), "above");
    // The surface's bottom 6 points above the caret's top (850).
    const auto frame = world.panel().windowRect();
    EXPECT_EQ(frame.maxY(), 850 - 6 + 2);
}

// Five suggestions alone would give 270. With an update on offer the requested width is 394, so
// the offer can push the surface past the usual limit.
TEST_F(PopoverPanelTest, UpdateOfferWidensTheSurface) {
    world.updateOffer.setAvailableVersion([] { return std::string("2.0"); });
    world.show("ab");
    EXPECT_EQ(field(world.events("popover.place").at(0), "requested"), "394\u00D796");
    EXPECT_EQ(world.panel().pickerFrame().width, 394);
}

// Without a display there is no frame to compute, so the window is neither placed nor put on
// screen, and a separate event records why. The manager still reports the popover as visible,
// since that value follows the session and not the window.
TEST_F(PopoverPanelTest, NoScreensShowNothing) {
    world.screens.list.clear();
    world.show("a");
    EXPECT_FALSE(world.window().onScreen);
    EXPECT_TRUE(world.window().frames.empty());
    EXPECT_EQ(world.events("popover.noScreens").size(), 1u);
    EXPECT_TRUE(world.events("popover.place").empty());
    EXPECT_TRUE(manager.isPopoverVisible().value());
}

// The null rectangle has no caret side, so the log names the fallback in place of above or below.
TEST_F(PopoverPanelTest, FallbackAnchorIsLoggedAsFallback) {
    world.show("a", TriggerAnchor{ScreenRect::null(), TriggerAnchor::Source::displayFallback});
    EXPECT_EQ(field(world.events("popover.place").at(0), "side"), "fallback");
}

// The key returns false because the insertion is still under way and ending the session now would
// cut it short. The end is requested, and the panel dropped, once the insertion completes.
TEST_F(PopoverPanelTest, ReturnInsertsTheFocusedEmojiAndLeavesTheSessionRunning) {
    world.show("ab");
    EXPECT_FALSE(manager.handleKey(NavigationKey::enter, 0));
    EXPECT_EQ(world.insertionStarts, 1);
    ASSERT_EQ(world.insertion.requests.size(), 1u);
    EXPECT_EQ(world.insertion.requests[0].emojiID, emojiID(1));
    world.insertion.complete(0, true);
    EXPECT_EQ(world.sessionEndRequests, 1);
    EXPECT_EQ(world.insertionFailures, 0);
    EXPECT_EQ(manager.currentWindow(), nullptr);
}

TEST_F(PopoverPanelTest, AFailedInsertionIsReportedBeforeTheSessionEnds) {
    world.show("ab");
    EXPECT_FALSE(manager.handleKey(NavigationKey::enter, 0));
    world.insertion.complete(0, false);
    EXPECT_EQ(world.insertionFailures, 1);
    EXPECT_EQ(world.sessionEndRequests, 1);
}

// With no matching emoji there is no insertion to wait for, so the key returns true and the caller
// ends the session itself.
TEST_F(PopoverPanelTest, ReturnWithoutResultsEndsTheSession) {
    world.show("zzz");
    EXPECT_TRUE(manager.handleKey(NavigationKey::returnKey, 0));
    EXPECT_TRUE(world.insertion.requests.empty());
    EXPECT_EQ(world.insertionStarts, 0);
}

// The modifier reaches the manager twice, as a flags change and with the key. A completed
// insertion then leaves the panel up and posts keptOpen last, where a plain return would have
// closed it.
TEST_F(PopoverPanelTest, ShiftReturnKeepsThePickerOpen) {
    world.show("ab");
    manager.handleModifierFlags(kShiftModifier);
    EXPECT_FALSE(manager.handleKey(NavigationKey::enter, kShiftModifier));
    world.insertion.complete(0, true);
    EXPECT_NE(manager.currentWindow(), nullptr);
    EXPECT_EQ(world.interactions.back(), Interaction::keptOpen);
}

// Escape has two levels. In the strip it ends the session, as here; in the expanded browser it
// returns false and goes back to the strip. The panel pointer is taken first because the manager
// lets go of it during the call.
TEST_F(PopoverPanelTest, EscapeInTheStripDismissesAndEndsTheSession) {
    world.show("ab");
    auto *panel = manager.currentWindow();
    EXPECT_TRUE(manager.handleKey(NavigationKey::escape, 0));
    EXPECT_EQ(world.sessionEndRequests, 1);
    EXPECT_TRUE(panel->isHiding());
    EXPECT_EQ(manager.currentWindow(), nullptr);
    EXPECT_EQ(panel->controller().analyticsEnd(), AnalyticsPickerEnd::dismissed);
    EXPECT_TRUE(panel->controller().hasEnded());
}

// Focus starts on the first emoji and goes 2, 3, 2. Up has nowhere to go in a single strip, so it
// changes no focus and posts nothing, which leaves three interactions for four keys.
TEST_F(PopoverPanelTest, ArrowsMoveTheFocusAndPostMovedSelection) {
    world.show("ab");
    EXPECT_FALSE(manager.handleKey(NavigationKey::rightArrow, 0));
    EXPECT_FALSE(manager.handleKey(NavigationKey::rightArrow, 0));
    EXPECT_FALSE(manager.handleKey(NavigationKey::leftArrow, 0));
    EXPECT_FALSE(manager.handleKey(NavigationKey::upArrow, 0));
    EXPECT_EQ(world.state().focusedCell().value(), (Cell{std::nullopt, emojiID(2)}));
    EXPECT_EQ(std::count(world.interactions.begin(), world.interactions.end(),
                         Interaction::movedSelection),
              3);
}

// The state expands at once, the presentation on the next queue turn, and the morph ends within
// 200 ms. The window grows to 308 + 4 by 350 + 4 before any animation step, so the browser has
// room to grow into. On the way back it ends at the strip's 270 + 4 by 96 + 4.
TEST_F(PopoverPanelTest, DownExpandsWithAMorphAndEscapeCollapses) {
    world.show("ab");
    auto &panel = world.panel();
    auto &window = world.window();
    EXPECT_FALSE(manager.handleKey(NavigationKey::downArrow, 0));
    EXPECT_TRUE(panel.isMorphing());
    EXPECT_TRUE(world.state().isExpanded().value());
    EXPECT_FALSE(panel.presentation().isExpanded().value());
    // At once the window covers the strip and the browser below the caret.
    EXPECT_EQ(window.frame, (ScreenRect{98, 220, 312, 354}));
    EXPECT_EQ(world.interactions.back(), Interaction::expanded);

    world.queue.advance(0ms);
    EXPECT_TRUE(panel.presentation().isExpanded().value());
    world.queue.advance(200ms);
    EXPECT_FALSE(panel.isMorphing());
    EXPECT_EQ(window.frame, (ScreenRect{98, 220, 312, 354}));

    EXPECT_FALSE(manager.handleKey(NavigationKey::downArrow, 0)); // a row down now
    EXPECT_FALSE(manager.handleKey(NavigationKey::escape, 0));
    EXPECT_FALSE(world.state().isExpanded().value());
    world.queue.advance(150ms);
    EXPECT_FALSE(panel.presentation().isExpanded().value());
    EXPECT_EQ(window.frame, (ScreenRect{98, 220, 274, 100}));
}

// Each morph has its own generation number, and a new one makes the queued steps of the last one
// void. Escape arrives when the expansion is partly done; the full second lets any leftover step
// run, and none may set the presentation back to expanded.
TEST_F(PopoverPanelTest, EscapeDuringTheExpandMorphCancelsItsSteps) {
    world.show("ab");
    auto &panel = world.panel();
    EXPECT_FALSE(manager.handleKey(NavigationKey::downArrow, 0));
    const auto expandGeneration = panel.morphGeneration();
    world.queue.advance(0ms);
    EXPECT_FALSE(manager.handleKey(NavigationKey::escape, 0));
    EXPECT_GT(panel.morphGeneration(), expandGeneration);
    world.queue.advance(1s);
    EXPECT_FALSE(panel.isMorphing());
    EXPECT_FALSE(panel.presentation().isExpanded().value());
}

// Reduced motion is set before the show because it also selects the opening animation. A zero
// advance is then enough to finish the switch that otherwise takes up to 200 ms.
TEST_F(PopoverPanelTest, ReducedMotionSwitchesAtOnce) {
    world.motion.setReducesMotion(true);
    world.show("ab");
    EXPECT_EQ(world.window().calls.front(), "animateIn reduced");
    EXPECT_FALSE(manager.handleKey(NavigationKey::downArrow, 0));
    world.queue.advance(0ms);
    EXPECT_TRUE(world.panel().presentation().isExpanded().value());
    EXPECT_FALSE(world.panel().isMorphing());
}

// A new anchor is stored straight away but not applied during a morph, whose frames were computed
// for the old caret. When the morph ends, the window moves to 300 - 2 = 298.
TEST_F(PopoverPanelTest, CaretMoveDuringAMorphAppliesWhenItEnds) {
    world.show("ab");
    EXPECT_FALSE(manager.handleKey(NavigationKey::downArrow, 0));
    world.show("ab", PickerWorld::caret(300, 200));
    EXPECT_EQ(world.panel().latestAnchor(), PickerWorld::caret(300, 200));
    EXPECT_EQ(world.window().frame.x, 98);
    world.queue.advance(250ms);
    EXPECT_EQ(world.window().frame.x, 298);
}

// When widening, the window gets its final 270 + 4 before the capsule animates. The third show
// comes with no time passed, so it replaces a running animation, and the window shrinks to 151 + 4
// when that one is done.
TEST_F(PopoverPanelTest, StripWidthChangesAnimateBetweenTwoWindowFrames) {
    world.show("a"); // 151
    auto &panel = world.panel();
    auto &window = world.window();
    world.show("ab"); // 270: enlarge at once, animate, then lay out
    EXPECT_TRUE(panel.isResizing());
    EXPECT_EQ(window.frame, (ScreenRect{98, 220, 274, 100}));
    EXPECT_EQ(panel.presentation().capsuleWidth().value(), 270);
    world.show("a"); // back to 151 within the animation: starts from the enlarged extent
    world.queue.advance(160ms);
    EXPECT_FALSE(panel.isResizing());
    EXPECT_EQ(window.frame, (ScreenRect{98, 220, 155, 100}));
}

TEST_F(PopoverPanelTest, ChordOpensTheMenuAndReleasingCommandClosesItWithoutReveal) {
    world.show("ab");
    auto &panel = world.panel();
    manager.handleModifierFlags(kOptionModifier);
    EXPECT_TRUE(world.state().isOptionPressed().value());
    manager.handleModifierFlags(kChord);
    ASSERT_TRUE(manager.isShowingEmojiMenu());
    EXPECT_TRUE(panel.isMenuHeldByChord());
    EXPECT_TRUE(panel.keepsMenuRoom());
    EXPECT_EQ(world.state().emojiMenu().value()->highlightedRow, EmojiMenu::Row::favorite);

    // Command is released while Option is still down. Option alone would normally count as pressed
    // and reveal names, so it is ignored until a flags change without it arrives; after that a new
    // press counts again.
    manager.handleModifierFlags(kOptionModifier);
    EXPECT_FALSE(manager.isShowingEmojiMenu());
    EXPECT_TRUE(panel.ignoresOptionUntilReleased());
    EXPECT_FALSE(world.state().isOptionPressed().value());
    manager.handleModifierFlags(0);
    manager.handleModifierFlags(kOptionModifier);
    EXPECT_TRUE(world.state().isOptionPressed().value());

    // The room is given back after the menu's own fade.
    world.queue.advance(180ms);
    EXPECT_FALSE(panel.keepsMenuRoom());
}

// The extra Shift stops the combination from matching, so testing for Option and Command alone
// would not be enough.
TEST_F(PopoverPanelTest, ChordWithShiftIsNoChord) {
    world.show("ab");
    manager.handleModifierFlags(kChord | kShiftModifier);
    EXPECT_FALSE(manager.isShowingEmojiMenu());
    EXPECT_FALSE(world.panel().isMenuChordDown());
}

// While the menu is open, down and return act on its rows and not on the strip: the focus stays on
// the first emoji, and return chooses the alias row for it. The key still returns false, because
// the session end is requested by the panel itself.
TEST_F(PopoverPanelTest, MenuKeysStayInTheMenuAndAnAliasRequestClosesThePicker) {
    world.show("ab");
    manager.handleModifierFlags(kChord);
    EXPECT_FALSE(manager.handleKey(NavigationKey::downArrow, kChord)); // favorite -> alias
    EXPECT_FALSE(manager.handleKey(NavigationKey::enter, kChord));
    EXPECT_EQ(world.aliasRequests, (std::vector<std::string>{emojiID(1)}));
    EXPECT_EQ(world.sessionEndRequests, 1);
    EXPECT_EQ(manager.currentWindow(), nullptr);
}

// A true result means the event was swallowed and does not reach the content. A press that is
// swallowed must have its release swallowed too, or the content would see a release without a
// press; the right button's release is claimed here while an unrelated left release passes.
TEST_F(PopoverPanelTest, SecondaryClicksOpenSwitchAndCloseTheMenu) {
    world.show("ab");
    auto &panel = world.panel();
    auto &state = world.state();
    EXPECT_FALSE(panel.interceptMouse({Type::rightDown, {20, 20}, 0})); // no cell under pointer

    state.setCellUnderPointer(emojiID(2), std::nullopt, true);
    EXPECT_TRUE(panel.interceptMouse({Type::rightDown, {60, 20}, 0}));
    ASSERT_TRUE(state.isShowingEmojiMenu());
    EXPECT_EQ(state.emojiMenu().value()->cell, (Cell{std::nullopt, emojiID(2)}));
    EXPECT_TRUE(panel.interceptMouse({Type::rightUp, {60, 20}, 0}));
    EXPECT_FALSE(panel.interceptMouse({Type::leftUp, {60, 20}, 0}));

    // The menu's surface is given by hand as x 2 to 272 and y 70 to 190. The point (50, 100) is
    // therefore inside it and (50, 20) outside: scrolling inside passes through, and scrolling
    // outside is swallowed so that the content behind the menu stays put.
    panel.presentation().setMenuSurfaceFrame(LocalFrame{2, 70, 270, 120});
    EXPECT_FALSE(panel.interceptMouse({Type::leftDown, {50, 100}, 0})); // reaches the menu
    EXPECT_TRUE(panel.interceptMouse({Type::rightDown, {50, 100}, 0})); // swallowed
    EXPECT_TRUE(panel.interceptMouse({Type::rightUp, {50, 100}, 0}));
    EXPECT_FALSE(panel.interceptMouse({Type::scrollWheel, {50, 100}, 0}));
    EXPECT_TRUE(panel.interceptMouse({Type::scrollWheel, {50, 20}, 0}));

    // Control-click on another cell moves the menu there.
    state.setCellUnderPointer(emojiID(3), std::nullopt, true);
    EXPECT_TRUE(panel.interceptMouse({Type::leftDown, {110, 20}, kControlModifier}));
    EXPECT_EQ(state.emojiMenu().value()->cell, (Cell{std::nullopt, emojiID(3)}));
    EXPECT_TRUE(panel.interceptMouse({Type::leftUp, {110, 20}, 0}));

    // A right-click on the same cell, and a plain click anywhere else, only close the menu.
    EXPECT_TRUE(panel.interceptMouse({Type::rightDown, {110, 20}, 0}));
    EXPECT_FALSE(state.isShowingEmojiMenu());
    // The press that closed the menu is still held, so drags are swallowed as part of it. Once its
    // release has been swallowed as well, the next drag passes through.
    EXPECT_TRUE(panel.interceptMouse({Type::leftDragged, {120, 20}, 0}));
    EXPECT_TRUE(panel.interceptMouse({Type::rightUp, {120, 20}, 0}));
    EXPECT_FALSE(panel.interceptMouse({Type::leftDragged, {120, 20}, 0}));
}

// Showing the name widens the surface from 151 to 270, and the room is kept for a while after
// release so that the width does not jump. The second press comes 100 ms into that wait and must
// cancel it: 350 ms later, well past the 180 ms that frees the room at the end, it is still kept.
TEST_F(PopoverPanelTest, NameLabelRoomOutlivesAShortGap) {
    world.show("a");
    auto &panel = world.panel();
    world.state().setOptionPressed(true);
    world.queue.advance(150ms);
    ASSERT_TRUE(world.state().isNameRevealed());
    EXPECT_TRUE(panel.keepsNameLabelRoom());
    EXPECT_EQ(panel.pickerFrame().width, 270);

    world.state().setOptionPressed(false);
    world.queue.advance(100ms);
    EXPECT_TRUE(panel.keepsNameLabelRoom());
    world.state().setOptionPressed(true);
    world.queue.advance(150ms);
    world.queue.advance(200ms);
    EXPECT_TRUE(panel.keepsNameLabelRoom());
    world.state().setOptionPressed(false);
    world.queue.advance(180ms);
    EXPECT_FALSE(panel.keepsNameLabelRoom());
}

// The second call finds the panel already hiding and starts no other fade. The five suggestions
// stay until the fade is over, as clearing them earlier would empty the panel while it can still
// be seen.
TEST_F(PopoverPanelTest, HideTwiceFadesOnceAndResetsTheStateAfterTheFade) {
    world.show("ab");
    auto &panel = world.panel();
    auto &window = world.window();
    panel.hide();
    panel.hide();
    EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(), "fadeOut"), 1);
    EXPECT_EQ(panel.state().suggestions().value().size(), 5u);
    window.finishFade();
    EXPECT_TRUE(panel.state().suggestions().value().empty());
}

// Each move sets the arrow at once and restarts a delayed repeat, so ten moves 3 ms apart give ten
// sets and the pause afterwards gives the eleventh. The last move makes twelve, and leaving
// cancels its repeat, so the cursor is not changed after the pointer has gone.
TEST_F(PopoverPanelTest, PointerMovesSetTheArrowAgainOnceSettled) {
    world.show("a");
    auto &panel = world.panel();
    for (int move = 0; move < 10; ++move) {
        panel.pointerMoved();
        world.queue.advance(3ms);
    }
    EXPECT_EQ(world.window().arrowCursorSets, 10);
    world.queue.advance(50ms);
    EXPECT_EQ(world.window().arrowCursorSets, 11);
    panel.pointerMoved();
    panel.pointerExited();
    world.queue.advance(100ms);
    EXPECT_EQ(world.window().arrowCursorSets, 12);
}

} // namespace
} // namespace tavlo

namespace tavlo {
namespace {

// Counts just the expanded-browser feature among the actions sent through the hub. The key changes
// the state and the morph later changes the presentation, so the clock runs a full second to show
// that the two steps together give one report.
TEST(PopoverPanelAnalytics, ExpandingReportsTheBrowserOnce) {
    test::PickerWorld world;
    auto &manager = world.build();
    int expandedBrowser = 0;
    const auto connection =
        world.hub.usageAnalyticsAction.connect([&](const UsageAnalyticsAction &action) {
            // The action holds one of several kinds, and get_if returns null for the others, so
            // the feature is compared only after that check.
            if (const auto *feature = std::get_if<UsageAnalyticsAction::Feature>(&action.value);
                feature && feature->feature == AnalyticsFeature::expandedBrowser) {
                ++expandedBrowser;
            }
        });
    world.show("ab");
    EXPECT_FALSE(manager.handleKey(NavigationKey::downArrow, 0));
    world.queue.advance(1s);
    EXPECT_EQ(expandedBrowser, 1);
}

} // namespace
} // namespace tavlo
