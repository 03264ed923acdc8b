#include "search/keyboard_proximity.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

struct ProximityCostCase {
    std::string_view name;
    std::string_view typed;
    std::string_view intended;
    int expected;
};

class KeyboardProximityQwertyTest : public testing::TestWithParam<ProximityCostCase> {};

TEST_P(KeyboardProximityQwertyTest, ChargesByKeyDistance) {
    const auto &row = GetParam();
    EXPECT_EQ(KeyboardProximity::qwerty()->substitutionCost(row.typed, row.intended), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KeyboardProximityQwertyTest,
    testing::Values(ProximityCostCase{"sameLetter", "q", "q", 0},
                    ProximityCostCase{"rowNeighbour", "q", "w", 100},
                    ProximityCostCase{"farLetters", "q", "p", 150},
                    ProximityCostCase{"rowBelowStaggered", "a", "z", 100},
                    ProximityCostCase{"rowBelowTooFar", "a", "x", 150},
                    ProximityCostCase{"numberRowAboveQ", "1", "q", 100},
                    ProximityCostCase{"numberRowTwoAboveQ", "2", "q", 100},
                    ProximityCostCase{"numberRowThreeIsFar", "3", "q", 150},
                    ProximityCostCase{"punctuationHasNoPosition", "-", "=", 100},
                    ProximityCostCase{"letterAgainstPunctuation", "p", "[", 100},
                    ProximityCostCase{"nonAsciiUnknown", "\xC3\xA9", "e", 100},
                    ProximityCostCase{"crlfIsLineFeed", "\r\n", "\n", 0}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(KeyboardProximity, QwertyNeighbourhoodIsSymmetricInTheTable) {
    const auto keyboard = KeyboardProximity::qwerty();
    ASSERT_EQ(keyboard->asciiCosts().size(), KeyboardProximity::kAsciiCostCount);
    EXPECT_EQ(keyboard->asciiCost('g', 'h'), 100);
    EXPECT_EQ(keyboard->asciiCost('h', 'g'), 100);
    EXPECT_EQ(keyboard->asciiCost('g', 'g'),
              100); // the table's own diagonal; equality is checked first
    EXPECT_EQ(keyboard->substitutionCost(U'g', U'g'), 0);
    EXPECT_EQ(keyboard->asciiCost('z', 'p'), 150);
    EXPECT_EQ(keyboard->identifier(), "fixture.qwerty");
}

TEST(KeyboardProximity, LayoutWithoutLettersHasNoTable) {
    const KeyboardProximity symbols("symbols", {{12, "-"}, {13, "??"}, {0, ""}});
    EXPECT_TRUE(symbols.positions().empty());
    EXPECT_TRUE(symbols.asciiCosts().empty());
    EXPECT_EQ(symbols.substitutionCost("q", "p"), 100);
    EXPECT_EQ(KeyboardProximity::unavailable()->substitutionCost("q", "p"), 100);
    EXPECT_EQ(KeyboardProximity::unavailable()->identifier(), "unavailable");
}

TEST(KeyboardProximity, RecordsLowercasedSingleCharactersOnly) {
    // Key 12 is the first of the upper letter row, key 13 its neighbour, key 0 starts the middle
    // row.
    const KeyboardProximity layout("custom", {{12, "Q"}, {13, "wx"}, {14, "e"}, {0, "A"}});
    ASSERT_EQ(layout.positions().count("q"), 1u);
    EXPECT_EQ(layout.positions().at("q").front(), (KeyboardProximity::Position{0.0, 1.0}));
    EXPECT_EQ(layout.positions().count("wx"), 0u);
    EXPECT_EQ(layout.positions().at("a").front(), (KeyboardProximity::Position{0.25, 2.0}));
    EXPECT_EQ(layout.substitutionCost("q", "a"), 100);
    EXPECT_EQ(layout.substitutionCost("q", "e"),
              150); // two keys apart: the key between types nothing
}

TEST(KeyboardProximity, CharacterOnTwoKeysIsNearEitherNeighbourhood) {
    // "e" on both ends of the upper letter row: near "r" on the left and near "p" on the right.
    const KeyboardProximity layout("twice",
                                   {{12, "e"}, {13, "r"}, {33, "o"}, {30, "p"}, {42, "e"}});
    EXPECT_EQ(layout.positions().at("e").size(), 2u);
    EXPECT_EQ(layout.substitutionCost("r", "e"), 100);
    EXPECT_EQ(layout.substitutionCost("e", "p"), 100);
    EXPECT_EQ(layout.substitutionCost("r", "p"), 150);
}

TEST(KeyboardProximity, NonAsciiLettersCompareByPosition) {
    // A layout with accented letters on their own keys (next to each other, and one far away).
    const KeyboardProximity layout("accents",
                                   {{12, "\xC3\xA9"}, {13, "\xC3\xA8"}, {42, "\xC3\xA0"}});
    EXPECT_EQ(layout.substitutionCost("\xC3\xA9", "\xC3\xA8"), 100);
    EXPECT_EQ(layout.substitutionCost("\xC3\xA9", "\xC3\xA0"), 150);
    EXPECT_EQ(layout.substitutionCost(U'\u00E9', U'\u00E0'), 150);
    EXPECT_EQ(layout.asciiCosts().size(), KeyboardProximity::kAsciiCostCount);
    EXPECT_EQ(layout.asciiCost('q', 'p'),
              100); // no ASCII letters on this layout: every entry stays 100
}

} // namespace
} // namespace tavlo
