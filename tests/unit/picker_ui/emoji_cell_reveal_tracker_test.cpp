/*
 * Checks which emoji may play an entrance animation: one among the first five listed, not yet
 * claimed, and with reduced motion off.
 */
#include "picker_ui/emoji_cell_reveal_tracker.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

TEST(EmojiCellRevealTracker, OnlyTheFirstFiveEmojiPlayTheirEntranceAndOnlyOnce) {
    EmojiCellRevealTracker tracker({"a", "b", "c", "d", "e", "f"});
    EXPECT_TRUE(tracker.claim("a", false));
    EXPECT_TRUE(tracker.claim("e", false));
    EXPECT_FALSE(tracker.claim("f", false)); // sixth: just appears
    EXPECT_FALSE(tracker.claim("a", false)); // listed anew: already claimed
    // The refused sixth emoji is not recorded as claimed.
    EXPECT_EQ(tracker.claimedEmojiIDs(), (std::set<std::string>{"a", "e"}));
}

TEST(EmojiCellRevealTracker, ReducedMotionClaimsWithoutAnimating) {
    EmojiCellRevealTracker tracker({"a", "b", "c"});
    // The claim is recorded although the answer is no, so the entrance counts as used up.
    EXPECT_FALSE(tracker.claim("a", true));
    EXPECT_FALSE(tracker.claim("b", true));
    EXPECT_EQ(tracker.claimedEmojiIDs(), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(tracker.initialEmojiIDs().size(), 3u);
}

} // namespace
} // namespace tavlo
