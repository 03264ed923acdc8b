#include "platform/linux/atspi/chromium_selection_offsets.h"

#include <gtest/gtest.h>

#include "foundation/text.h"

namespace tavlo {
namespace {

struct ReportedEnd {
    std::int64_t reported;
    std::int64_t selected; // the code-point offset the user's selection ends at
};

// Measured in a Chromium text area holding "a😀b👍️c 🎉🎉 :thumbsup" (19 code points, 25 UTF-16
// units): each selection set in code points, then read back.
TEST(ChromiumSelectionOffsetsTest, ReportedEndsMapBackToTheCodePointsSelected) {
    const auto text = codePoints("a\U0001F600b\U0001F44D\uFE0Fc \U0001F389\U0001F389 :thumbsup");
    const ReportedEnd ends[] = {
        {0, 0},   {1, 1},   {2, 3},   {3, 4},   {4, 6},   {5, 7},   {6, 8},   {7, 9},
        {8, 11},  {9, 13},  {10, 14}, {11, 15}, {12, 16}, {13, 17}, {14, 18}, {15, 19},
    };
    for (const auto &end : ends) {
        EXPECT_EQ(chromiumSelectionEnd(text, end.reported), end.selected) << end.reported;
    }
}

// The second trigger of a field that already holds an emoji with its presentation selector: two
// Shift+Left from the caret at 18 select "up", reported as (16, 17).
TEST(ChromiumSelectionOffsetsTest, SelectionAfterAnEmojiEndsAtTheCaret) {
    const auto text = codePoints("hi \U0001F44D\uFE0F aB :thumbsup");
    EXPECT_EQ(chromiumSelectionEnd(text, 15), 16);
    EXPECT_EQ(chromiumSelectionEnd(text, 17), 18);
    EXPECT_EQ(chromiumSelectionEnd(text, 8), 9); // the whole trigger, from its colon
}

// Measured in a Chromium text area holding "h 👍️x 👍️x 👍️x 👍️x :thumbsup" (27 code points),
// Shift+Left pressed from its end: after eight presses the selection reads (15, 23), the code
// points 19 to 27; after the ninth its start, 18, falls by Chromium's count inside the fourth
// thumb's pair, and it reads (0, 0) while the caret reads 18. With nothing selected, no selection
// is reported at all.
TEST(ChromiumSelectionOffsetsTest, ASelectionWithAnEndItCannotNameReadsAsTwoEqualEnds) {
    const auto text = codePoints("h \U0001F44D\uFE0Fx \U0001F44D\uFE0Fx \U0001F44D\uFE0Fx "
                                 "\U0001F44D\uFE0Fx :thumbsup");
    EXPECT_TRUE(chromiumPlacesSelection(15, 23));
    EXPECT_EQ(chromiumSelectionEnd(text, 15), 19);
    EXPECT_EQ(chromiumSelectionEnd(text, 23), 27);
    EXPECT_FALSE(chromiumPlacesSelection(0, 0));
}

TEST(ChromiumSelectionOffsetsTest, PlainTextAndTextBeyondWhatWasReadMapOneToOne) {
    EXPECT_EQ(chromiumSelectionEnd(codePoints("hello"), 3), 3);
    EXPECT_EQ(chromiumSelectionEnd(codePoints("\U0001F600"), 4), 5);
    EXPECT_EQ(chromiumSelectionEnd(codePoints(""), 2), 2);
    EXPECT_EQ(chromiumSelectionEnd(codePoints("\U0001F600"), -1), 0);
}

} // namespace
} // namespace tavlo
