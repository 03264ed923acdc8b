/*
 * Tests the text helpers: counting and joining what a user sees as one character, transliteration,
 * and conversion between encodings and normal forms.
 */
#include "foundation/text.h"

#include <gtest/gtest.h>

namespace tavlo {

struct GraphemeCase {
    std::string_view name, text;
    std::size_t graphemes, utf16;
};

class GraphemeCountTest : public testing::TestWithParam<GraphemeCase> {};

TEST_P(GraphemeCountTest, CountsWhatAUserSees) {
    EXPECT_EQ(graphemeCount(GetParam().text), GetParam().graphemes);
    EXPECT_EQ(utf16Length(GetParam().text), GetParam().utf16);
}

// The two counts differ outside the basic plane, where a code point takes two UTF-16 units. The
// family is three such emoji and two joiners, 3 * 2 + 2 = 8 units, yet one grapheme; the flag is
// two regional indicators, 4 units.
INSTANTIATE_TEST_SUITE_P(
    Rows, GraphemeCountTest,
    testing::Values(GraphemeCase{"empty", "", 0, 0}, GraphemeCase{"ascii", "smile", 5, 5},
                    GraphemeCase{"accented", "caf\u00E9s", 5, 5},
                    GraphemeCase{"flag", "\U0001F1EB\U0001F1F7", 1, 4},
                    GraphemeCase{"family", "\U0001F468\u200D\U0001F469\u200D\U0001F467", 1, 8},
                    GraphemeCase{"skinTone", "\U0001F44D\U0001F3FD", 1, 4}),
    [](const auto &row) { return std::string(row.param.name); });

// A range of clusters joins back into what the user saw, a flag and a family whole.
TEST(Text, ClustersJoinBackWhole) {
    const std::string text = "a\U0001F1EB\U0001F1F7b\U0001F468\u200D\U0001F469";
    const auto clusters = graphemeClusters(text);
    // The four clusters are a, the flag, b and the pair joined by a zero-width joiner.
    ASSERT_EQ(clusters.size(), 4U);
    EXPECT_EQ(joinedClusters(clusters, 0, clusters.size()), text);
    // The end is exclusive: 1 to 3 takes the flag and b.
    EXPECT_EQ(joinedClusters(clusters, 1, 3), "\U0001F1EB\U0001F1F7b");
    // An end past the last cluster is cut to the size, so 9 acts as 4.
    EXPECT_EQ(joinedClusters(clusters, 3, 9), "\U0001F468\u200D\U0001F469");
    EXPECT_EQ(joinedClusters(clusters, 2, 2), "");
}

TEST(Text, TransliterateFoldsToAscii) {
    // The steps run from left to right: NFKC turns the full-width letters into plain TH,
    // Latin-ASCII drops the accent, and Lower comes last.
    EXPECT_EQ(transliterate("Caf\u00E9 \uFF34\uFF28", "NFKC; Latin-ASCII; Lower"), "cafe th");
}

TEST(Text, UnknownTransformLeavesTextUnchanged) {
    EXPECT_EQ(transliterate("abc", "No-Such-Transform"), "abc");
}

// The byte FF occurs nowhere in valid UTF-8, so it alone is replaced and the letter before it is
// kept.
TEST(Text, InvalidUtf8IsReadAsReplacementCharacters) {
    EXPECT_FALSE(isValidUtf8("a\xFF"));
    EXPECT_EQ(codePoints("a\xFF"), (std::u32string{U'a', U'\uFFFD'}));
    EXPECT_TRUE(isValidUtf8("\U0001F600"));
}

TEST(Text, RoundTripsUtf16AndNormalizes) {
    const std::string text = "e\u0301\U0001F600";
    EXPECT_EQ(fromUtf16(toUtf16(text)), text);
    EXPECT_EQ(toNfc("e\u0301"), "\u00E9");
    EXPECT_EQ(toNfd("\u00E9"), "e\u0301");
    EXPECT_EQ(toLower("\u00C9T\u00C9"), "\u00E9t\u00E9");
}

} // namespace tavlo
