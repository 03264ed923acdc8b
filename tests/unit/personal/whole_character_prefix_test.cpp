/*
 * Checks that a prefix matches only if it ends on a boundary between whole characters of the text,
 * even where its bytes match.
 */
#include "personal/whole_character_prefix.h"

#include <string>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

struct PrefixCase {
    std::string_view name, text, prefix;
    bool expected;
};
class WholeCharacterPrefixTest : public testing::TestWithParam<PrefixCase> {};

TEST_P(WholeCharacterPrefixTest, CutsOnlyBetweenCharacters) {
    EXPECT_EQ(detail::startsWithWholeCharacters(GetParam().text, GetParam().prefix),
              GetParam().expected);
}

// In "a\r\nb" the carriage return and line feed form one character, so "a\r" would cut it in half.
// A thumbs up followed by a skin tone modifier is one character too: the bare thumb is no prefix,
// the toned one is. An empty prefix matches.
INSTANTIATE_TEST_SUITE_P(
    Rows, WholeCharacterPrefixTest,
    testing::Values(
        PrefixCase{"asciiPrefix", "happy", "ha", true}, PrefixCase{"equal", "ha", "ha", true},
        PrefixCase{"empty", "ha", "", true}, PrefixCase{"notAPrefix", "hat", "ho", false},
        PrefixCase{"longer", "ha", "happy", false},
        PrefixCase{"carriageReturnLineFeedIsOne", "a\r\nb", "a\r", false},
        PrefixCase{"skinToneModifierJoins", "\U0001F44D\U0001F3FD", "\U0001F44D", false},
        PrefixCase{"combiningMarkJoins", "\u0438\u0306x", "\u0438", false},
        PrefixCase{"afterACompleteEmoji", "\U0001F44D\U0001F3FDx", "\U0001F44D\U0001F3FD", true}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tavlo
