/*
 * Drives the category hover preview through hover, click and reduce-motion events while a manual
 * queue moves time, so that delays are checked to the millisecond without sleeping. A preview
 * starts 125 ms after entering a button, steps its icon every 220 ms and clears 75 ms after
 * leaving. Tests read the resulting state through value() and compare it with a
 * default-constructed state when nothing should remain.
 */
#include "picker_ui/category_hover_preview.h"

#include <gtest/gtest.h>

#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;
constexpr auto smileys = EmojiCategory::smileysAndPeople;
constexpr auto animals = EmojiCategory::animalsAndNature;
constexpr auto flags = EmojiCategory::flags;

class CategoryHoverPreviewTest : public testing::Test {
protected:
    [[nodiscard]] const CategoryHoverPreviewState &value() const { return preview.value(); }

    // Declaration order matters: the queue is built from the clock and the preview from the queue,
    // so each must exist before the next.
    ManualClock clock;
    ManualMainQueue queue{clock};
    int changes = 0;
    CategoryHoverPreview preview{queue, [this] { ++changes; }};
};

TEST_F(CategoryHoverPreviewTest, PreviewStartsAfterSettlingOnTheSecondIconAndCycles) {
    preview.hoverChanged(true, animals, true);
    // Stops one millisecond short of the 125 ms delay, so the next step pins the exact threshold.
    queue.advance(124ms);
    EXPECT_EQ(value().activeCategory, std::nullopt);
    queue.advance(1ms);
    EXPECT_EQ(value().activeCategory, animals);
    EXPECT_EQ(value().icon(animals), "\U0001F426");
    EXPECT_EQ(value().icon(smileys), "\U0001F600"); // others rest
    queue.advance(220ms);
    EXPECT_EQ(value().iconIndex, 2);
    // Seven more steps from index 2 reach 9, which wraps to 0 in a cycle of nine.
    queue.advance(220ms * 7);
    EXPECT_EQ(value().iconIndex, 0); // nine icons wrap
}

TEST_F(CategoryHoverPreviewTest, FlagsCycleWrapsAfterItsFifthIcon) {
    preview.hoverChanged(true, flags, true);
    // The preview opens at index 1, and three steps bring it to 4, the last of five icons.
    queue.advance(125ms + 220ms * 3);
    EXPECT_EQ(value().iconIndex, 4);
    EXPECT_EQ(value().icon(flags), "\U0001F3F4\u200D\u2620\uFE0F");
    queue.advance(220ms);
    EXPECT_EQ(value().iconIndex, 0);
}

TEST_F(CategoryHoverPreviewTest, QuickPassOverAButtonStartsNothing) {
    preview.hoverChanged(true, animals, true);
    queue.advance(100ms);
    // Leaving at 100 ms cancels the pending start; the following second would expose a leftover
    // timer.
    preview.hoverChanged(false, animals, true);
    queue.advance(1s);
    EXPECT_EQ(value(), CategoryHoverPreviewState{});
}

TEST_F(CategoryHoverPreviewTest, MovingToTheNextButtonSwitchesAtOnce) {
    preview.hoverChanged(true, animals, true);
    queue.advance(125ms);
    preview.hoverChanged(false, animals, true);
    // No time passes between leaving and entering, so the switch skips the 125 ms delay because a
    // preview is already showing.
    preview.hoverChanged(true, smileys, true);
    EXPECT_EQ(value().activeCategory, smileys);
    EXPECT_EQ(value().iconIndex, 1);
    // The button left behind shows its resting icon again, the one at index 0.
    EXPECT_EQ(value().icon(animals), "\U0001F436");
}

TEST_F(CategoryHoverPreviewTest, LeavingClearsAfter75MillisecondsUnlessReentered) {
    preview.hoverChanged(true, animals, true);
    queue.advance(125ms);
    preview.hoverChanged(false, animals, true);
    queue.advance(50ms);
    // Reentry at 50 ms falls inside the 75 ms grace period. The next 100 ms run past the old
    // deadline, proving that the pending clear was dropped.
    preview.hoverChanged(true, animals, true);
    queue.advance(100ms);
    EXPECT_EQ(value().activeCategory, animals);
    preview.hoverChanged(false, animals, true);
    queue.advance(75ms);
    EXPECT_EQ(value(), CategoryHoverPreviewState{});
}

TEST_F(CategoryHoverPreviewTest, ClickStopsTheCycleAndBlocksItsPreviewUntilAnotherCategory) {
    preview.hoverChanged(true, animals, true);
    queue.advance(125ms + 220ms);
    preview.clicked(animals);
    // One step after the start, so the index is 2; a running cycle would step four more times in
    // the next second.
    const auto frozen = value().iconIndex;
    queue.advance(1s);
    EXPECT_EQ(value().iconIndex, frozen);
    EXPECT_EQ(value().activeCategory, animals); // the caption keeps its title

    // Entering another category lifts the block left by the click and previews at once, since
    // animals was still active.
    preview.hoverChanged(true, smileys, true);
    EXPECT_EQ(value().suppressedCategory, std::nullopt);
    EXPECT_EQ(value().activeCategory, smileys);
}

TEST_F(CategoryHoverPreviewTest, ClickBeforeSettlingStartsNoPreview) {
    preview.hoverChanged(true, animals, true);
    queue.advance(60ms);
    preview.clicked(animals);
    queue.advance(1s);
    EXPECT_EQ(value().activeCategory, std::nullopt);
}

TEST_F(CategoryHoverPreviewTest, UnavailableCategoryClearsEverything) {
    preview.hoverChanged(true, animals, true);
    queue.advance(125ms);
    // The false argument marks symbols as unavailable, and the running animals preview is cleared
    // without waiting 75 ms.
    preview.hoverChanged(true, EmojiCategory::symbols, false);
    EXPECT_EQ(value(), CategoryHoverPreviewState{});
}

TEST_F(CategoryHoverPreviewTest, ReduceMotionShowsTheCaptionButNeverChangesTheIcon) {
    preview.setReduceMotion(true);
    preview.hoverChanged(true, animals, true);
    queue.advance(125ms);
    EXPECT_EQ(value().activeCategory, animals);
    // Long enough for nine steps of 220 ms, which would wrap a nine-icon cycle from 1 back to 1,
    // not to the resting icon expected here.
    queue.advance(2s);
    EXPECT_EQ(value().icon(animals), "\U0001F436");
}

TEST(CategoryIconCycle, HasNineIconsPerCategoryAndFiveFlags) {
    for (const auto category : kAllEmojiCategories) {
        EXPECT_EQ(categoryIconCycle(category).size(), category == flags ? 5u : 9u);
    }
}

} // namespace
} // namespace tavlo
