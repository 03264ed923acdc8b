#include "platform/linux/atspi/padded_astral_text.h"

#include <gtest/gtest.h>

#include "foundation/text.h"

namespace tavlo {
namespace {

// Read from a Firefox text area holding "hi 👍️": six characters, the thumb followed by U+FEFF.
TEST(PaddedAstralTextTest, TellsPaddedTextFromCodePointsAndPlainText) {
    struct Case {
        const char *text;
        std::size_t asked;
        bool toTextEnd;
        bool padded;
    };
    const Case cases[] = {
        {"hi \U0001F44D\uFEFF\uFE0F", 6, true, true},
        {"\U0001F600\uFEFF\U0001F389\uFEFF", 4, true, true},
        {"\U0001F600\uFEFFa\U0001F389", 4, false, true}, // the last padding lies past the window
        {"\U0001F600\uFEFFa\U0001F389", 4, true, false}, // there is no text past it
        {"a\U0001F600", 2, false, false},                // no whole pair to tell by
        {"hi \U0001F44D\uFE0F", 5, true, false},         // code points, as GTK counts them
        {"hi \U0001F44D\uFE0F", 6, true, false},         // UTF-16, as Qt counts them
        {"hi \U0001F44D\uFEFF\uFE0F", 7, true, false},   // not what was asked for
        {"plain \uFEFF text", 13, true, false},          // nothing beyond the basic plane
        {"\U0001F600\uFEFF\U0001F389x", 4, true, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(isAstralPadded(codePoints(c.text), c.asked, c.toTextEnd), c.padded) << c.text;
    }
}

TEST(PaddedAstralTextTest, TakesThePaddingOutAndTellsACutPair) {
    auto unpadded = withoutAstralPadding(codePoints("hi \U0001F44D\uFEFF\uFE0F"), true);
    EXPECT_EQ(fromCodePoints(unpadded.points), "hi \U0001F44D\uFE0F");
    EXPECT_FALSE(unpadded.startedInsidePair);
    EXPECT_FALSE(unpadded.endsInsidePair);
    EXPECT_EQ(utf16Length(fromCodePoints(unpadded.points)), 6U) << "as many units as characters";

    // A window that begins on a padding and ends on a thumb whose padding it did not reach.
    unpadded = withoutAstralPadding(codePoints("\uFEFFab\U0001F44D"), false);
    EXPECT_EQ(fromCodePoints(unpadded.points), "ab\U0001F44D");
    EXPECT_TRUE(unpadded.startedInsidePair);
    EXPECT_TRUE(unpadded.endsInsidePair);

    // A U+FEFF of the user's, at the start of the text or after a plain letter, stays.
    unpadded = withoutAstralPadding(codePoints("\uFEFFa\uFEFF"), true);
    EXPECT_EQ(fromCodePoints(unpadded.points), "\uFEFFa\uFEFF");
    EXPECT_FALSE(unpadded.startedInsidePair);
}

} // namespace
} // namespace tavlo
