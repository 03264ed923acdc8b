/*
 * Checks that the proximity model a keyboard hands out follows the layout its loader reports. The
 * loader lambdas capture locals by reference, so a test switches layout by changing a local and
 * then calling inputSourceChanged. A loader that returns null still leaves a model to ask.
 */
#include "input/typing_keyboard.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

TEST(TypingKeyboard, FollowsLayoutChanges) {
    // Positional key numbers: 0 "a", 1 "s" (neighbours), 12 "q".
    std::map<std::uint16_t, std::string> keys{{0, "a"}, {1, "s"}, {12, "q"}};
    TypingKeyboard keyboard([&] { return std::make_shared<const KeyboardProximity>("us", keys); });
    EXPECT_EQ(keyboard.proximity()->substitutionCost("a", "s"), KeyboardProximity::kNearCost);
    keys = {{0, "a"}, {1, "q"}, {45, "s"}}; // "s" moved to the lower row, far from "a"
    keyboard.inputSourceChanged();
    // The identifier is "us" before and after, so a reload that compared identifiers alone would
    // keep the old costs and fail on the next line.
    EXPECT_EQ(keyboard.proximity()->identifier(), "us");
    EXPECT_EQ(keyboard.proximity()->substitutionCost("a", "s"), KeyboardProximity::kFarCost);
}

TEST(TypingKeyboard, TellsSubscribersOnceTheNewModelIsInPlace) {
    std::string identifier = "us";
    TypingKeyboard keyboard([&] {
        return std::make_shared<const KeyboardProximity>(identifier,
                                                         std::map<std::uint16_t, std::string>{});
    });
    std::vector<std::string> seen;
    // Reading the model back inside the slot proves the order: signalling before the swap would
    // record "us".
    const auto connection =
        keyboard.changed.connect([&] { seen.push_back(keyboard.proximity()->identifier()); });
    identifier = "de";
    keyboard.inputSourceChanged();
    EXPECT_EQ(seen, std::vector<std::string>{"de"});
}

TEST(TypingKeyboard, MissingLayoutGivesUnavailableModel) {
    TypingKeyboard keyboard([] { return std::shared_ptr<const KeyboardProximity>(); });
    EXPECT_EQ(keyboard.proximity()->identifier(), "unavailable");
    EXPECT_EQ(keyboard.proximity()->substitutionCost("a", "s"), KeyboardProximity::kNearCost);
}

} // namespace
} // namespace tavlo
